#pragma once
// File versions and packed file dates: what decides whether a program image
// stored in the database is newer than the file beside the executable.

#include <QDateTime>
#include <QString>

#include <optional>

namespace tamme {

// The version a file has when none can be read from it.
inline const QString VaikimisiVersioon = QStringLiteral("1.0.0.0");

// The part of a file name from its first "." to its end ("" without a ".").
QString FailiLaiend(const QString& failiNimi);

// True for the extensions of executables and libraries: ".EXE", ".COM", ".DLL",
// ".OCX", ".DRV" and the shared libraries of this platform (".so", ".so.1.2"),
// compared ignoring letter case. A name with a second "." has an extension
// with a dot inside, which is none of them.
bool KasKaivitatavLaiend(const QString& failiNimi);

// True when the file named in folder tee is compared by its version rather
// than by its date: it has an executable extension, or it has no extension and
// the file found there (ignoring letter case) is an executable of this platform.
bool KasVersioonigaFail(const QString& tee, const QString& failiNimi);

// Reads a version text of exactly four unsigned decimal numbers joined by ".";
// returns it in canonical form (no leading zeros), nothing when it does not parse.
std::optional<QString> NeliosalineVersioon(const QString& tekst);

// File version of the file programmiNimi in folder tee (found ignoring letter
// case), "1.0.0.0" for a file that is not an executable, is missing, carries
// no version, is cut short or holds a version text that does not parse.
QString LeiaVersioon(const QString& tee, const QString& programmiNimi);

// Packs a date-time, taken in local time, into the 32-bit file date-time:
// year-1980 in bits 25-31, month 21-24, day 16-20, hour 11-15, minute 5-10,
// seconds/2 in 0-4. A date before 1980, after 2107 or invalid packs to 0.
quint32 PakiDosAeg(const QDateTime& aeg);

// The packed last-write time of the regular file failiNimi in folder tee
// (found ignoring letter case, links followed); 0 when there is none.
quint32 FailiDosAeg(const QString& tee, const QString& failiNimi);

// Packed times are in date order only as unsigned numbers: from 2044 on the
// top bit is set.
constexpr bool KasDosAegVarasem(quint32 esimene, quint32 teine) { return esimene < teine; }

}  // namespace tamme
