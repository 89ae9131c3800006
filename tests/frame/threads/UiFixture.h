#pragma once
// A test whose thread is the user-interface thread of a running
// application object, guarded by a watchdog against deadlocks.

#include "frame/threads/UiThread.h"
#include "tests/support/Watchdog.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace tamme::testing {

class UiFixture : public ::testing::Test {
protected:
    void SetUp() override { tamme::threads::setUiThread(); }

private:
    int m_argc = 1;
    char m_name[8] = "test";
    char* m_argv[2] = {m_name, nullptr};
    QCoreApplication m_app{m_argc, m_argv};
    Watchdog m_watchdog;
};

}  // namespace tamme::testing
