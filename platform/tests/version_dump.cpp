// version_dump <file>...: for each file, the file version from its version block as two hex
// words ("0x00040000 0x000003b6"), or "none". With several files each line starts with the name.

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/VersionResource.h"

namespace {

std::uint32_t Word(const std::vector<std::uint8_t>& block, std::size_t at) {
    return static_cast<std::uint32_t>(block[at]) |
           (static_cast<std::uint32_t>(block[at + 1]) << 8) |
           (static_cast<std::uint32_t>(block[at + 2]) << 16) |
           (static_cast<std::uint32_t>(block[at + 3]) << 24);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: version_dump <file>...\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        if (argc > 2) std::printf("%s ", argv[i]);
        const auto block = corvane::ReadVersionBlock16(argv[i]);
        // The reader guarantees at least the 72-byte head whenever the block is not empty.
        if (block.size() < 72) {
            std::printf("none\n");
        } else {
            std::printf("0x%08x 0x%08x\n", Word(block, 28), Word(block, 32));
        }
    }
    return 0;
}
