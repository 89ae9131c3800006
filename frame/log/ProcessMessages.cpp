#include "frame/log/ProcessMessages.h"

#include <QHash>
#include <QObject>

#include <atomic>
#include <mutex>
#include <set>

namespace tamme::log {

namespace {

// Ids of registered messages start where the system's own range ended, so
// that they read like the ids a user may know from other logs.
constexpr quint32 kFirstMessageId = 0xC000;

struct Registry {
    std::mutex mutex;
    QHash<QString, quint32> ids;
    std::set<MessageWindow*> receivers;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

quintptr nextHandle()
{
    static std::atomic<quintptr> counter{1};
    return counter++;
}

}  // namespace

quint32 registerProcessMessage(const QString& name)
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    const auto found = r.ids.constFind(name.toUpper());
    if (found != r.ids.constEnd())
        return found.value();
    const quint32 id = kFirstMessageId + quint32(r.ids.size());
    r.ids.insert(name.toUpper(), id);
    return id;
}

MessageWindow::MessageWindow(Handler handler)
    : m_handler(std::move(handler)), m_handle(nextHandle()), m_context(std::make_unique<QObject>())
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.receivers.insert(this);
}

MessageWindow::~MessageWindow()
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.receivers.erase(this);
    // Calls still queued for this receiver die with its context object.
}

qintptr MessageWindow::dispatch(quint32 message, quintptr wParam, qintptr lParam) const
{
    return m_handler ? m_handler(message, wParam, lParam) : 0;
}

void broadcastProcessMessage(quint32 message, quintptr wParam, qintptr lParam)
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    for (MessageWindow* receiver : r.receivers) {
        QMetaObject::invokeMethod(
            receiver->m_context.get(),
            [receiver, message, wParam, lParam] { receiver->dispatch(message, wParam, lParam); },
            Qt::QueuedConnection);
    }
}

}  // namespace tamme::log
