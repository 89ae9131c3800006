#include "frame/threads/TammeThread.h"

#include "frame/threads/UiThread.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace tamme::threads {

// Everything the loop touches lives here, shared with the running thread, so
// that an owner destroyed from inside its own callback leaves the loop
// nothing dangling.
struct TTammeThread::State {
    std::shared_ptr<ITammeThread> caller;
    std::function<void()> procedure;
    std::chrono::milliseconds interval{0};
    QString name;

    std::atomic<bool> runOnStart{false};
    std::atomic<bool> started{false};
    std::atomic<bool> terminated{false};
    std::atomic<bool> finished{false};

    std::mutex mutex;  // guards the wait and fatalException
    std::condition_variable tick;
    std::exception_ptr fatalException;

    void requestStop() {
        {
            const std::lock_guard lock(mutex);
            terminated = true;
        }
        tick.notify_all();
    }

    // True when the interval passed; false when a stop ended the wait.
    bool waitInterval() {
        std::unique_lock lock(mutex);
        return !tick.wait_for(lock, interval, [this] { return terminated.load(); });
    }

    void runCallback() {
        if (caller)
            caller->ThreadExecute();
        else if (procedure)
            procedure();
    }

    void loop() {
        while (!terminated) {
            if (!runOnStart && !waitInterval())
                continue;
            runOnStart = false;
            runCallback();
        }
    }

    void execute() noexcept {
        {
            // Start holds the lock until the owner has its thread handle,
            // so a callback that destroys the owner finds it complete.
            const std::lock_guard gate(mutex);
        }
        nameThisThread();
        try {
            loop();
        } catch (...) {
            // The callback is not guarded: an escaping exception ends this
            // worker only, and is kept for the owner to look at.
            const std::lock_guard lock(mutex);
            fatalException = std::current_exception();
        }
        finished = true;
    }

    // Linux keeps at most 15 bytes of a thread name; cut on a character
    // boundary so the name stays valid UTF-8.
    void nameThisThread() const {
        if (name.isEmpty())
            return;
        QByteArray utf8 = name.toUtf8();
        constexpr qsizetype kMaxBytes = 15;
        if (utf8.size() > kMaxBytes) {
            qsizetype cut = kMaxBytes;
            while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
                --cut;
            utf8.truncate(cut);
        }
        pthread_setname_np(pthread_self(), utf8.constData());
    }
};

TTammeThread::TTammeThread(std::shared_ptr<ITammeThread> caller, int intervallMillisekund,
                           const QString& threadName)
    : m_state(std::make_shared<State>()) {
    m_state->caller = std::move(caller);
    // A negative interval would make the wait meaningless; treat it as none.
    m_state->interval = std::chrono::milliseconds(std::max(0, intervallMillisekund));
    m_state->name = threadName;
}

TTammeThread::TTammeThread(int intervallMillisekund, std::function<void()> onThreadExecute,
                           const QString& threadName)
    : TTammeThread(std::shared_ptr<ITammeThread>(), intervallMillisekund, threadName) {
    m_state->procedure = std::move(onThreadExecute);
}

TTammeThread::~TTammeThread() {
    StopThread();
    if (!m_thread.joinable())
        return;
    if (m_thread.get_id() == std::this_thread::get_id()) {
        m_thread.detach();
        return;
    }
    WaitFor();
}

void TTammeThread::SetRunThreadOnStart(bool value) { m_state->runOnStart = value; }

bool TTammeThread::RunThreadOnStart() const { return m_state->runOnStart; }

void TTammeThread::Start() {
    if (m_state->started.exchange(true))
        throw std::logic_error("TTammeThread: lõim on juba käivitatud");
    const std::lock_guard gate(m_state->mutex);
    m_thread = std::thread([state = m_state] { state->execute(); });
}

void TTammeThread::StopThread() { m_state->requestStop(); }

void TTammeThread::WaitFor() {
    if (!m_thread.joinable())
        return;
    if (m_thread.get_id() == std::this_thread::get_id())
        throw std::logic_error("TTammeThread: lõim ei saa oodata iseennast");
    if (isUiThread())
        waitServingUi([state = m_state] { return state->finished.load(); });
    m_thread.join();
}

bool TTammeThread::Started() const { return m_state->started; }

bool TTammeThread::Terminated() const { return m_state->terminated; }

bool TTammeThread::Finished() const { return m_state->finished; }

std::exception_ptr TTammeThread::FatalException() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->fatalException;
}

QString TTammeThread::getThreadName() const { return m_state->name; }

}  // namespace tamme::threads
