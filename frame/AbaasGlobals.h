#pragma once
// Process-wide state of the data module's unit. Flags that workers read are
// atomics; the strings are written on the user-interface thread before any
// worker starts and only read afterwards.

#include "frame/log/ILogi.h"

#include <QString>

#include <atomic>

namespace tamme {

class TdmAbaas;

// The one data module; owned by the main block, alive until the process ends.
extern TdmAbaas* dmAbaas;

extern QString ProgrammiSisemineNimi;
// Silent mode. It is the dialog service's own switch, so that no dialog can
// open while it is on, whoever asks for one.
extern std::atomic<bool>& VaikneRezhiim;
extern std::atomic<bool> Katkestatud;       // aborted
extern std::atomic<bool> KoopiaLubatud;     // copies allowed (-K, -KOOPIA, -KOOPIALUBATUD)
extern std::atomic<bool> UuendaValjumisel;  // start the updater at exit
extern std::atomic<bool> KaivitajaRezhiim;  // launcher mode
extern QString TeenuseNimi;
extern QString ProgrammiKaust;              // executable's directory, no trailing separator
extern QString UuendajaFail;
extern std::atomic<int> ProtsessiId;
extern log::ILogiPtr PohiLogija;            // the only owning reference to the logger

// Login: days before expiry when the password notice shows; the right a start needs.
extern std::atomic<int> ParooliTeavitusePaevad;
extern QString KaivitamisePrivileeg;

// Termination asked for before (or while) the event loop runs; the main block
// checks it because quitting an event loop that has not started does nothing.
extern std::atomic<bool> LopetamineSoovitud;
void SooviLopetamist();

}  // namespace tamme
