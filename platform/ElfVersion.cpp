#include "platform/ImageVersion.h"

#include <QStringList>

#include <cstring>
#include <string_view>
#include <vector>

namespace tamme::platform::detail {
namespace {

constexpr std::uint8_t elfClass32 = 1;
constexpr std::uint8_t elfClass64 = 2;
constexpr std::uint8_t elfLittleEndian = 1;
constexpr std::uint32_t sectionTypeNote = 7;
constexpr std::uint32_t segmentTypeNote = 4;

// Where the fields of one header table entry (section or segment) sit.
struct TableFields {
    std::uint64_t typeAt, offsetAt, sizeAt, alignAt, minEntrySize;
    std::uint32_t noteType;
};

// Where the fields we need sit in the two ELF classes.
struct ElfLayout {
    bool is64;
    std::uint64_t phoff, phentsize, phnum, shoff, shentsize, shnum;
    TableFields segment, section;
};

constexpr ElfLayout layout32{false, 0x1C, 0x2A, 0x2C, 0x20, 0x2E, 0x30,
                             {0x00, 0x04, 0x10, 0x1C, 32, segmentTypeNote},
                             {0x04, 0x10, 0x14, 0x20, 40, sectionTypeNote}};
constexpr ElfLayout layout64{true, 0x20, 0x36, 0x38, 0x28, 0x3A, 0x3C,
                             {0x00, 0x08, 0x20, 0x30, 56, segmentTypeNote},
                             {0x04, 0x18, 0x20, 0x30, 64, sectionTypeNote}};

std::optional<std::uint64_t> readWord(const ByteView& v, const ElfLayout& l, std::uint64_t offset)
{
    if (l.is64)
        return v.u64(offset);
    const auto w = v.u32(offset);
    return w ? std::optional<std::uint64_t>(*w) : std::nullopt;
}

// A region of the file that holds notes, with the alignment its notes use.
struct NoteRegion {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t align = 4;
};

std::uint64_t noteAlignment(std::uint64_t declared)
{
    return declared == 8 ? 8 : 4;
}

std::optional<std::uint64_t> alignUp(std::uint64_t value, std::uint64_t align)
{
    const std::uint64_t padded = value + (align - 1);
    if (padded < value)
        return std::nullopt;
    return padded & ~(align - 1);
}

std::optional<QString> versionFromDesc(std::uint32_t type, const ByteView& desc)
{
    if (type == versionNoteNumbers && desc.size() == 16) {
        QStringList parts;
        for (std::uint64_t i = 0; i < 4; ++i)
            parts << QString::number(*desc.u32(i * 4));
        return parts.join(QLatin1Char('.'));
    }
    if (type == versionNoteText) {
        const auto bytes = desc.bytes();
        std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        text = text.substr(0, text.find('\0'));
        if (!text.empty())
            return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    }
    return std::nullopt;
}

bool isOwner(const ByteView& name)
{
    const auto bytes = name.bytes();
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!text.empty() && text.back() == '\0')
        text.remove_suffix(1);
    return text == versionNoteOwner;
}

std::optional<QString> versionInNotes(const ByteView& image, const NoteRegion& region)
{
    const auto notes = image.slice(region.offset, region.size);
    if (!notes)
        return std::nullopt;
    std::uint64_t pos = 0;
    while (notes->contains(pos, 12)) {
        const std::uint32_t namesz = *notes->u32(pos);
        const std::uint32_t descsz = *notes->u32(pos + 4);
        const std::uint32_t type = *notes->u32(pos + 8);
        const std::uint64_t nameAt = pos + 12;
        const auto descAt = alignUp(nameAt + namesz, region.align);
        if (!descAt)
            return std::nullopt;
        const auto name = notes->slice(nameAt, namesz);
        const auto desc = notes->slice(*descAt, descsz);
        if (!name || !desc)
            return std::nullopt;
        if (isOwner(*name))
            if (auto version = versionFromDesc(type, *desc))
                return version;
        const auto next = alignUp(*descAt + descsz, region.align);
        if (!next || *next <= pos)
            return std::nullopt;
        pos = *next;
    }
    return std::nullopt;
}

std::optional<NoteRegion> notesOf(const ByteView& entry, const ElfLayout& l, const TableFields& f)
{
    if (entry.u32(f.typeAt) != f.noteType)
        return std::nullopt;
    const auto offset = readWord(entry, l, f.offsetAt);
    const auto size = readWord(entry, l, f.sizeAt);
    const auto align = readWord(entry, l, f.alignAt);
    if (!offset || !size || !align)
        return std::nullopt;
    return NoteRegion{*offset, *size, noteAlignment(*align)};
}

// The note regions that a header table (sections or segments) describes.
std::vector<NoteRegion> noteRegions(const ByteView& image, const ElfLayout& l, const TableFields& f,
                                    std::uint64_t tableOffsetAt, std::uint64_t entrySizeAt, std::uint64_t countAt)
{
    std::vector<NoteRegion> regions;
    const auto tableOffset = readWord(image, l, tableOffsetAt);
    const auto entrySize = image.u16(entrySizeAt);
    const auto count = image.u16(countAt);
    if (!tableOffset || !entrySize || !count || *tableOffset == 0 || *entrySize < f.minEntrySize
        || !image.contains(*tableOffset, std::uint64_t{*entrySize} * *count))
        return regions;
    for (std::uint64_t i = 0; i < *count; ++i)
        if (auto region = notesOf(*image.slice(*tableOffset + i * *entrySize, *entrySize), l, f))
            regions.push_back(*region);
    return regions;
}

std::optional<QString> firstVersion(const ByteView& image, const std::vector<NoteRegion>& regions)
{
    for (const auto& region : regions)
        if (auto version = versionInNotes(image, region))
            return version;
    return std::nullopt;
}

}  // namespace

bool looksLikeElf(const ByteView& image)
{
    const auto magic = image.slice(0, 4);
    return magic && std::memcmp(magic->bytes().data(), "\x7F" "ELF", 4) == 0;
}

std::optional<QString> elfFileVersion(const ByteView& image)
{
    if (!looksLikeElf(image) || image.u8(5) != elfLittleEndian)
        return std::nullopt;
    const auto elfClass = image.u8(4);
    if (elfClass != elfClass32 && elfClass != elfClass64)
        return std::nullopt;
    const ElfLayout& l = elfClass == elfClass64 ? layout64 : layout32;

    if (auto version = firstVersion(image, noteRegions(image, l, l.section, l.shoff, l.shentsize, l.shnum)))
        return version;
    // A stripped image may lack section headers; its note segments still hold the note.
    return firstVersion(image, noteRegions(image, l, l.segment, l.phoff, l.phentsize, l.phnum));
}

}  // namespace tamme::platform::detail
