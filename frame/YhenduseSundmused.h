#pragma once
// What happens around every connect and every command of the data module's
// connection: the credentials handed to the driver, the transaction interface
// published while connected, the currency text, the session row reloaded after
// each connect, the busy cursor while a command runs, and the reconnect after
// the link to the server was lost.

#include "db/Database.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <atomic>
#include <memory>

class QObject;
class QTimer;

namespace tamme {

class TdmAbaas;

// The currency text used when amounts are formatted as money.
QString Rahayhik();
void SeaRahayhik(const QString& tekst);

// "kr" before 1 January 2011 whatever the setting says; afterwards "kr" only
// when the program's kroon setting equals 1, otherwise "€".
QString LeiaRahayhik(const QDateTime& serveriAeg, const QVariant& kroonivotmeVaartus);

// Whether a failed command's error list tells that the link to the server is
// gone: the provider texts of a broken link from a SQL Server source, or the
// connection SQLSTATEs 08S01, 08003 and 08007 from any driver.
bool OnYhendusKadunud(const QList<db::DbError>& vead);

class YhenduseSundmused {
public:
    explicit YhenduseSundmused(TdmAbaas& dm);
    ~YhenduseSundmused();
    YhenduseSundmused(const YhenduseSundmused&) = delete;
    YhenduseSundmused& operator=(const YhenduseSundmused&) = delete;

    void dbRaAndmWillConnect(db::ConnectRequest& request);
    void dbRaAndmAfterConnect();
    void dbRaAndmBeforeDisconnect();
    void dbRaAndmWillExecute();
    void dbRaAndmExecuteComplete();
    void tiSetDefaultCursorTimer();

    int LeiaRaviasutusIdIsikust(int IsikId);

    // A lost link was seen and the connection has not been reopened yet.
    bool TaasyhendusOotel() const { return m_taasyhendusOotel; }
    // The text of the error by which the lost link was first seen, until the
    // connection is open again; empty otherwise. Later commands fail only
    // because of it ("the object is closed"), so this is the cause to tell.
    const QString& YhenduseKaotuseViga() const { return m_kaotuseViga; }
    // Closes and reopens the connection when a reopen is pending. Exceptions
    // of the reopen reach the caller; the connection then stays closed until
    // the next attempt.
    void TaasyhendaKuiOotel();
    bool KursoriTaimerKaib() const;

    // How long a failed reopen waits before it is tried again.
    static constexpr int kKordusIntervallMs = 5000;
    static constexpr int kKursoriIntervallMs = 100;

private:
    void taasyhendaSundmuseTsuklist();
    void seaLiivakell();

    TdmAbaas& m_dm;
    std::unique_ptr<QObject> m_kontekst;  // queued calls and timers live on the user-interface thread
    QTimer* tiSetDefaultCursor = nullptr;  // owned by m_kontekst
    QTimer* m_korduseTaimer = nullptr;     // owned by m_kontekst
    db::Query quGetDate;
    db::Query quYksusIsikust;
    std::atomic<int> m_kaimasOlevaidKaske{0};
    std::atomic<bool> m_taasyhendusOotel{false};
    std::atomic<bool> m_taasyhendamisel{false};
    bool m_korduseViganeTeatatud = false;
    QString m_kaotuseViga;
};

// The statements sent from here, as they are sent.
namespace sql {
extern const QString kYksusIsikust;
}  // namespace sql

}  // namespace tamme
