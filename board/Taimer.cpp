#include "board/Taimer.h"

namespace tamme::board {

TTaimer::TTaimer(int intervall, QObject* parent) : QObject(parent), m_intervall(intervall)
{
    connect(&m_taimer, &QTimer::timeout, this, [this] {
        if (OnTimer)
            OnTimer();
    });
    kaivitaUuesti();
}

void TTaimer::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    kaivitaUuesti();
}

void TTaimer::SetInterval(int ms)
{
    if (ms == m_intervall)
        return;
    m_intervall = ms;
    kaivitaUuesti();
}

void TTaimer::kaivitaUuesti()
{
    m_taimer.stop();
    // A QTimer with interval 0 would fire on every pass of the event loop.
    if (m_enabled && m_intervall > 0)
        m_taimer.start(m_intervall);
}

}  // namespace tamme::board
