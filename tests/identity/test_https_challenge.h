#pragma once
// Drives the verification-code dialog from the test: a widget application on
// the offscreen platform, a timer that watches for the modal dialog, records
// what it shows and presses its Cancel button when the test says so (or after
// a safety limit, so that a fault fails the test instead of hanging it).

#include "frame/threads/UiThread.h"
#include "identity/HttpsKlient.h"
#include "identity/IdentityErrors.h"
#include "identity/KontrollkoodiDialoog.h"
#include "platform/Dialogs.h"
#include "test_https_server.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace tamme::testing {

inline void ensureUiApplication() {
    static int argc = 1;
    static char name[] = "identity_tests";
    static char* argv[] = {name, nullptr};
    static const auto app = std::make_unique<QApplication>(argc, argv);
    threads::setUiThread();
}

// Installs scripted dialogs and returns them (they stay owned by the service).
inline platform::ScriptedDialogs& scriptDialogs() {
    auto scripted = std::make_unique<platform::ScriptedDialogs>();
    platform::ScriptedDialogs& ref = *scripted;
    platform::setDialogService(std::move(scripted));
    return ref;
}

class ChallengeDriver : public QObject {
public:
    // cancelWhen is asked on every tick while the dialog is up.
    explicit ChallengeDriver(std::function<bool()> cancelWhen = [] { return false; },
                             std::chrono::milliseconds safetyLimit = std::chrono::seconds(15))
        : m_cancelWhen(std::move(cancelWhen)), m_limit(safetyLimit) {
        m_clock.start();
        // The dialog is recorded as it is shown: a reply that closes it at
        // once must not slip between two timer ticks.
        qApp->installEventFilter(this);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start(5);
    }
    ~ChallengeDriver() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* dialog = dynamic_cast<identity::KontrollkoodiDialoog*>(watched))
                record(dialog);
        return false;
    }

    QStringList titles;
    QStringList texts;
    int cancels = 0;
    bool hitSafetyLimit = false;

private:
    void tick() {
        auto* dialog = dynamic_cast<identity::KontrollkoodiDialoog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        record(dialog);
        const bool overdue = m_clock.elapsed() > m_limit.count();
        if (!m_cancelWhen() && !overdue)
            return;
        hitSafetyLimit = hitSafetyLimit || overdue;
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        ++cancels;
        buttons->button(QDialogButtonBox::Cancel)->click();
    }

    void record(identity::KontrollkoodiDialoog* dialog) {
        if (dialog->property("seenByDriver").toBool())
            return;
        dialog->setProperty("seenByDriver", true);
        titles << dialog->windowTitle();
        texts << dialog->tekst();
    }

    std::function<bool()> m_cancelWhen;
    std::chrono::milliseconds m_limit;
    QElapsedTimer m_clock;
    QTimer m_timer;
};

// A test against one loopback service, with scripted dialogs on the
// user-interface thread.
class ServiceTest : public ::testing::Test {
protected:
    void startService(LoopbackHttpsServer::Responder responder) {
        ensureUiApplication();
        dialogs = &scriptDialogs();
        server = std::make_unique<LoopbackHttpsServer>(ca, std::move(responder));
    }

    identity::HttpsSeaded https() const {
        identity::HttpsSeaded s;
        s.caFile = ca.file();
        s.totalTimeout = std::chrono::seconds(5);
        return s;
    }

    std::vector<RecordedRequest> requests() const { return server->requests(); }

    TestCa ca;
    std::unique_ptr<LoopbackHttpsServer> server;
    platform::ScriptedDialogs* dialogs = nullptr;
};

// The message of the IdentityError that fn throws, or "(no error)".
inline QString failureOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const identity::IdentityError& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

}  // namespace tamme::testing
