#pragma once
// One identity session's wait: the verification-code dialog runs modally on
// the user-interface thread while a periodic worker polls the service. The
// worker closes the dialog through the hand-over to the user-interface thread.

#include "identity/IdentityTypes.h"
#include "identity/KontrollkoodiDialoog.h"

#include <QString>

#include <chrono>
#include <functional>
#include <map>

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

// One status reply of a polled session, taken whole or not at all.
struct SessionStatus {
    QString state;
    QString result;
    QString cert;
    TSignature signature;
};

extern const QString kStateRunning;
extern const QString kStateComplete;
extern const QString kResultOk;

// Polls while the state is "RUNNING" and closes the dialog once it is not. A
// failed poll leaves the state empty and ends the polling; the dialog then
// waits for the user. Returns the state after the dialog has closed.
SessionStatus pollSession(KontrollkoodiDialoog& dialog, std::chrono::milliseconds interval,
                          const std::function<SessionStatus()>& poll);

// Returns on "COMPLETE" with "OK"; otherwise raises IdentityError: the user's
// cancel while still running, notComplete for any other state, the message of
// the result, or unknownResult(result).
struct SessionMessages {
    QString cancelled;
    QString notComplete;
    std::map<QString, QString> results;
    std::function<QString(const QString& result)> unknownResult;
};
void evaluateSession(const SessionStatus& status, const SessionMessages& messages);

}  // namespace tamme::identity
