#pragma once
// Bounds-checked little-endian reads from a byte range. Executable images
// may come from the database, so no offset or size in them is trusted: every
// read answers nothing rather than step outside the range.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tamme::platform::detail {

class ByteView {
public:
    ByteView() = default;
    explicit ByteView(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    std::size_t size() const { return m_bytes.size(); }

    bool contains(std::uint64_t offset, std::uint64_t length) const
    {
        return offset <= m_bytes.size() && length <= m_bytes.size() - offset;
    }

    // The sub-range [offset, offset + length), or nothing when it does not fit.
    std::optional<ByteView> slice(std::uint64_t offset, std::uint64_t length) const
    {
        if (!contains(offset, length))
            return std::nullopt;
        return ByteView(m_bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)));
    }

    std::optional<std::uint8_t> u8(std::uint64_t offset) const { return read<std::uint8_t>(offset); }
    std::optional<std::uint16_t> u16(std::uint64_t offset) const { return read<std::uint16_t>(offset); }
    std::optional<std::uint32_t> u32(std::uint64_t offset) const { return read<std::uint32_t>(offset); }
    std::optional<std::uint64_t> u64(std::uint64_t offset) const { return read<std::uint64_t>(offset); }

    std::span<const std::uint8_t> bytes() const { return m_bytes; }

private:
    template <typename T>
    std::optional<T> read(std::uint64_t offset) const
    {
        if (!contains(offset, sizeof(T)))
            return std::nullopt;
        T value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            value |= static_cast<T>(static_cast<T>(m_bytes[offset + i]) << (8 * i));
        return value;
    }

    std::span<const std::uint8_t> m_bytes;
};

}  // namespace tamme::platform::detail
