#pragma once
// The application object. Exceptions that escape an event handler on the
// user-interface thread end here and are reported once: through the handler
// the debug worker installs (the data module's report routine), or through
// the default display before that. In silent mode the texts that dialogs
// would show go to the program's log.

#include <QApplication>

#include <exception>
#include <functional>

namespace tamme {

class TRakendus : public QApplication {
public:
    using VeaKasitleja = std::function<void(const QObject* sender, const std::exception& e)>;

    TRakendus(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // May be called from any thread.
    static void SeaVeaKasitleja(VeaKasitleja kasitleja);
    static bool OnVeaKasitleja();
    // Reports an exception as if it had escaped an event handler.
    static void NaitaErind(const QObject* sender, const std::exception& e);
};

}  // namespace tamme
