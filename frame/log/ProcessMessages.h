#pragma once
// Named messages delivered to receivers inside this process. A message id is
// registered by name (the same name always gives the same id); a broadcast
// reaches every live receiver as a queued call on the receiver's own thread,
// so a worker can ask the user-interface thread to act without touching its
// objects directly.

#include <QString>

#include <QtGlobal>
#include <functional>
#include <memory>

class QObject;

namespace tamme::log {

// Never 0.
quint32 registerProcessMessage(const QString& name);

// A receiver: it handles messages on the thread that created it, and only
// while that thread runs its event loop.
class MessageWindow {
public:
    using Handler = std::function<qintptr(quint32 message, quintptr wParam, qintptr lParam)>;

    explicit MessageWindow(Handler handler);
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    // A number that identifies the receiver in the log.
    quintptr handle() const { return m_handle; }

    // Runs the handler now, on the calling thread.
    qintptr dispatch(quint32 message, quintptr wParam, qintptr lParam) const;

private:
    friend void broadcastProcessMessage(quint32, quintptr, qintptr);
    Handler m_handler;
    quintptr m_handle;
    std::unique_ptr<QObject> m_context;
};

// Queues the message for every receiver alive at the moment of the call.
void broadcastProcessMessage(quint32 message, quintptr wParam, qintptr lParam);

}  // namespace tamme::log
