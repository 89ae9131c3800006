#pragma once
// One identity session's wait: the verification-code dialog runs modally on
// the user-interface thread while a periodic worker polls the service. The
// worker closes the dialog through the hand-over to the user-interface thread.

#include "identity/KontrollkoodiDialoog.h"

#include <chrono>
#include <functional>

namespace tamme::identity {

struct ChallengeRun {
    std::chrono::milliseconds interval{2000};
    // On the worker, every interval until the worker is stopped. The argument
    // closes the dialog (it blocks until the user-interface thread has done so).
    // An exception ends the worker; the dialog then stays until the user closes it.
    std::function<void(const std::function<void()>& closeDialog)> step;
    // On the user-interface thread after the dialog has closed: before the worker
    // is told to stop, and right after (while it may still be in a request).
    std::function<void()> beforeStop;
    std::function<void()> afterStop;
};

// Returns when the dialog has closed and the worker has ended.
void runChallenge(KontrollkoodiDialoog& dialog, const ChallengeRun& run);

}  // namespace tamme::identity
