#pragma once
// Crash reports: a fatal signal or an exception that escapes any thread
// writes a report (time, signal, thread, command line with the login values
// masked, symbolised stack) beside the log, and an escaping exception is also
// handed to the data module's report routine.

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

namespace tamme {

// Called for an exception that escaped a thread: its class name as the
// reports name it, the exception (may be null) and the crash report text.
using KrahhiKonks = std::function<void(const QString& klassiNimi, const std::exception* e,
                                       const QString& krahhiRaport)>;

// Installs the signal handlers and the terminate handler once. Reports go to
// folder/<program>_krahh_<time>.txt.
void PaigaldaKrahhiRaportija(const QString& kaust, const QString& programmiNimi, KrahhiKonks konks);

// The command line with the values of -U and -P (any letter case) replaced by "***".
QStringList MaskeeritudKasurida(const QStringList& argumendid);

// The report text for the current thread and stack; signal 0 for an exception.
QString KoostaKrahhiRaport(int signaal, const QString& pohjus);

}  // namespace tamme
