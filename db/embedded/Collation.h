#pragma once
// The one text order of the embedded database: Estonian, case-insensitive
// and accent-sensitive ("Õ" = "õ", "a" ≠ "á", š after s, õ ä ö ü after w,
// trailing blanks not counted), as the hospital's server compares text.
// Character columns declare it, and LIKE follows it.

#include <QStringView>

#include <sqlite3.h>

namespace tamme::db::embedded {

// The name columns declare ("COLLATE Estonian_CI_AS"), the server's own.
inline constexpr const char* kCollationName = "Estonian_CI_AS";

// Registers the collation and LIKE on one connection. Each connection gets
// its own collator, used only by the thread that holds the connection.
void registerCollation(sqlite3* db);

// T-SQL LIKE of text against a pattern (%, _, [set], [^set], [a-z]) with an
// optional escape character, letters compared ignoring case.
bool likeMatches(QStringView text, QStringView pattern, QChar escape = QChar());

}  // namespace tamme::db::embedded
