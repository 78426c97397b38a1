/*
 * Builds version blocks and minimal NE and PE files around them in memory, byte by byte. Block16
 * and Block32 turn one VersionContent into a tree of nodes and write that tree in the 16-bit or
 * the 32-bit layout; the resulting bytes can serve as resource data for BuildNe and BuildPe. Both
 * builders write tables with blank fields first and patch them once the data's position is known.
 * They also return the offsets of the main structures, so a caller can find and alter single
 * fields. Values are little-endian throughout.
 */
#include "platform/tests/version_fixtures.h"

#include <algorithm>
#include <map>

namespace corvane::testing {

// Overwrites bytes that must already exist: at() throws std::out_of_range past the end instead of
// growing the vector. 0x1234 is stored as 34 12.
void PutU16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes.at(at) = static_cast<std::uint8_t>(value & 0xFF);
    bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    PutU16(bytes, at, static_cast<std::uint16_t>(value & 0xFFFF));
    PutU16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

std::uint16_t GetU16(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes.at(at) | (bytes.at(at + 1) << 8));
}

std::uint32_t GetU32(const Bytes& bytes, std::size_t at) {
    return GetU16(bytes, at) | (static_cast<std::uint32_t>(GetU16(bytes, at + 2)) << 16);
}

// Version(4, 0, 0, 950) gives 0x00040000 and 0x000003B6. Widening to 32 bits before the shift
// keeps a high first number from overflowing int.
VersionContent Version(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
    VersionContent content;
    content.fileVersionMs = (std::uint32_t{a} << 16) | b;
    content.fileVersionLs = (std::uint32_t{c} << 16) | d;
    return content;
}

namespace {

void Append16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Append32(Bytes& out, std::uint32_t value) {
    Append16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    Append16(out, static_cast<std::uint16_t>(value >> 16));
}

// Pads to a multiple of 4 counted from the start of the buffer, so 5 bytes become 8 and 8 stay 8.
// Alignment within a block is therefore right only when the block starts at offset 0 or another
// multiple of 4.
void Pad4(Bytes& out) {
    while (out.size() % 4 != 0) out.push_back(0);
}

// One node of a version tree: a key, a text or binary value, children.
struct Node {
    std::string key;
    // Chooses which value is written: text when true, binary when false. The other one is ignored.
    bool isText = true;
    std::string text;
    Bytes binary;
    std::vector<Node> children;
};

Node Tree(const VersionContent& content) {
    Node root;
    root.key = "VS_VERSION_INFO";
    root.isText = false;
    // The fields follow the order of VS_FIXEDFILEINFO, with the file version repeated as the
    // product version. In the 16-bit layout the 4-byte head and the 16-byte key put this at offset
    // 20, so the file version lies at 28 and 32 and the 52 bytes end at 72.
    const std::uint32_t fixed[13] = {0xFEEF04BD,
                                     0x00010000,
                                     content.fileVersionMs,
                                     content.fileVersionLs,
                                     content.fileVersionMs,
                                     content.fileVersionLs,
                                     0x3F,
                                     0,
                                     0x40004,
                                     2,
                                     0,
                                     0,
                                     0};
    for (std::uint32_t word : fixed) Append32(root.binary, word);
    if (!content.strings.empty()) {
        Node table;
        // The key is the language and the code page in hex: 0409 and 04E4, which is 1252. The
        // Translation value below holds the same pair as two binary words.
        table.key = "040904E4";
        for (const auto& [key, value] : content.strings) {
            Node entry;
            entry.key = key;
            entry.text = value;
            table.children.push_back(entry);
        }
        Node info;
        info.key = "StringFileInfo";
        info.children.push_back(table);
        root.children.push_back(info);
    }
    if (content.translation) {
        Node var;
        var.key = "Translation";
        var.isText = false;
        Append16(var.binary, 0x0409);
        Append16(var.binary, 1252);
        Node info;
        info.key = "VarFileInfo";
        info.children.push_back(var);
        root.children.push_back(info);
    }
    return root;
}

// Positions are DWORD-aligned from the block start; a node's length ends with its last child.
void Write16(const Node& node, Bytes& out) {
    // The node's start is remembered because its length is known only after its children are
    // written; the four zero bytes are patched at the end. Both lengths are 16-bit fields, so a
    // node has to stay below 65536 bytes.
    const std::size_t start = out.size();
    Append32(out, 0);
    for (char c : node.key) out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(0);
    Pad4(out);
    std::uint16_t valueLength = 0;
    if (node.isText) {
        // Empty text writes no terminator and leaves the value length 0, while other text counts
        // its terminator.
        if (!node.text.empty()) {
            for (char c : node.text) out.push_back(static_cast<std::uint8_t>(c));
            out.push_back(0);
            valueLength = static_cast<std::uint16_t>(node.text.size() + 1);
        }
    } else {
        out.insert(out.end(), node.binary.begin(), node.binary.end());
        valueLength = static_cast<std::uint16_t>(node.binary.size());
    }
    for (const Node& child : node.children) {
        // Padding goes in front of a child, so it counts towards the parent's length but not the
        // previous child's, and nothing is padded after the last one.
        Pad4(out);
        Write16(child, out);
    }
    PutU16(out, start, static_cast<std::uint16_t>(out.size() - start));
    PutU16(out, start + 2, valueLength);
}

// Differs from the 16-bit form in three ways: a type word follows the two lengths, the key and
// text use 16-bit characters, and the value length of text counts characters rather than bytes.
// The text "1.0" gives a length of 4 and takes 8 bytes; binary values are still counted in bytes.
void Write32(const Node& node, Bytes& out) {
    const std::size_t start = out.size();
    Append32(out, 0);
    Append16(out, node.isText ? 1 : 0);
    // The cast to unsigned char stops bytes from 0x80 up from being sign-extended where char is
    // signed.
    for (char c : node.key) Append16(out, static_cast<unsigned char>(c));
    Append16(out, 0);
    Pad4(out);
    std::uint16_t valueLength = 0;
    if (node.isText) {
        if (!node.text.empty()) {
            for (char c : node.text) Append16(out, static_cast<unsigned char>(c));
            Append16(out, 0);
            valueLength = static_cast<std::uint16_t>(node.text.size() + 1);
        }
    } else {
        out.insert(out.end(), node.binary.begin(), node.binary.end());
        valueLength = static_cast<std::uint16_t>(node.binary.size());
    }
    for (const Node& child : node.children) {
        Pad4(out);
        Write32(child, out);
    }
    PutU16(out, start, static_cast<std::uint16_t>(out.size() - start));
    PutU16(out, start + 2, valueLength);
}

}  // namespace

Bytes Block16(const VersionContent& content) {
    Bytes out;
    Write16(Tree(content), out);
    return out;
}

Bytes Block32(const VersionContent& content) {
    Bytes out;
    Write32(Tree(content), out);
    return out;
}

// The resource table is written grouped by type, but the data follow in the caller's order;
// recordOf links the two. Positions are kept as offsets because growing the vector may move its
// bytes.
NeFile BuildNe(const std::vector<NeResource>& resources, unsigned shift) {
    NeFile file;
    Bytes& b = file.bytes;
    b.assign(0x80, 0);
    b[0] = 'M';
    b[1] = 'Z';
    PutU16(b, 0x18, 0x40);
    // Offset 0x3C of the DOS header tells a reader where the new header starts, here right after
    // the 0x80-byte stub.
    PutU32(b, 0x3C, 0x80);

    file.ne = b.size();
    b.resize(b.size() + 0x40, 0);
    b[file.ne] = 'N';
    b[file.ne + 1] = 'E';
    // This offset and the one at 0x26 count from the NE header, not from the start of the file.
    PutU16(b, file.ne + 0x24, 0x40);  // resource table right after the header
    PutU16(b, file.ne + 0x32, 9);     // segment shift, unrelated to the resource shift
    b[file.ne + 0x36] = 2;            // Windows

    // Group by type in order of first appearance.
    std::vector<std::uint16_t> types;
    for (const NeResource& r : resources) {
        if (std::find(types.begin(), types.end(), r.type) == types.end()) types.push_back(r.type);
    }
    file.table = b.size();
    Append16(b, static_cast<std::uint16_t>(shift));
    std::map<std::size_t, std::size_t> recordOf;  // resource index -> NAMEINFO offset
    for (std::uint16_t type : types) {
        const auto count = std::count_if(resources.begin(), resources.end(),
                                         [type](const NeResource& r) { return r.type == type; });
        Append16(b, type);
        Append16(b, static_cast<std::uint16_t>(count));
        Append32(b, 0);
        for (std::size_t i = 0; i < resources.size(); ++i) {
            if (resources[i].type != type) continue;
            recordOf[i] = b.size();
            // A record is 12 bytes: data offset, length, flags, id and two more words. Offset and
            // length stay zero until the data are placed.
            for (int k = 0; k < 6; ++k) Append16(b, 0);
            PutU16(b, recordOf[i] + 4, 0x0C30);  // moveable, shareable, preloaded
            PutU16(b, recordOf[i] + 6, resources[i].id);
        }
    }
    file.terminator = b.size();
    // A type id of 0 ends the list of types.
    Append16(b, 0);
    file.tableEnd = b.size();
    PutU16(b, file.ne + 0x26, static_cast<std::uint16_t>(file.tableEnd - file.ne));
    // Resident names: the module name and the end of the table.
    const std::string module = "VERTEST";
    b.push_back(static_cast<std::uint8_t>(module.size()));
    b.insert(b.end(), module.begin(), module.end());
    Append16(b, 0);
    b.push_back(0);

    // Offsets and lengths are stored in units of 1 << shift. With shift 4 and one 72-byte
    // resource, the names end at 0xE3, so the data start at 0xF0, stored as 15, and take 5 units,
    // or 80 bytes. Readers thus see the padded length, and an offset must fit in 16 bits of units.
    const std::size_t unit = std::size_t{1} << shift;
    for (std::size_t i = 0; i < resources.size(); ++i) {
        b.resize((b.size() + unit - 1) / unit * unit, 0);
        const std::size_t units = (resources[i].data.size() + unit - 1) / unit;
        PutU16(b, recordOf[i], static_cast<std::uint16_t>(b.size() / unit));
        PutU16(b, recordOf[i] + 2, static_cast<std::uint16_t>(units));
        const std::size_t at = b.size();
        b.resize(at + units * unit, 0);
        std::copy(resources[i].data.begin(), resources[i].data.end(), b.begin() + at);
        file.nameInfo.push_back(recordOf[i]);
    }
    return file;
}

// The resource section is built in its own buffer with offsets from its start. Adding sectionRaw
// turns such an offset into a file position, and adding sectionRva turns it into an address in the
// loaded image; mixing these up breaks the file.
PeFile BuildPe(const std::vector<PeVersion>& versions, const PeOptions& options) {
    PeFile file;
    Bytes& b = file.bytes;
    // The headers fill exactly 0x200 bytes, so the section appended at the end lands at
    // sectionRaw.
    b.assign(0x200, 0);
    b[0] = 'M';
    b[1] = 'Z';
    PutU32(b, 0x3C, 0x80);
    file.pe = 0x80;
    b[0x80] = 'P';
    b[0x81] = 'E';
    const std::uint16_t optionalSize = options.pe32Plus ? 240 : 224;
    PutU16(b, 0x84, options.pe32Plus ? 0x8664 : 0x14C);
    PutU16(b, 0x86, 1);
    PutU16(b, 0x94, optionalSize);
    PutU16(b, 0x96, 0x2022);
    file.optionalHeader = 0x98;
    const std::size_t opt = file.optionalHeader;
    PutU16(b, opt, options.pe32Plus ? 0x20B : 0x10B);
    PutU32(b, opt + 32, 0x1000);  // SectionAlignment
    PutU32(b, opt + 36, 0x200);   // FileAlignment
    PutU32(b, opt + 60, 0x200);   // SizeOfHeaders
    // The wider fields of PE32+ move the directory count from 92 to 108. The directories follow it
    // at 8 bytes each, and the extra 16 skips two of them to reach the resource entry.
    file.directoryCount = opt + (options.pe32Plus ? 108 : 92);
    PutU32(b, file.directoryCount, 16);
    file.resourceDirectory = opt + (options.pe32Plus ? 112 : 96) + 16;
    file.sectionTable = opt + optionalSize;
    file.sectionRva = 0x1000;
    file.sectionRaw = 0x200;

    // The section: root, other types' empty directories, names, languages, data entries, the
    // name string, the blocks.
    Bytes s;
    std::vector<std::uint32_t> names;
    for (const PeVersion& v : versions) {
        if (std::find(names.begin(), names.end(), v.name) == names.end()) names.push_back(v.name);
    }
    // Appends a zeroed directory, a 16-byte head plus 8 bytes per entry, and returns its offset in
    // the section. The caller fills in the entries afterwards.
    const auto directory = [&s](std::uint16_t named, std::uint16_t ids) {
        const std::size_t at = s.size();
        s.resize(at + 16 + 8 * (std::size_t{named} + ids), 0);
        PutU16(s, at + 12, named);
        PutU16(s, at + 14, ids);
        return at;
    };
    const std::size_t root =
        directory(0, static_cast<std::uint16_t>(options.otherTypesFirst.size() + 1));
    std::size_t entry = root + 16;
    for (std::uint32_t type : options.otherTypesFirst) {
        const std::size_t empty = directory(0, 0);
        PutU32(s, entry, type);
        // The high bit marks the offset as that of a subdirectory; without it, the offset leads to
        // a data entry.
        PutU32(s, entry + 4, 0x80000000u | static_cast<std::uint32_t>(empty));
        entry += 8;
    }
    // Name 0 stands for a string name. The names are already distinct, so this count is 0 or 1.
    const auto namedCount = static_cast<std::uint16_t>(std::count(names.begin(), names.end(), 0));
    const std::size_t nameDir =
        directory(namedCount, static_cast<std::uint16_t>(names.size() - namedCount));
    PutU32(s, entry, 16);
    PutU32(s, entry + 4, 0x80000000u | static_cast<std::uint32_t>(nameDir));

    // Holds the offset of each version's entry in its language directory, whose second word is
    // patched to point at the data entry. The data entries' own offsets are in dataEntries.
    std::vector<std::size_t> dataEntryOf(versions.size());
    std::size_t nameString = 0;
    std::vector<std::size_t> nameStringUsers;
    for (std::size_t n = 0; n < names.size(); ++n) {
        std::vector<std::size_t> members;
        for (std::size_t i = 0; i < versions.size(); ++i) {
            if (versions[i].name == names[n]) members.push_back(i);
        }
        const std::size_t langDir = directory(0, static_cast<std::uint16_t>(members.size()));
        // Still relative to the section here; the file offset is added at the end.
        if (n == 0) file.languageDirectory = langDir;
        const std::size_t nameEntry = nameDir + 16 + 8 * n;
        if (names[n] == 0) {
            // The string is not written yet, so the entry is noted and patched later.
            nameStringUsers.push_back(nameEntry);
        } else {
            PutU32(s, nameEntry, names[n]);
        }
        PutU32(s, nameEntry + 4, 0x80000000u | static_cast<std::uint32_t>(langDir));
        for (std::size_t m = 0; m < members.size(); ++m) {
            PutU32(s, langDir + 16 + 8 * m, versions[members[m]].language);
            dataEntryOf[members[m]] = langDir + 16 + 8 * m;  // patched below
        }
    }
    std::vector<std::size_t> dataEntries(versions.size());
    for (std::size_t i = 0; i < versions.size(); ++i) {
        dataEntries[i] = s.size();
        s.resize(s.size() + 16, 0);
        PutU32(s, dataEntryOf[i] + 4, static_cast<std::uint32_t>(dataEntries[i]));
    }
    if (!nameStringUsers.empty()) {
        nameString = s.size();
        // The string is stored as a length and 16-bit characters, without a terminator.
        Append16(s, 3);
        for (char c : std::string("FOO")) Append16(s, static_cast<std::uint8_t>(c));
        for (std::size_t user : nameStringUsers) {
            PutU32(s, user, 0x80000000u | static_cast<std::uint32_t>(nameString));
        }
    }
    for (std::size_t i = 0; i < versions.size(); ++i) {
        Pad4(s);
        // Applied after the padding, so a dataMisalign of 2 puts the block 2 bytes past a 4-byte
        // boundary.
        s.resize(s.size() + options.dataMisalign, 0);
        // Unlike the directory offsets, a data entry holds an image address: section offset 0x98
        // becomes 0x1098.
        PutU32(s, dataEntries[i], file.sectionRva + static_cast<std::uint32_t>(s.size()));
        PutU32(s, dataEntries[i] + 4, static_cast<std::uint32_t>(versions[i].data.size()));
        PutU32(s, dataEntries[i] + 8, 1252);
        s.insert(s.end(), versions[i].data.begin(), versions[i].data.end());
    }
    // Taken before the padding: the virtual size is the real length, while the raw size is rounded
    // up to the file alignment, as 0x2A0 to 0x400.
    const auto virtualSize = static_cast<std::uint32_t>(s.size());
    s.resize((s.size() + 0x1FF) / 0x200 * 0x200, 0);

    const std::size_t sec = file.sectionTable;
    const std::string sectionName = ".rsrc";
    std::copy(sectionName.begin(), sectionName.end(), b.begin() + static_cast<std::ptrdiff_t>(sec));
    PutU32(b, sec + 8, virtualSize);
    PutU32(b, sec + 12, file.sectionRva);
    PutU32(b, sec + 16, static_cast<std::uint32_t>(s.size()));
    PutU32(b, sec + 20, static_cast<std::uint32_t>(file.sectionRaw));
    PutU32(b, sec + 36, 0x40000040);
    // Counts one 0x1000 page for the section, so the section's content has to fit in that.
    PutU32(b, opt + 56, file.sectionRva + 0x1000);  // SizeOfImage
    PutU32(b, file.resourceDirectory, file.sectionRva);
    PutU32(b, file.resourceDirectory + 4, virtualSize);
    b.insert(b.end(), s.begin(), s.end());

    file.root = file.sectionRaw + root;
    file.rootEntries = file.root + 16;
    file.nameDirectory = file.sectionRaw + nameDir;
    file.languageDirectory += file.sectionRaw;
    for (std::size_t offset : dataEntries) file.dataEntries.push_back(file.sectionRaw + offset);
    return file;
}

}  // namespace corvane::testing
