// The test programs' entry point: fixes the environment a test may rely on
// (offscreen widgets, where the sources and the build are), then runs the cases.

#include "tests/support/Sanitizers.h"

#include <QByteArray>
#include <QThreadPool>
#include <QtGlobal>

#include <gtest/gtest.h>

// Qt and fontconfig keep caches until exit; leak reports would be about them.
// The crash reporter's own fatal-signal handlers must be allowed to take over.
extern "C" const char* __asan_default_options() { return "detect_leaks=0:allow_user_segv_handler=1"; }

namespace {

void setDefault(const char* name, const char* value)
{
    if (qEnvironmentVariableIsEmpty(name))
        qputenv(name, QByteArray(value));
}

}  // namespace

int main(int argc, char** argv)
{
    setDefault("QT_QPA_PLATFORM", "offscreen");
    setDefault("TAMME_SOURCE_DIR", TAMME_SOURCE_DIR_DEFAULT);
    setDefault("TAMME_BINARY_DIR", TAMME_BINARY_DIR_DEFAULT);
#ifdef TAMME_TEST_THREAD_SANITIZER
    // The thread sanitizer does not see QMutex: a task that waits in the queue
    // of Qt's pool reaches its thread unseen, and the data it was given would
    // look racy. With room for every task at once, a task starts a thread or
    // wakes an idle one, and it sees both (tests/tsan.supp).
    QThreadPool::globalInstance()->setMaxThreadCount(64);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
