// libFuzzer entry. Input starting with "B" is taken as a version block and wrapped in a built
// NE and PE file, so that mutations reach the block checks and the 32-to-16-bit conversion
// directly; any other input is read as a whole file. A block, when one comes back, must have the
// sound 16-bit head.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "platform/VersionResource.h"
#include "platform/tests/version_fixtures.h"

namespace {

void CheckHead(const std::vector<std::uint8_t>& block, std::size_t inputSize) {
    if (block.empty()) return;
    const std::size_t length = block[0] | (block[1] << 8);
    const std::size_t valueLength = block[2] | (block[3] << 8);
    if (block.size() < 72 || block.size() > 0xFFFF || block.size() > inputSize ||
        length != block.size() || valueLength < 52 ||
        std::memcmp(block.data() + 4, "VS_VERSION_INFO", 16) != 0 || block[20] != 0xBD ||
        block[21] != 0x04 || block[22] != 0xEF || block[23] != 0xFE) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvane::testing;
    if (size >= 2 && data[0] == 'B') {
        const Bytes block(data + 2, data + size);
        PeOptions options;
        options.pe32Plus = (data[1] & 1) != 0;
        options.dataMisalign = (data[1] >> 1) & 3;
        const PeFile pe = BuildPe({{1, 0x409, block}}, options);
        CheckHead(corvane::ExtractVersionBlock16(pe.bytes), pe.bytes.size());
        const NeFile ne = BuildNe({{0x8010, 0x8001, block}}, data[1] >> 4);
        CheckHead(corvane::ExtractVersionBlock16(ne.bytes), ne.bytes.size());
        return 0;
    }
    CheckHead(corvane::ExtractVersionBlock16(std::span(data, size)), size);
    return 0;
}
