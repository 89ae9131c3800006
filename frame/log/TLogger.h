#pragma once
// The process's logger: entries go to the database table DEBUG through the
// logger's own connection, and to "<name>_logi.txt" in the current directory
// when asked for or when the database does not take them.

#include "frame/log/ILogi.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tamme::db {
class Connection;
class Query;
}

namespace tamme::log {

class MessageWindow;

class TLogger final : public ILogi {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // While the database is down a reconnect is tried at most this often, so
    // that a log call does not wait out a login time-out every time.
    static constexpr std::chrono::seconds kReconnectInterval{30};

    TLogger();
    explicit TLogger(const QString& _SisemineNimi);
    TLogger(const QString& _SisemineNimi, TLogLevel _Level);
    ~TLogger() override;
    TLogger(const TLogger&) = delete;
    TLogger& operator=(const TLogger&) = delete;

    void SetLevel(TLogLevel level) override;
    TLogLevel GetLevel() const override;

    using ILogi::Logi;
    void Logi(TLogi LogiKuhu, const QString& Teade, const QString& Raport, const Pilt& pilt,
              TLogLevel level) noexcept override;

    QString SisemineNimi() const;
    void setSisemineNimi(const QString& value);
    int SisestajaID() const;
    void setSisestajaID(int value);
    int ToojaamID() const;
    void setToojaamID(int value);
    int DialoogID() const;
    void setDialoogID(int value);
    QString ProgrammiVersioon() const;
    void setProgrammiVersioon(const QString& value);
    QString WindowsTeenuseNimi() const;
    void setWindowsTeenuseNimi(const QString& value);
    QString ConnectionString() const;
    void SetConnectionString(const QString& value);
    // The program's own connection, opened with the logger's string, just
    // failed: the logger does not try that string again before its reconnect
    // interval has passed, so that logging the failure does not wait out a
    // second login time-out.
    void noteFailedConnect();
    TLogLevel Level() const { return GetLevel(); }
    void setLevel(TLogLevel level) { SetLevel(level); }
    // The id of the process-local level-change message.
    quint32 LogLevelChange() const { return FWM_TERVIKON_LOGLEVEL_MESSAGE; }

    // The message handler of the logger's receiver; the level-change message
    // carries the sender's process id and the level ordinal in its low byte.
    qintptr WndMethod(quint32 message, quintptr wParam, qintptr lParam);

    // The number shown in every text at level llDEBUG.
    qint32 instanceNumber() const;

    // Tests move time forward without waiting.
    void setClockForTesting(Clock clock);

private:
    void InitLogger(const QString& _SisemineNimi);
    QString prefixedText(const QString& Teade) const;
    bool passesLevelFilter(TLogLevel level) const;
    void writeToDatabase(TLogi LogiKuhu, const QString& text, const QString& Raport,
                         const Pilt& pilt, TLogLevel level);
    void bindParameters(const QString& text, const QString& Raport, const Pilt& pilt,
                        TLogLevel level);
    void KirjutaLogiFaili(TLogLevel level, const QString& text) const;
    void Reconnect();
    bool reconnectThrottled() const;

    // Fields are shared with the threads that log; they change only under the lock.
    template <class T> T lockedCopy(const T& field) const
    {
        const std::lock_guard lock(FLogi);
        return field;
    }
    template <class T> void lockedAssign(T& field, const T& value)
    {
        const std::lock_guard lock(FLogi);
        field = value;
    }

    std::unique_ptr<MessageWindow> FMsgHandlerHWND;
    quint32 LoggerProcessId = 0;
    std::atomic<TLogLevel> FLevel{TLogLevel::llINFO};
    // Re-entrant so that a log call made while a write is under way on the
    // same thread (from the database layer, say) cannot deadlock.
    mutable std::recursive_mutex FLogi;
    quint32 FWM_TERVIKON_LOGLEVEL_MESSAGE = 0;
    std::unique_ptr<db::Connection> FConnection;
    std::unique_ptr<db::Query> FquDebug;
    int FDialoogID = -1;
    QString FSisemineNimi;
    int FSisestajaID = -1;
    int FToojaamID = -1;
    QString FProgrammiVersioon;
    QString FConnectionString;
    QString FWindowsTeenuseNimi;

    Clock m_clock;
    std::optional<std::chrono::steady_clock::time_point> m_lastFailedReconnect;
};

}  // namespace tamme::log

namespace tamme::sql {
// The statement that writes one log row, as it is sent.
extern const QString kDebugRida;
}  // namespace tamme::sql
