#pragma once
// Crash reports.
//
// A fatal signal may strike anywhere, inside malloc or with any lock held, so
// its handler does only what is safe there: with what was prepared at
// installation it writes the raw facts (signal, thread, time, the masked
// command line, the return addresses and the memory map) to a crash file
// beside the log with write(2), and the signal's default action ends the
// process. The next start turns each crash file into the readable report
// "<program>_krahh_<time>.txt" and sends it once through the report routine.
//
// An exception that escapes any thread is no signal: it is reported at once,
// the readable report written and handed to the hook, and the process ends.

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

namespace tamme {

// Called for an exception that escaped a thread: its class name as the
// reports name it, the exception (may be null) and the crash report text.
using KrahhiKonks = std::function<void(const QString& klassiNimi, const std::exception* e,
                                       const QString& krahhiRaport)>;

// Installs the signal handlers and the terminate handler once. Crash files
// and reports go to folder.
void PaigaldaKrahhiRaportija(const QString& kaust, const QString& programmiNimi, KrahhiKonks konks);

// The command line with the values of -U and -P (any letter case) replaced by "***".
QStringList MaskeeritudKasurida(const QStringList& argumendid);

// Gets the message (which names the report file) and the readable report.
using KrahhiSaatja = std::function<void(const QString& teade, const QString& raport)>;

// For every crash file of an earlier run in folder that is not reported yet:
// writes its readable report beside it, removes the crash file, then hands
// the report to saada, so each crash is sent once. Returns how many.
int SaadaVarasemadKrahhid(const QString& kaust, const QString& programmiNimi, const KrahhiSaatja& saada);

}  // namespace tamme
