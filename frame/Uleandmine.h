#pragma once
// The program's last act when an update is flagged: starting the updater (in
// launcher mode the launcher) with this process's id, the program's name and
// the encrypted login, without waiting for it.

namespace tamme {

class TdmAbaas;

// Called by the main block in the exit sequence, while the data module still
// lives and before the workers are stopped and the logger released. Starts
// nothing unless an update is flagged and the user did not decline updates;
// an updater that already runs is reported instead. Never raises: a failed
// start is logged and the exit goes on.
void KaivitaUuendajaValjumisel(TdmAbaas& dm);

}  // namespace tamme
