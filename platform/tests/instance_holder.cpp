// Takes the single-instance lock of the given lock directory ("-": the platform's own choice),
// as the program at the given host path (when given; else as this executable), says whether it
// got it ("held") or another process has it ("busy"), and keeps it until its stdin is closed.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/HostPlatform.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s LOCK-DIRECTORY [PROGRAM]\n", argv[0]);
        return 2;
    }
    corvane::HostPlatformOptions options;
    options.prefixFromEnvironment = false;
    if (std::string(argv[1]) != "-") options.lockDirectory = argv[1];
    if (argc == 3) options.programHostPath = argv[2];
    corvane::HostPlatform platform(options);
    std::puts(platform.PreviousInstance() ? "busy" : "held");
    std::fflush(stdout);
    char c;
    while (read(0, &c, 1) > 0) {
    }
    return 0;
}
