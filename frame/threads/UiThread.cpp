#include "frame/threads/UiThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace tamme::threads {

namespace {

// One call waiting for the user-interface thread; the worker that handed it
// over sleeps on `finished` until the call has run.
struct HandOver {
    std::function<void()> fn;
    std::exception_ptr error;
    bool done = false;
    std::mutex mutex;
    std::condition_variable finished;

    void run() noexcept {
        try {
            fn();
        } catch (...) {
            error = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex);
            done = true;
        }
        finished.notify_all();
    }

    void waitUntilRun() {
        std::unique_lock lock(mutex);
        finished.wait(lock, [this] { return done; });
    }
};

class HandOverQueue {
public:
    void push(std::shared_ptr<HandOver> item) {
        {
            const std::lock_guard lock(m_mutex);
            m_items.push_back(std::move(item));
        }
        m_arrived.notify_all();
    }

    // One at a time, so that a handed-over call that itself waits (a modal
    // dialog, a wait for a worker) serves the calls queued behind it.
    std::shared_ptr<HandOver> pop() {
        const std::lock_guard lock(m_mutex);
        if (m_items.empty())
            return nullptr;
        auto item = std::move(m_items.front());
        m_items.pop_front();
        return item;
    }

    template <class Duration>
    void waitForArrival(Duration timeout) {
        std::unique_lock lock(m_mutex);
        m_arrived.wait_for(lock, timeout, [this] { return !m_items.empty(); });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<std::shared_ptr<HandOver>> m_items;
};

HandOverQueue& queue() {
    static HandOverQueue instance;
    return instance;
}

std::atomic<bool> g_uiThreadSet{false};
std::atomic<std::thread::id> g_uiThread{};

bool hasUiThread() {
    return g_uiThreadSet.load() || QCoreApplication::instance() != nullptr;
}

// Lets the event loop pick the hand-over up; a wait in waitServingUi picks
// it up through the queue's own signal even when no event loop runs.
void wakeUiThread() {
    if (QCoreApplication* const app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { serveHandOvers(); }, Qt::QueuedConnection);
}

constexpr auto kPollInterval = std::chrono::milliseconds(5);

}  // namespace

void setUiThread() {
    g_uiThread.store(std::this_thread::get_id());
    g_uiThreadSet.store(true);
}

bool isUiThread() {
    if (g_uiThreadSet.load())
        return g_uiThread.load() == std::this_thread::get_id();
    const QCoreApplication* const app = QCoreApplication::instance();
    return app != nullptr && app->thread() == QThread::currentThread();
}

void synchronize(const std::function<void()>& fn) {
    // Without any user-interface thread nobody would ever serve the queue.
    if (isUiThread() || !hasUiThread()) {
        fn();
        return;
    }
    auto item = std::make_shared<HandOver>();
    item->fn = fn;
    queue().push(item);
    wakeUiThread();
    item->waitUntilRun();
    if (item->error)
        std::rethrow_exception(item->error);
}

void serveHandOvers() {
    if (!isUiThread())
        return;
    while (const auto item = queue().pop())
        item->run();
}

void waitServingUi(const std::function<bool()>& done) {
    const bool onUi = isUiThread();
    while (!done()) {
        if (!onUi) {
            // Only the user-interface thread may serve the queue, so a
            // wait elsewhere just sleeps between checks.
            std::this_thread::sleep_for(kPollInterval);
            continue;
        }
        serveHandOvers();
        if (QCoreApplication::instance() != nullptr)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        queue().waitForArrival(kPollInterval);
    }
}

}  // namespace tamme::threads
