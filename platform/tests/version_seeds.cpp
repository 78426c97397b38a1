// version_seeds <directory>: writes the executables the version tests assemble in code, as
// seeds for version_fuzz.

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/tests/version_fixtures.h"

using namespace corvane::testing;

namespace {

// Binary mode writes a 0x0A byte as it is, without newline translation. An existing file of the
// same name is replaced; the directory must already exist, since opening the stream creates no
// folders.
void Write(const std::string& dir, const std::string& name, const Bytes& bytes) {
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

VersionContent WithStrings(VersionContent content) {
    // One value ends in a byte outside ASCII and one is empty, so a seed that carries these
    // strings reaches both cases.
    content.strings = {{"CompanyName", "Corvane \xA9"}, {"FileVersion", "4.0"}, {"Empty", ""}};
    return content;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: version_seeds <directory>\n");
        return 2;
    }
    const std::string dir = argv[1];
    const auto v4 = WithStrings(Version(4, 0, 0, 950));
    const auto vmax = Version(65535, 65535, 65535, 65535);
    // The version block stands second, behind 40 filler bytes, so a reader has to get past the
    // first entry to find it.
    Write(dir, "ne-shift4",
          BuildNe({{0x8008, 1, Bytes(40, 7)}, {0x8010, 0x8001, Block16(v4)}}).bytes);
    Write(dir, "ne-shift0", BuildNe({{0x8010, 0x8001, Block16(vmax)}}, 0).bytes);
    // Both entries share their first number but carry different versions, so the version read
    // tells which one was chosen.
    Write(dir, "ne-several",
          BuildNe({{0x8010, 0x8002, Block16(vmax)}, {0x8010, 0x8001, Block16(v4)}}).bytes);
    Write(dir, "ne-block32", BuildNe({{0x8010, 0x8001, Block32(v4)}}).bytes);
    PeOptions pe32;
    pe32.pe32Plus = false;
    Write(dir, "pe32plus", BuildPe({{1, 0x409, Block32(v4)}}).bytes);
    Write(dir, "pe32", BuildPe({{1, 0x409, Block32(v4)}}, pe32).bytes);
    PeOptions odd;
    odd.dataMisalign = 2;
    odd.otherTypesFirst = {24, 3};
    Write(dir, "pe-choice",
          BuildPe({{0, 0x409, Block32(vmax)}, {1, 0x407, Block32(v4)}, {1, 0x409, Block16(vmax)}},
                  odd)
              .bytes);
    // Bare blocks for the fuzzer's "B" mode: the byte after it picks the file kind and layout.
    const auto bare = [&dir](const std::string& name, std::uint8_t kind, const Bytes& block) {
        // The braces give two elements, 'B' and kind, so a seed is two bytes longer than its
        // block.
        Bytes seed = {'B', kind};
        seed.insert(seed.end(), block.begin(), block.end());
        Write(dir, name, seed);
    };
    bare("block32-pe32plus", 0x01, Block32(v4));
    bare("block32-pe32-misaligned", 0x04, Block32(v4));
    bare("block16-ne", 0x40, Block16(v4));
    bare("block32-ne-shift0", 0x00, Block32(vmax));
    return 0;
}
