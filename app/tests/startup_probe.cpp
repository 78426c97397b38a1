// A real Corvane start-up without the window, for tests that need two processes: runs the
// start-up checks on the host platform, prints each message box's text as a line, prints
// "started" once it runs, and writes the settings back when its standard input closes.
//
// startup_probe [--prefix WINEPREFIX] [--program HOSTPATH] [--lock LOCKDIR]

#include <QCoreApplication>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "app/core/Settings.h"
#include "platform/HostPlatform.h"

namespace {

class StdoutPrompt : public corvane::Prompt {
public:
    corvane::MessageAnswer Message(const corvane::MessageRequest& request) override {
        std::cout << request.text << std::endl;
        return request.defaultButton;
    }
    std::optional<std::string> Input(const corvane::InputRequest&) override { return {}; }
    void Beep() override {}
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    corvane::HostPlatformOptions options;
    options.prefixFromEnvironment = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--prefix") == 0) {
            options.winePrefix = argv[i + 1];
        } else if (std::strcmp(argv[i], "--program") == 0) {
            options.programHostPath = argv[i + 1];
        } else if (std::strcmp(argv[i], "--lock") == 0) {
            options.lockDirectory = argv[i + 1];
        } else {
            std::cerr << "unknown option " << argv[i] << std::endl;
            return 2;
        }
    }

    corvane::HostPlatform platform(options);
    StdoutPrompt prompt;
    corvane::AppSettings settings(platform, prompt);
    settings.StartUp();
    std::cout << "started" << std::endl;

    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return settings.SaveSettings(true) ? 0 : 1;
}
