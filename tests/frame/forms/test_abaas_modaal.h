#pragma once
// Acts on modal windows as they open, the way a user would: each action is
// given the next new modal widget and runs from the event loop of its exec(),
// so an action may itself open a modal window.

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>

namespace tamme::test {

class ModaalneJuht {
public:
    using Tegevus = std::function<void(QWidget*)>;

    ModaalneJuht()
    {
        QObject::connect(&m_taimer, &QTimer::timeout, [this] { vaata(); });
        m_taimer.start(5);
    }

    void lisa(Tegevus tegevus) { m_tegevused.push_back(std::move(tegevus)); }
    int kasitletud() const { return m_kasitletud; }
    const QStringList& klassid() const { return m_klassid; }

private:
    void vaata()
    {
        QWidget* const aken = QApplication::activeModalWidget();
        if (aken == nullptr || aken == m_viimane || m_tegevused.empty())
            return;
        m_viimane = aken;
        ++m_kasitletud;
        m_klassid << QString::fromLatin1(aken->metaObject()->className());
        Tegevus tegevus = std::move(m_tegevused.front());
        m_tegevused.pop_front();
        QPointer<QWidget> viide(aken);
        QTimer::singleShot(0, aken, [tegevus, viide] {
            if (viide)
                tegevus(viide);
        });
    }

    QTimer m_taimer;
    QPointer<QWidget> m_viimane;
    std::deque<Tegevus> m_tegevused;
    int m_kasitletud = 0;
    QStringList m_klassid;
};

// A key pressed in a widget, as the keyboard would deliver it.
inline void vajutaKlahvi(QWidget* vidin, int klahv, const QString& tekst = QString())
{
    QKeyEvent alla(QEvent::KeyPress, klahv, Qt::NoModifier, tekst);
    QApplication::sendEvent(vidin, &alla);
    QKeyEvent yles(QEvent::KeyRelease, klahv, Qt::NoModifier, tekst);
    QApplication::sendEvent(vidin, &yles);
}

inline void kirjuta(QWidget* vidin, const QString& tekst)
{
    for (const QChar c : tekst)
        vajutaKlahvi(vidin, 0, QString(c));
}

}  // namespace tamme::test
