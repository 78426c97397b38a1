// libFuzzer entry: any bytes go through the version reader; the block, when there is one, must
// have the sound 16-bit head.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "platform/VersionResource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto block = corvane::ExtractVersionBlock16(std::span(data, size));
    if (block.empty()) return 0;
    const std::size_t length = block[0] | (block[1] << 8);
    const std::size_t valueLength = block[2] | (block[3] << 8);
    if (block.size() < 72 || block.size() > 0xFFFF || length != block.size() || valueLength < 52 ||
        std::memcmp(block.data() + 4, "VS_VERSION_INFO", 16) != 0 || block[20] != 0xBD ||
        block[21] != 0x04 || block[22] != 0xEF || block[23] != 0xFE || block.size() > size) {
        std::abort();
    }
    return 0;
}
