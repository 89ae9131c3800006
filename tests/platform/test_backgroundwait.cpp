// A blocking task run while the user-interface thread keeps serving its
// events: where the task runs, what the caller gets back, and a wait that
// every event loop's exit ends before the task does.

#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace tamme::platform;

namespace {

class BackgroundWait : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "platform_backgroundwait";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
};

// Runs until the condition holds, for five seconds at most.
bool waitFor(const std::function<bool()>& condition)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 5000)
        std::this_thread::yield();
    return condition();
}

}  // namespace

// On the user-interface thread the task runs on a thread of its own, and the
// events posted meanwhile are served before it ends; what it raises reaches
// the caller.
TEST_F(BackgroundWait, OnTheApplicationThreadTheTaskRunsElsewhereWhileEventsAreServed)
{
    std::atomic<bool> served{false};
    QTimer::singleShot(0, QCoreApplication::instance(), [&] { served = true; });
    std::thread::id ranOn;
    EXPECT_TRUE(runWhileServingEvents([&] {
        ranOn = std::this_thread::get_id();
        // Ends only once the caller has served the event posted before.
        ASSERT_TRUE(waitFor([&] { return served.load(); }));
    }));
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(served);
    EXPECT_FALSE(abandonedTasksRunning());

    try {
        runWhileServingEvents([] { throw std::runtime_error("yhendus katkes"); });
        ADD_FAILURE() << "nothing raised";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "yhendus katkes");
    }
}

// Off the user-interface thread there is no event loop to keep: the task
// runs right there.
TEST_F(BackgroundWait, OffTheApplicationThreadTheTaskRunsOnTheCallersThread)
{
    bool result = false;
    std::thread::id caller, ranOn;
    std::thread worker([&] {
        caller = std::this_thread::get_id();
        result = runWhileServingEvents([&] { ranOn = std::this_thread::get_id(); });
    });
    worker.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(ranOn, caller);
}

// An exit of every event loop ends the wait: the caller learns that the task
// did not end, and the task is counted as given up on until it does end.
TEST_F(BackgroundWait, AnExitOfEveryEventLoopGivesTheTaskUp)
{
    std::atomic<bool> release{false};
    std::atomic<bool> ended{false};
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(1); });
    EXPECT_FALSE(runWhileServingEvents([&] {
        waitFor([&] { return release.load(); });
        ended = true;
    }));
    EXPECT_FALSE(ended);
    EXPECT_TRUE(abandonedTasksRunning());
    release = true;
    EXPECT_TRUE(waitFor([] { return !abandonedTasksRunning(); }));
    EXPECT_TRUE(ended);
}
