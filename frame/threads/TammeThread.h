#pragma once
// The periodic worker: a thread that runs one callback at a fixed interval
// until it is stopped. The interval counts from the end of one run to the
// start of the next; a stop ends a wait in progress at once.

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <thread>

namespace tamme::threads {

// The work of one tick, for callers that prefer an object to a function.
class ITammeThread {
public:
    virtual ~ITammeThread() = default;
    virtual void ThreadExecute() = 0;
};

class TTammeThread {
public:
    TTammeThread(std::shared_ptr<ITammeThread> caller, int intervallMillisekund, const QString& threadName);
    TTammeThread(int intervallMillisekund, std::function<void()> onThreadExecute, const QString& threadName);
    // Stops the worker and waits for it (serving hand-overs on the
    // user-interface thread). From inside the worker's own callback it only
    // stops: the loop ends on its own after the callback has returned.
    ~TTammeThread();
    TTammeThread(const TTammeThread&) = delete;
    TTammeThread& operator=(const TTammeThread&) = delete;

    // Before Start only.
    void SetRunThreadOnStart(bool value);
    bool RunThreadOnStart() const;

    // Starts the loop; a second Start throws std::logic_error.
    void Start();
    // Any thread, any time, also before Start and from inside the callback.
    void StopThread();
    // Returns when the loop of a started worker has ended; on the
    // user-interface thread it serves hand-overs meanwhile. Throws
    // std::logic_error from the worker's own thread.
    void WaitFor();

    bool Started() const;
    bool Terminated() const;
    bool Finished() const;
    // The exception that ended the loop, if one escaped the callback.
    std::exception_ptr FatalException() const;
    QString getThreadName() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

}  // namespace tamme::threads
