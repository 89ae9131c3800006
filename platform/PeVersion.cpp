#include "platform/ImageVersion.h"

#include <QStringList>

#include <algorithm>
#include <string_view>
#include <vector>

namespace tamme::platform::detail {
namespace {

constexpr std::uint32_t peSignature = 0x00004550;  // "PE\0\0"
constexpr std::uint16_t optionalMagicPe32 = 0x10B;
constexpr std::uint16_t optionalMagicPe32Plus = 0x20B;
constexpr std::uint32_t resourceDirectoryIndex = 2;
constexpr std::uint32_t resourceTypeVersion = 16;
constexpr std::uint32_t subdirectoryFlag = 0x80000000u;
constexpr std::uint32_t fixedFileInfoSignature = 0xFEEF04BDu;
constexpr std::uint64_t fixedFileInfoSize = 52;
constexpr std::uint64_t coffHeaderSize = 20;
constexpr std::uint64_t sectionHeaderSize = 40;

struct Section {
    std::uint32_t virtualAddress = 0;
    std::uint32_t virtualSize = 0;
    std::uint32_t rawSize = 0;
    std::uint32_t rawOffset = 0;
};

struct PeHeaders {
    std::uint32_t resourceRva = 0;
    std::uint32_t resourceSize = 0;
    std::vector<Section> sections;
};

std::optional<PeHeaders> readHeaders(const ByteView& image)
{
    const auto peOffset = image.u32(0x3C);
    if (!peOffset || image.u32(*peOffset) != peSignature)
        return std::nullopt;
    const std::uint64_t coff = *peOffset + 4ull;
    const auto sectionCount = image.u16(coff + 2);
    const auto optionalSize = image.u16(coff + 16);
    if (!sectionCount || !optionalSize)
        return std::nullopt;
    const std::uint64_t optional = coff + coffHeaderSize;
    const auto magic = image.u16(optional);
    if (magic != optionalMagicPe32 && magic != optionalMagicPe32Plus)
        return std::nullopt;
    const std::uint64_t directoryCountAt = magic == optionalMagicPe32 ? 92 : 108;
    const auto directoryCount = image.u32(optional + directoryCountAt);
    if (!directoryCount || *directoryCount <= resourceDirectoryIndex)
        return std::nullopt;
    const std::uint64_t resourceEntry = optional + directoryCountAt + 4 + resourceDirectoryIndex * 8;
    if (resourceEntry + 8 > optional + *optionalSize)
        return std::nullopt;
    const auto resourceRva = image.u32(resourceEntry);
    const auto resourceSize = image.u32(resourceEntry + 4);
    if (!resourceRva || !resourceSize || *resourceRva == 0)
        return std::nullopt;

    PeHeaders headers{*resourceRva, *resourceSize, {}};
    const std::uint64_t table = optional + *optionalSize;
    for (std::uint64_t i = 0; i < *sectionCount; ++i) {
        const auto entry = image.slice(table + i * sectionHeaderSize, sectionHeaderSize);
        if (!entry)
            return std::nullopt;
        headers.sections.push_back({*entry->u32(12), *entry->u32(8), *entry->u32(16), *entry->u32(20)});
    }
    return headers;
}

// The file offset of a relative virtual address, when a section holds it in the file.
std::optional<std::uint64_t> fileOffsetOf(const PeHeaders& headers, std::uint32_t rva)
{
    for (const auto& s : headers.sections) {
        if (rva < s.virtualAddress)
            continue;
        const std::uint64_t delta = rva - s.virtualAddress;
        if (delta < s.rawSize)
            return s.rawOffset + delta;
    }
    return std::nullopt;
}

// One step down the resource tree: the entry with the given id (any entry
// when id is empty) of the directory at dirOffset inside the resource section.
std::optional<std::uint32_t> resourceEntry(const ByteView& resources, std::uint32_t dirOffset,
                                           std::optional<std::uint32_t> id, bool wantSubdirectory)
{
    const auto named = resources.u16(dirOffset + 12ull);
    const auto numbered = resources.u16(dirOffset + 14ull);
    if (!named || !numbered)
        return std::nullopt;
    const std::uint32_t count = std::uint32_t{*named} + *numbered;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t at = dirOffset + 16ull + i * 8ull;
        const auto name = resources.u32(at);
        const auto target = resources.u32(at + 4);
        if (!name || !target)
            return std::nullopt;
        if (id && *name != *id)
            continue;
        if (((*target & subdirectoryFlag) != 0) != wantSubdirectory)
            return std::nullopt;
        return *target & ~subdirectoryFlag;
    }
    return std::nullopt;
}

// The raw version resource (VS_VERSIONINFO), by type, then the first name, then the first language.
std::optional<ByteView> versionResource(const ByteView& image, const PeHeaders& headers)
{
    const auto start = fileOffsetOf(headers, headers.resourceRva);
    if (!start || *start > image.size())
        return std::nullopt;
    // The declared size may run past a cut-short file; the entries themselves are checked.
    const auto resources = image.slice(*start, std::min<std::uint64_t>(headers.resourceSize, image.size() - *start));
    if (!resources)
        return std::nullopt;
    const auto namesDir = resourceEntry(*resources, 0, resourceTypeVersion, true);
    const auto languagesDir = namesDir ? resourceEntry(*resources, *namesDir, std::nullopt, true) : std::nullopt;
    const auto dataEntry = languagesDir ? resourceEntry(*resources, *languagesDir, std::nullopt, false) : std::nullopt;
    if (!dataEntry)
        return std::nullopt;
    const auto dataRva = resources->u32(*dataEntry);
    const auto dataSize = resources->u32(*dataEntry + 4ull);
    if (!dataRva || !dataSize)
        return std::nullopt;
    const auto dataOffset = fileOffsetOf(headers, *dataRva);
    return dataOffset ? image.slice(*dataOffset, *dataSize) : std::nullopt;
}

bool keyIs(const ByteView& block, std::uint64_t at, std::u16string_view key)
{
    for (std::size_t i = 0; i <= key.size(); ++i) {
        const char16_t expected = i < key.size() ? key[i] : u'\0';
        if (block.u16(at + i * 2) != expected)
            return false;
    }
    return true;
}

std::optional<QString> fixedFileVersion(const ByteView& block)
{
    const auto length = block.u16(0);
    const auto valueLength = block.u16(2);
    if (!length || !valueLength || *valueLength < fixedFileInfoSize)
        return std::nullopt;
    constexpr std::u16string_view key = u"VS_VERSION_INFO";
    if (!keyIs(block, 6, key))
        return std::nullopt;
    const std::uint64_t valueAt = (6 + (key.size() + 1) * 2 + 3) & ~std::uint64_t{3};
    const auto info = block.slice(valueAt, fixedFileInfoSize);
    if (!info || valueAt + fixedFileInfoSize > *length || info->u32(0) != fixedFileInfoSignature)
        return std::nullopt;
    const std::uint32_t high = *info->u32(8);
    const std::uint32_t low = *info->u32(12);
    return QStringList{QString::number(high >> 16), QString::number(high & 0xFFFF),
                       QString::number(low >> 16), QString::number(low & 0xFFFF)}
        .join(QLatin1Char('.'));
}

}  // namespace

bool looksLikePe(const ByteView& image)
{
    return image.u16(0) == 0x5A4D;  // "MZ"
}

std::optional<QString> peFileVersion(const ByteView& image)
{
    if (!looksLikePe(image))
        return std::nullopt;
    const auto headers = readHeaders(image);
    if (!headers)
        return std::nullopt;
    const auto block = versionResource(image, *headers);
    return block ? fixedFileVersion(*block) : std::nullopt;
}

}  // namespace tamme::platform::detail
