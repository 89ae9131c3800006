#include "identity/ChallengeRun.h"

#include "frame/threads/TammeThread.h"
#include "frame/threads/UiThread.h"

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

}  // namespace tamme::identity
