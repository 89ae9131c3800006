#include "frame/log/ILogi.h"

namespace tamme::log {

QString LevelToString(TLogLevel level)
{
    switch (level) {
    case TLogLevel::llALL: return QStringLiteral("ALL");
    case TLogLevel::llDEBUG: return QStringLiteral("DEBUG");
    case TLogLevel::llINFO: return QStringLiteral("INFO");
    case TLogLevel::llWARN: return QStringLiteral("WARN");
    case TLogLevel::llERROR: return QStringLiteral("ERROR");
    case TLogLevel::llFATAL: return QStringLiteral("FATAL");
    case TLogLevel::llOFF: break;
    }
    return QString();
}

TLogLevel levelFromOrdinal(unsigned value)
{
    return value <= unsigned(TLogLevel::llOFF) ? TLogLevel(value) : TLogLevel::llOFF;
}

}  // namespace tamme::log
