#include "frame/threads/TammeThread.h"

#include "frame/threads/UiThread.h"
#include "UiFixture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace tamme::threads;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

constexpr int kLongInterval = 60000;

class TammeThreadTest : public tamme::testing::UiFixture {
protected:
    // Polls until cond holds; the watchdog ends the run if it never does.
    template <class Cond>
    static void waitUntil(Cond cond) {
        while (!cond())
            std::this_thread::sleep_for(milliseconds(1));
    }
};

TEST_F(TammeThreadTest, RunOnStartRunsAtOnceAndStopEndsTheLongWait) {
    std::atomic<int> runs{0};
    TTammeThread worker(kLongInterval, [&] { ++runs; }, "kiire");
    worker.SetRunThreadOnStart(true);
    worker.Start();
    waitUntil([&] { return runs.load() == 1; });
    worker.StopThread();
    worker.WaitFor();  // a stop must not sit out the 60 s interval
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(worker.Finished());
    EXPECT_FALSE(worker.RunThreadOnStart());
}

TEST_F(TammeThreadTest, WithoutRunOnStartTheFirstRunWaitsForTheInterval) {
    std::atomic<int> runs{0};
    TTammeThread worker(kLongInterval, [&] { ++runs; }, "");
    worker.Start();
    std::this_thread::sleep_for(milliseconds(30));
    worker.StopThread();
    worker.WaitFor();
    EXPECT_EQ(runs, 0);
}

TEST_F(TammeThreadTest, IntervalCountsFromTheEndOfTheRun) {
    constexpr auto kInterval = milliseconds(15);
    constexpr auto kRunTime = milliseconds(20);
    std::mutex mutex;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> spans;
    TTammeThread worker(int(kInterval.count()), [&] {
        const auto begin = Clock::now();
        std::this_thread::sleep_for(kRunTime);
        const std::lock_guard lock(mutex);
        spans.emplace_back(begin, Clock::now());
    }, "");
    worker.SetRunThreadOnStart(true);
    worker.Start();
    waitUntil([&] {
        const std::lock_guard lock(mutex);
        return spans.size() >= 4;
    });
    worker.StopThread();
    worker.WaitFor();
    for (size_t i = 1; i < spans.size(); ++i)
        EXPECT_GE(spans[i].first - spans[i - 1].second, kInterval) << "run " << i;
}

TEST_F(TammeThreadTest, StopFromInsideTheCallbackEndsAfterThatRun) {
    std::atomic<int> runs{0};
    std::unique_ptr<TTammeThread> worker;
    worker = std::make_unique<TTammeThread>(1, [&] {
        if (++runs == 3)
            worker->StopThread();
    }, "");
    worker->Start();
    worker->WaitFor();
    EXPECT_EQ(runs, 3);
    EXPECT_TRUE(worker->Terminated());
}

TEST_F(TammeThreadTest, OwnerDestroyedFromInsideTheCallback) {
    std::atomic<int> runs{0};
    // Lives as long as the callback, which the loop keeps until it has ended.
    // Its destructor publishes the end, so that what the worker did before
    // (resetting `worker`) is visible here once the flag is seen.
    std::atomic<bool> loopLetGo{false};
    struct Sentinel {
        explicit Sentinel(std::atomic<bool>& letGo) : letGo(letGo) {}
        Sentinel(const Sentinel&) = delete;
        Sentinel& operator=(const Sentinel&) = delete;
        ~Sentinel() { letGo.store(true, std::memory_order_release); }
        std::atomic<bool>& letGo;
    };
    auto sentinel = std::make_shared<Sentinel>(loopLetGo);
    std::unique_ptr<TTammeThread> worker;
    worker = std::make_unique<TTammeThread>(1, [&, sentinel] {
        ++runs;
        worker.reset();
    }, "");
    sentinel.reset();
    worker->Start();
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!loopLetGo.load(std::memory_order_acquire) && Clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(1));
    // The loop ended on its own after that one run and let go of everything
    // it held (the sanitizer builds catch a touch of freed memory).
    EXPECT_TRUE(loopLetGo.load(std::memory_order_acquire));
    EXPECT_EQ(runs, 1);
}

TEST_F(TammeThreadTest, EscapingExceptionEndsOnlyThatWorker) {
    std::atomic<int> runs{0};
    TTammeThread worker(1, [&] {
        ++runs;
        throw std::runtime_error("tõrge");
    }, "");
    worker.Start();
    waitUntil([&] { return worker.Finished(); });
    std::this_thread::sleep_for(milliseconds(20));
    worker.WaitFor();
    EXPECT_EQ(runs, 1);
    ASSERT_TRUE(worker.FatalException());
    EXPECT_THROW(std::rethrow_exception(worker.FatalException()), std::runtime_error);
}

TEST_F(TammeThreadTest, StartTwiceIsRefused) {
    TTammeThread worker(kLongInterval, [] {}, "");
    worker.Start();
    EXPECT_THROW(worker.Start(), std::logic_error);
}

TEST_F(TammeThreadTest, StoppedBeforeStartNeverRuns) {
    std::atomic<int> runs{0};
    {
        TTammeThread never(1, [&] { ++runs; }, "");
        never.StopThread();
    }
    TTammeThread startedLate(1, [&] { ++runs; }, "");
    startedLate.SetRunThreadOnStart(true);
    startedLate.StopThread();
    startedLate.Start();
    startedLate.WaitFor();
    EXPECT_EQ(runs, 0);
}

TEST_F(TammeThreadTest, CallbackObjectAndThreadName) {
    struct Tick : ITammeThread {
        std::atomic<int> runs{0};
        std::string threadName;
        void ThreadExecute() override {
            char buf[32] = {};
            pthread_getname_np(pthread_self(), buf, sizeof buf);
            threadName = buf;
            ++runs;
        }
    };
    auto tick = std::make_shared<Tick>();
    TTammeThread worker(tick, kLongInterval, "Logitasemete päring");
    EXPECT_EQ(worker.getThreadName(), "Logitasemete päring");
    worker.SetRunThreadOnStart(true);
    worker.Start();
    waitUntil([&] { return tick->runs.load() == 1; });
    worker.StopThread();
    worker.WaitFor();
    // Linux keeps 15 bytes; the cut falls before the two-byte "ä", not inside it.
    EXPECT_EQ(tick->threadName, "Logitasemete p");
}

// The exit sequence: the UI thread waits for a worker whose callback is
// itself waiting for the UI thread.
TEST_F(TammeThreadTest, WaitOnTheUiThreadServesTheCallbacksHandOver) {
    std::atomic<bool> inCallback{false};
    bool servedOnUi = false;
    TTammeThread worker(kLongInterval, [&] {
        inCallback = true;
        std::this_thread::sleep_for(milliseconds(10));
        synchronize([&] { servedOnUi = isUiThread(); });
    }, "");
    worker.SetRunThreadOnStart(true);
    worker.Start();
    waitUntil([&] { return inCallback.load(); });
    worker.StopThread();
    worker.WaitFor();
    EXPECT_TRUE(servedOnUi);
}

TEST_F(TammeThreadTest, WaitForFromTheWorkerItselfIsRefused) {
    std::atomic<bool> refused{false};
    std::unique_ptr<TTammeThread> worker;
    worker = std::make_unique<TTammeThread>(1, [&] {
        try {
            worker->WaitFor();
        } catch (const std::logic_error&) {
            refused = true;
        }
        worker->StopThread();
    }, "");
    worker->Start();
    worker->WaitFor();
    EXPECT_TRUE(refused);
}

}  // namespace
