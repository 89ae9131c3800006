#pragma once
// A timer that is on or off and has an interval, each set on its own: it
// runs while it is on and its interval is positive (an interval of 0 never
// fires), and switching it on or changing the interval starts a new count.

#include <QObject>
#include <QTimer>

#include <functional>

namespace tamme::board {

class TTaimer : public QObject {
    Q_OBJECT
public:
    explicit TTaimer(int intervall, QObject* parent = nullptr);

    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    int Interval() const { return m_intervall; }
    void SetInterval(int ms);
    // Whether it will fire.
    bool Kaib() const { return m_taimer.isActive(); }

    std::function<void()> OnTimer;

private:
    void kaivitaUuesti();

    QTimer m_taimer;
    bool m_enabled = true;
    int m_intervall;
};

}  // namespace tamme::board
