#pragma once
// Who may touch the data module
// -----------------------------
// TdmAbaas, its connection dbRaAndm and every field of it and of its concerns
// belong to the user-interface thread. A background worker (the log-level,
// information-message and session-end watches, and what they call) never
// reads them: it reads a ToolisteVaade, an immutable snapshot that the
// user-interface thread publishes whenever something in it changes (after a
// connect and before a disconnect, when a lost link is seen, after a password
// change, a new session row or a new connection string). What a worker has to
// change on the data module it hands to the user-interface thread
// (threads::synchronize). A worker opens connections of its own with the
// snapshot's string; the main connection is never touched off that thread.

#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace tamme::log { class TLogger; }

namespace tamme {

struct ToolisteVaade {
    bool yhendatud = false;   // the main connection is open
    QString yhendusstring;    // the main connection's string; empty when none can be built
    int dialoogId = -1;
    QString isikukood;        // the logged-in person of the session row
    QString sessiooniLopuaeg; // as -SE gave it
    bool debugLubatud = true;
    bool infoTeatedLubatud = false;
    // The process's logger: it serialises its own calls and outlives the workers.
    log::TLogger* logija = nullptr;
    std::function<void()> uusVersioonKasitleja;
};

class ToolisteVaateHoidja {
public:
    ToolisteVaateHoidja();

    // Any thread. The snapshot stays valid and unchanged while it is held.
    std::shared_ptr<const ToolisteVaade> vaade() const;
    // The user-interface thread only.
    void avalda(ToolisteVaade uus);

private:
    mutable std::mutex m_lukk;
    std::shared_ptr<const ToolisteVaade> m_vaade;
};

}  // namespace tamme
