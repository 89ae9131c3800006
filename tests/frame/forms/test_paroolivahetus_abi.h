#pragma once
// Helpers of the password change tests: the class and message of a raised
// exception, and an action on the dialog once its modal loop runs.

#include "frame/common/Vead.h"
#include "frame/forms/ParooliVahetus.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace tamme::test {

struct Erind {
    QString klass;
    QString teade;
    bool operator==(const Erind&) const = default;
};

inline void PrintTo(const Erind& e, std::ostream* os)
{
    *os << e.klass.toStdString() << ": " << e.teade.toStdString();
}

// The exception that f raises; empty when it raises none.
inline Erind erindOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return {e.className(), e.message()};
    } catch (const std::exception& e) {
        return {QStringLiteral("std"), QString::fromUtf8(e.what())};
    }
    return {};
}

// Runs tegevus on the password dialog once its modal loop runs.
inline void kuiAvaneb(std::function<void(forms::TfmParooliVahetus&)> tegevus)
{
    QTimer::singleShot(0, [tegevus = std::move(tegevus)] {
        auto* const d = qobject_cast<forms::TfmParooliVahetus*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        tegevus(*d);
    });
}

}  // namespace tamme::test
