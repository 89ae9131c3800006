#include "identity/ChallengeRun.h"

#include "frame/threads/TammeThread.h"
#include "frame/threads/UiThread.h"
#include "identity/IdentityErrors.h"

#include <memory>

namespace tamme::identity {

void runChallenge(KontrollkoodiDialoog& dialog, const ChallengeRun& run) {
    const auto closeDialog = [&dialog] { threads::synchronize([&dialog] { dialog.sulge(); }); };
    // The worker ends before this frame does, so its callback may refer to it.
    std::unique_ptr<threads::TTammeThread> worker;
    const auto tick = [&worker, &run, &closeDialog] {
        if (worker->Terminated())
            return;
        run.step(closeDialog);
    };
    worker = std::make_unique<threads::TTammeThread>(static_cast<int>(run.interval.count()), tick, QString());
    worker->Start();

    dialog.naitaModaalselt();

    if (run.beforeStop)
        run.beforeStop();
    worker->StopThread();
    if (run.afterStop)
        run.afterStop();
    worker->WaitFor();
    worker.reset();
}

const QString kStateRunning = QStringLiteral("RUNNING");
const QString kStateComplete = QStringLiteral("COMPLETE");
const QString kResultOk = QStringLiteral("OK");

SessionStatus pollSession(KontrollkoodiDialoog& dialog, std::chrono::milliseconds interval,
                          const std::function<SessionStatus()>& poll) {
    // Written by the worker, read here only after it has ended.
    SessionStatus status;
    status.state = kStateRunning;
    ChallengeRun run;
    run.interval = interval;
    run.step = [&status, &poll](const std::function<void()>& closeDialog) {
        if (status.state == kStateRunning) {
            status = SessionStatus{};
            status = poll();
        }
        if (status.state != kStateRunning)
            closeDialog();
    };
    runChallenge(dialog, run);
    return status;
}

void evaluateSession(const SessionStatus& status, const SessionMessages& messages) {
    if (status.state == kStateRunning)
        throw IdentityError(messages.cancelled);
    if (status.state != kStateComplete)
        throw IdentityError(messages.notComplete);
    if (status.result == kResultOk)
        return;
    const auto it = messages.results.find(status.result);
    throw IdentityError(it != messages.results.end() ? it->second : messages.unknownResult(status.result));
}

}  // namespace tamme::identity
