// A termination request served on the user-interface thread ends exactly the
// waits whose guards still live. A process serves one request only, so this
// file holds a single test.

#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <csignal>
#include <optional>

using namespace tamme::platform;

TEST(TerminationRequest, EndsTheLoopsWhoseGuardsLiveAndNoOther)
{
    int argc = 1;
    char name[] = "platform_terminationrequest";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    catchTerminationSignals();

    QEventLoop outer;
    QEventLoop inner;  // its guard is gone before it runs
    int handledSignal = 0;
    std::optional<bool> outerRunning, innerRunning;
    onTerminationRequest([&](int signal) {
        handledSignal = signal;
        outerRunning = outer.isRunning();
        innerRunning = inner.isRunning();
        // Ends what the request left running, so that a failure cannot hang.
        if (*innerRunning)
            inner.exit(0);
        if (*outerRunning)
            outer.exit(2);
    });

    const InterruptibleLoop outerGuard(outer);
    QTimer::singleShot(0, &app, [&] {
        {
            // A guard for a loop that ends first, and one nested in it.
            QEventLoop gone;
            const InterruptibleLoop goneGuard(gone);
            const InterruptibleLoop innerGuard(inner);
        }
        std::raise(SIGTERM);
        EXPECT_EQ(inner.exec(), 0);
    });
    EXPECT_EQ(outer.exec(), 1);

    EXPECT_EQ(handledSignal, SIGTERM);
    EXPECT_EQ(outerRunning, std::optional<bool>(false));
    EXPECT_EQ(innerRunning, std::optional<bool>(true));
    EXPECT_EQ(terminationSignal(), SIGTERM);
}
