#pragma once
// Version readers for the two kinds of program image the program meets: its
// own ELF executables (a note written by the build) and Windows PE images
// (their fixed version block). Each answers nothing for a malformed image.

#include "platform/ByteView.h"

#include <QString>

#include <optional>

namespace tamme::platform::detail {

// Owner name and note types of the version note the build writes.
inline constexpr char versionNoteOwner[] = "Tamme";
inline constexpr std::uint32_t versionNoteNumbers = 1;  // four 32-bit numbers
inline constexpr std::uint32_t versionNoteText = 2;     // the text "a.b.c.d"

bool looksLikeElf(const ByteView& image);
bool looksLikePe(const ByteView& image);

std::optional<QString> elfFileVersion(const ByteView& image);
std::optional<QString> peFileVersion(const ByteView& image);

}  // namespace tamme::platform::detail
