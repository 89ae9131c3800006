#include "frame/log/TLogger.h"

#include "db/Database.h"
#include "frame/common/Yldine.h"
#include "frame/log/ProcessMessages.h"

#include <QDateTime>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace tamme {

const QString sql::kDebugRida = QStringLiteral(
    "INSERT DEBUG (DialoogID, SisestajaID, Teade, ToojaamID, Raport, Pilt, Level)\r\n"
    "VALUES (:DialoogID, :SisestajaID, :Teade, :ToojaamID, :Raport, :Pilt, :Level)");

}  // namespace tamme

namespace tamme::log {

namespace {

const QString kNimiMaaramata = QStringLiteral("PROGRAMMI_NIMI_MÄÄRAMATA");
const QString kLevelMessageName = QStringLiteral("WM_TERVIKON_LOGLEVEL_MESSAGE");
const QString kFileSuffix = QStringLiteral("_logi.txt");

// A log call must never fail, so the last resort for anything the logger
// cannot store is standard error.
void reportToStandardError(const QString& what)
{
    const QByteArray text = what.toUtf8();
    std::fprintf(stderr, "%s\n", text.constData());
}

QString currentDirectory()
{
    std::error_code error;
    const auto dir = std::filesystem::current_path(error);
    return error ? QString() : QString::fromStdString(dir.string());
}

// The file is UTF-8 (code page 65001), appended to, created when missing.
void appendLine(const QString& path, const QString& line)
{
    constexpr quint16 kUtf8CodePage = 65001;
    try {
        KirjutaFaili(path, line, false, kUtf8CodePage);
    } catch (const std::exception& e) {
        reportToStandardError(QStringLiteral("%1: %2\n%3").arg(path, QString::fromLocal8Bit(e.what()), line.trimmed()));
    }
}

void LisaDebugParameeter(db::Parameters& params, const QString& name, db::FieldType type, int size)
{
    db::Parameter& p = params.byName(name);
    p.type = type;
    p.size = size;
}

}  // namespace

TLogger::TLogger() : TLogger(QString()) {}

TLogger::TLogger(const QString& _SisemineNimi) : TLogger(_SisemineNimi, TLogLevel::llINFO) {}

TLogger::TLogger(const QString& _SisemineNimi, TLogLevel _Level)
{
    SetLevel(_Level);
    InitLogger(_SisemineNimi);
}

TLogger::~TLogger()
{
    FMsgHandlerHWND.reset();
    if (FquDebug)
        FquDebug->close();
    FquDebug.reset();
    if (FConnection)
        FConnection->close();
}

void TLogger::InitLogger(const QString& _SisemineNimi)
{
    FWindowsTeenuseNimi.clear();
    FSisemineNimi = _SisemineNimi.isEmpty() ? kNimiMaaramata : _SisemineNimi;
    FSisestajaID = -1;
    FToojaamID = -1;
    FProgrammiVersioon = QStringLiteral("0");
    FDialoogID = -1;
    FConnectionString.clear();
    m_clock = [] { return std::chrono::steady_clock::now(); };

    FConnection = std::make_unique<db::Connection>();
    FquDebug = std::make_unique<db::Query>(FConnection.get());
    FquDebug->setSql(sql::kDebugRida);
    db::Parameters& params = FquDebug->params();
    LisaDebugParameeter(params, QStringLiteral("DialoogID"), db::FieldType::Integer, 4);
    LisaDebugParameeter(params, QStringLiteral("SisestajaID"), db::FieldType::Integer, 4);
    LisaDebugParameeter(params, QStringLiteral("Teade"), db::FieldType::Memo, 0);
    LisaDebugParameeter(params, QStringLiteral("ToojaamID"), db::FieldType::Integer, 4);
    LisaDebugParameeter(params, QStringLiteral("Raport"), db::FieldType::Memo, 0);
    LisaDebugParameeter(params, QStringLiteral("Pilt"), db::FieldType::Blob, 0);
    LisaDebugParameeter(params, QStringLiteral("Level"), db::FieldType::SmallInt, 2);

    const QString className = QStringLiteral("TLogger");
    Debug(TLogi::tlKettale,
          QStringLiteral(">------------------------------ TLogger.Create ------------------------------------<"));
    LoggerProcessId = quint32(::getpid());
    FMsgHandlerHWND = std::make_unique<MessageWindow>(
        [this](quint32 message, quintptr wParam, qintptr lParam) { return WndMethod(message, wParam, lParam); });
    Debug(TLogi::tlKettale, className + QStringLiteral(": FMsgHandlerHWND := AllocateHWnd(WndMethod) = ")
                                + QString::number(FMsgHandlerHWND->handle()));
    FWM_TERVIKON_LOGLEVEL_MESSAGE = registerProcessMessage(kLevelMessageName);
    if (FWM_TERVIKON_LOGLEVEL_MESSAGE == 0)
        Error(TLogi::tlKettale,
              QStringLiteral("RegisterWindowMessage(WM_TERVIKON_LOGLEVEL_MESSAGE) ebaõnnestus. Täpsemalt: ")
                  + QString::fromLocal8Bit(std::strerror(errno)));
    Debug(TLogi::tlKettale, className + QStringLiteral(": RegisterWindowMessage(WM_TERVIKON_LOGLEVEL_MESSAGE) = ")
                                + QString::number(FWM_TERVIKON_LOGLEVEL_MESSAGE));
}

void TLogger::SetLevel(TLogLevel level)
{
    FLevel = levelFromOrdinal(unsigned(level));
}

TLogLevel TLogger::GetLevel() const
{
    return FLevel;
}

bool TLogger::passesLevelFilter(TLogLevel level) const
{
    const TLogLevel current = FLevel;
    return current != TLogLevel::llOFF && level >= current;
}

qint32 TLogger::instanceNumber() const
{
    const auto address = quintptr(this);
    return qint32(quint32(address ^ (address >> 4)));
}

QString TLogger::prefixedText(const QString& Teade) const
{
    QString text = QLatin1Char('(') + FProgrammiVersioon + QStringLiteral(")\t");
    if (!FWindowsTeenuseNimi.isEmpty())
        text += FWindowsTeenuseNimi + QLatin1Char('\t');
    if (FLevel == TLogLevel::llDEBUG)
        text += QLatin1Char('(') + QString::number(instanceNumber()) + QStringLiteral(")\t");
    return text + Teade;
}

void TLogger::Logi(TLogi LogiKuhu, const QString& Teade, const QString& Raport, const Pilt& pilt,
                   TLogLevel level) noexcept
{
    try {
        const std::lock_guard lock(FLogi);
        if (!passesLevelFilter(level))
            return;
        const QString text = prefixedText(Teade);
        if (LogiKuhu == TLogi::tlKettale)
            KirjutaLogiFaili(level, text);
        else
            writeToDatabase(LogiKuhu, text, Raport, pilt, level);
    } catch (const std::exception& e) {
        reportToStandardError(QString::fromUtf8(e.what()) + QLatin1Char('\n') + Teade);
    } catch (...) {
        reportToStandardError(Teade);
    }
}

void TLogger::writeToDatabase(TLogi LogiKuhu, const QString& text, const QString& Raport,
                              const Pilt& pilt, TLogLevel level)
{
    QString failure;
    try {
        bindParameters(text, Raport, pilt, level);
        if (!FConnection->connected())
            Reconnect();
        if (FConnection->connected()) {
            FquDebug->execSql();
            if (LogiKuhu == TLogi::tlBaasiJaKettale)
                KirjutaLogiFaili(level, text);
        } else {
            KirjutaLogiFaili(level, text);
        }
        return;
    } catch (const db::DbException& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    KirjutaLogiFaili(level, text);
    KirjutaLogiFaili(level, QStringLiteral("Täpsem veateade: ") + failure);
    Reconnect();
}

void TLogger::bindParameters(const QString& text, const QString& Raport, const Pilt& pilt,
                             TLogLevel level)
{
    db::Parameters& params = FquDebug->params();
    params.setValue(QStringLiteral("SisestajaID"), FSisestajaID);
    params.setValue(QStringLiteral("DialoogID"), FDialoogID);
    params.setValue(QStringLiteral("ToojaamID"), FToojaamID);
    params.setValue(QStringLiteral("Level"), int(level));
    params.setValue(QStringLiteral("Teade"), text);
    params.setValue(QStringLiteral("Raport"),
                    Raport.isEmpty() ? QVariant() : QVariant(Raport));
    params.setValue(QStringLiteral("Pilt"),
                    pilt ? QVariant(*pilt) : QVariant());
}

void TLogger::KirjutaLogiFaili(TLogLevel level, const QString& text) const
{
    const QString dir = currentDirectory();
    if (dir.isEmpty())
        return;
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss.zzz"))
                         + QLatin1Char('\t') + FSisemineNimi + QLatin1Char('\t') + QString::number(FDialoogID)
                         + QLatin1Char('\t') + LevelToString(level) + QLatin1Char('\t') + text
                         + QStringLiteral("\r\n");
    appendLine(dir + QLatin1Char('/') + FSisemineNimi + kFileSuffix, line);
}

bool TLogger::reconnectThrottled() const
{
    return m_lastFailedReconnect && m_clock() - *m_lastFailedReconnect < kReconnectInterval;
}

void TLogger::Reconnect()
{
    if (FConnectionString.isEmpty() || reconnectThrottled())
        return;
    try {
        if (FConnection->connected())
            FConnection->close();
        FConnection->setConnectionString(FConnectionString);
        FConnection->open();
        m_lastFailedReconnect.reset();
    } catch (...) {
        // The caller finds the connection closed and writes to the file.
        m_lastFailedReconnect = m_clock();
    }
}

qintptr TLogger::WndMethod(quint32 message, quintptr wParam, qintptr lParam)
{
    if (message == FWM_TERVIKON_LOGLEVEL_MESSAGE && FWM_TERVIKON_LOGLEVEL_MESSAGE != 0) {
        if (wParam == LoggerProcessId)
            SetLevel(levelFromOrdinal(unsigned(lParam) & 0xFFu));
        return 0;
    }
    return 0;
}

void TLogger::SetConnectionString(const QString& value)
{
    const std::lock_guard lock(FLogi);
    FConnectionString = value;
    m_lastFailedReconnect.reset();
    if (FConnection->connectionString() != value) {
        FConnection->close();
        FConnection->setConnectionString(value);
    }
}

void TLogger::noteFailedConnect()
{
    const std::lock_guard lock(FLogi);
    m_lastFailedReconnect = m_clock();
}

QString TLogger::ConnectionString() const
{
    const std::lock_guard lock(FLogi);
    return FConnectionString;
}

void TLogger::setClockForTesting(Clock clock)
{
    const std::lock_guard lock(FLogi);
    m_clock = std::move(clock);
}

QString TLogger::SisemineNimi() const { return lockedCopy(FSisemineNimi); }
void TLogger::setSisemineNimi(const QString& value) { lockedAssign(FSisemineNimi, value); }
int TLogger::SisestajaID() const { return lockedCopy(FSisestajaID); }
void TLogger::setSisestajaID(int value) { lockedAssign(FSisestajaID, value); }
int TLogger::ToojaamID() const { return lockedCopy(FToojaamID); }
void TLogger::setToojaamID(int value) { lockedAssign(FToojaamID, value); }
int TLogger::DialoogID() const { return lockedCopy(FDialoogID); }
void TLogger::setDialoogID(int value) { lockedAssign(FDialoogID, value); }
QString TLogger::ProgrammiVersioon() const { return lockedCopy(FProgrammiVersioon); }
void TLogger::setProgrammiVersioon(const QString& value) { lockedAssign(FProgrammiVersioon, value); }
QString TLogger::WindowsTeenuseNimi() const { return lockedCopy(FWindowsTeenuseNimi); }
void TLogger::setWindowsTeenuseNimi(const QString& value) { lockedAssign(FWindowsTeenuseNimi, value); }

}  // namespace tamme::log
