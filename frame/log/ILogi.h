#pragma once
// The program's logging interface. All code but the data module talks to the
// logger only through ILogi; the one logger of the process is shared through
// ILogiPtr. A log call never throws.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace tamme::log {

// Ordinals are stored in DEBUG.Level and arrive in the level-change message.
enum class TLogLevel : std::uint8_t {
    llALL = 0,
    llDEBUG = 1,
    llINFO = 2,
    llWARN = 3,
    llERROR = 4,
    llFATAL = 5,
    llOFF = 6,
};

// Where an entry goes.
enum class TLogi : std::uint8_t {
    tlBaasi = 0,           // the database; the file only when the database does not take it
    tlKettale = 1,         // the file only
    tlBaasiJaKettale = 2,  // the database and always the file
};

// An optional picture: nothing is "no picture" (DEBUG.Pilt stays Null), an
// empty byte string is an empty picture.
using Pilt = std::optional<QByteArray>;

class ILogi {
public:
    virtual ~ILogi() = default;

    // A value outside llALL..llOFF turns logging off.
    virtual void SetLevel(TLogLevel level) = 0;
    virtual TLogLevel GetLevel() const = 0;

    // The central write: every other entry form ends here.
    virtual void Logi(TLogi LogiKuhu, const QString& Teade, const QString& Raport,
                      const Pilt& pilt, TLogLevel level) = 0;

    void Logi(const QString& Teade, const QString& Raport, const Pilt& pilt, TLogLevel level)
    {
        Logi(TLogi::tlBaasi, Teade, Raport, pilt, level);
    }

    void Debug(const QString& Teade, const QString& Raport = {}, const Pilt& pilt = {})
    {
        Logi(TLogi::tlBaasi, Teade, Raport, pilt, TLogLevel::llDEBUG);
    }
    void Debug(TLogi LogiKuhu, const QString& Teade, const QString& Raport = {}, const Pilt& pilt = {})
    {
        Logi(LogiKuhu, Teade, Raport, pilt, TLogLevel::llDEBUG);
    }
    void Info(const QString& Teade, const QString& Raport = {}, const Pilt& pilt = {})
    {
        Logi(TLogi::tlBaasi, Teade, Raport, pilt, TLogLevel::llINFO);
    }
    void Info(TLogi LogiKuhu, const QString& Teade, const QString& Raport = {}, const Pilt& pilt = {})
    {
        Logi(LogiKuhu, Teade, Raport, pilt, TLogLevel::llINFO);
    }
    void Warn(const QString& Teade, const QString& Raport = {}, const Pilt& pilt = {})
    {
        Logi(TLogi::tlBaasi, Teade, Raport, pilt, TLogLevel::llWARN);
    }
    void Warn(TLogi LogiKuhu, const QString& Teade, const QString& Raport = {}, const Pilt& pilt = {})
    {
        Logi(LogiKuhu, Teade, Raport, pilt, TLogLevel::llWARN);
    }
    void Error(const QString& Teade, const QString& Raport = {}, const Pilt& pilt = {})
    {
        Logi(TLogi::tlBaasi, Teade, Raport, pilt, TLogLevel::llERROR);
    }
    void Error(TLogi LogiKuhu, const QString& Teade, const QString& Raport = {}, const Pilt& pilt = {})
    {
        Logi(LogiKuhu, Teade, Raport, pilt, TLogLevel::llERROR);
    }
    void Fatal(const QString& Teade, const QString& Raport = {}, const Pilt& pilt = {})
    {
        Logi(TLogi::tlBaasi, Teade, Raport, pilt, TLogLevel::llFATAL);
    }
    void Fatal(TLogi LogiKuhu, const QString& Teade, const QString& Raport = {}, const Pilt& pilt = {})
    {
        Logi(LogiKuhu, Teade, Raport, pilt, TLogLevel::llFATAL);
    }
};

using ILogiPtr = std::shared_ptr<ILogi>;

// The level's name as the log file writes it; empty for llOFF and anything else.
QString LevelToString(TLogLevel level);

// The level for a raw ordinal (as carried by the level-change message):
// 0..6 as they are, anything else llOFF.
TLogLevel levelFromOrdinal(unsigned value);

}  // namespace tamme::log
