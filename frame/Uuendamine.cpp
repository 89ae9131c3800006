#include "frame/Uuendamine.h"

#include "frame/Abaas.h"
#include "frame/LoginCipher.h"
#include "frame/Taustatood.h"
#include "frame/ToolisteVaade.h"
#include "frame/common/Pildid.h"
#include "frame/common/Vead.h"
#include "frame/common/Versioon.h"
#include "frame/common/Yldine.h"
#include "frame/log/TLogger.h"
#include "frame/threads/UiThread.h"
#include "platform/Dialogs.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QSplashScreen>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace tamme {

const QString sql::kDialoogId =
    QStringLiteral("SELECT DialoogId, Kuupaev, Versioon FROM DIALOOG WHERE Nimi = :Nimi");

const QString sql::kDialoogSeos = QStringLiteral(
    "SELECT \r\n"
    "D.DialoogId,\r\n"
    "CASE WHEN CHARINDEX('.',D.Nimi) > 0 THEN\r\n"
    "SUBSTRING(D.Nimi,0,CHARINDEX('.',D.Nimi))\r\n"
    "ELSE\r\n"
    "D.Nimi\r\n"
    "END AS Nimi,\r\n"
    "CASE WHEN CHARINDEX('.',D.Nimi) > 0 THEN\r\n"
    "SUBSTRING(D.Nimi,CHARINDEX('.',D.Nimi),LEN(D.Nimi))\r\n"
    "ELSE\r\n"
    "''\r\n"
    "END AS Laiend\r\n"
    "FROM DIALOOGSEOS DS\r\n"
    "JOIN DIALOOG D ON D.DialoogId=DS.DialoogId\r\n"
    "WHERE\r\n"
    "DS.VRegi IS NULL\r\n"
    "AND DS.VanemDialoogId = :DialoogID");

const QString sql::kPildiRida =
    QStringLiteral("SELECT Nimi, DATALENGTH(programm) AS pikkus FROM DIALOOG WHERE DialoogId = :DialoogID");

namespace {

// Logon failures that repeat while the network or the domain is down; they
// are counted instead of filling the log.
const QString kLogonEbaonnestus = QStringLiteral("SQL Server Network Interfaces: The logon attempt failed");
const QString kDomeenKattesaamatu = QStringLiteral(
    "The system cannot contact a domain controller to service the authentication request. Please try again later");

constexpr int kTeavitusteVahe = 10;
constexpr auto kSplashiAeg = std::chrono::milliseconds(1000);

QString exeNimi(const QString& nimi) { return nimi + platform::executableSuffix(); }

// Drivers put "[vendor][driver]" in front of the server's text.
QString ilmaAllikaEesliideteta(const QString& teade)
{
    static const QRegularExpression eesliited(QStringLiteral("^(\\[[^\\]]*\\])+"));
    return QString(teade).remove(eesliited);
}

bool kasRakendusLopetab()
{
    return LopetamineSoovitud || QCoreApplication::closingDown();
}

// The process's logger, which the version check reaches from the debug worker too.
void logi(log::TLogLevel tase, const QString& teade)
{
    if (const log::ILogiPtr logija = PohiLogija)
        logija->Logi(teade, QString(), std::nullopt, tase);
}

// The system's move without replacing an existing target; 0 or the error number.
int liigutaAsendamata(const QString& vana, const QString& uus)
{
    const QByteArray allikas = QFile::encodeName(vana);
    const QByteArray siht = QFile::encodeName(uus);
    if (::renameat2(AT_FDCWD, allikas.constData(), AT_FDCWD, siht.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the no-replace rename: a new link never replaces.
    if (::link(allikas.constData(), siht.constData()) != 0)
        return errno;
    ::unlink(allikas.constData());
    return 0;
}

QString kaustas(const QString& nimi) { return QDir(ProgrammiKaust).filePath(nimi); }

std::optional<QString> leiaKaustast(const QString& nimi)
{
    return platform::findFileIgnoringCase(ProgrammiKaust, nimi);
}

// A program that was moved aside is better than none when its image was not written.
void taastaKuiPuudub(const QString& fail, const QString& vana)
{
    if (!leiaKaustast(fail) && QFile::exists(kaustas(vana)))
        liigutaAsendamata(kaustas(vana), kaustas(fail));
}

}  // namespace

void Uuendamine::NaitaSplashi(const QString& tekst)
{
    auto* rakendus = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!rakendus || QThread::currentThread() != rakendus->thread())
        return;
    QPixmap pilt(480, 96);
    pilt.fill(Qt::white);
    {
        QPainter maalija(&pilt);
        const QIcon ikoon = QApplication::windowIcon();
        if (!ikoon.isNull())
            maalija.drawPixmap(16, 16, ikoon.pixmap(64, 64));
        maalija.drawText(QRect(96, 0, 368, 96), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, tekst);
    }
    QSplashScreen splash(pilt);
    splash.show();
    splash.repaint();
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(kSplashiAeg);
    splash.close();
}

Uuendamine::Uuendamine(TdmAbaas& dm) : m_dm(dm), m_splash(NaitaSplashi) {}

// ------------------------------------------------------------ version check

bool Uuendamine::KasBaasisLeidubUuemVersioon(const QString& ProgrammiNimi)
{
    return kasUuemVersioon(ProgrammiNimi, m_dm.ConnectionString());
}

bool Uuendamine::kasUuemVersioon(const QString& programmiNimi, const QString& yhendusstring)
{
    const std::lock_guard lukk(m_versioonikontroll);
    if (kasRakendusLopetab() || Katkestatud)
        return false;
    try {
        return kontrolliVersiooni(programmiNimi, yhendusstring);
    } catch (const std::exception& e) {
        logiKontrolliViga(exceptionMessage(e));
    } catch (...) {
        logiKontrolliViga(QStringLiteral("tundmatu viga"));
    }
    return false;
}

bool Uuendamine::kontrolliVersiooni(const QString& programmiNimi, const QString& yhendusstring)
{
    // A connection of its own: the debug worker calls this too, and the main
    // connection belongs to the user-interface thread.
    db::Connection yhendus;
    yhendus.setConnectionString(yhendusstring);
    yhendus.open();
    db::Query quDialoogId(&yhendus);
    quDialoogId.setSql(sql::kDialoogId);
    quDialoogId.params().setValue(QStringLiteral("Nimi"), programmiNimi);
    quDialoogId.open();
    const bool onRida = !quDialoogId.isEmpty();

    const quint32 baasiAeg = onRida ? PakiDosAeg(quDialoogId.value(QStringLiteral("Kuupaev")).toDateTime()) : 0;
    const quint32 kohalikAeg = FailiDosAeg(ProgrammiKaust, programmiNimi);
    if (!KasVersioonigaFail(ProgrammiKaust, programmiNimi))
        return KasDosAegVarasem(kohalikAeg, baasiAeg);

    const QString kohalikVersioon = LeiaVersioon(ProgrammiKaust, programmiNimi);
    const QString baasiVersioon =
        onRida ? quDialoogId.value(QStringLiteral("Versioon")).toString() : VaikimisiVersioon;
    return KasVersioonVanem(kohalikVersioon, baasiVersioon);
}

void Uuendamine::logiKontrolliViga(const QString& teade)
{
    const QString tekst = ilmaAllikaEesliideteta(teade);
    if (tekst != kLogonEbaonnestus && tekst != kDomeenKattesaamatu) {
        logi(log::TLogLevel::llERROR,
             QStringLiteral("TdmAbaas: KasBaasisLeidubUuemVersioon() ebaõnnestus. Täpsemalt: ") + teade);
        return;
    }
    const int kordi = ++FLoendur_LoginVead[tekst];
    if (kordi == 1 || kordi % 100 == 0)
        logi(log::TLogLevel::llWARN,
             QStringLiteral("KasBaasisLeidubUuemVersioon() ebaõnnestus teateid \"%1\" %2 tk").arg(tekst).arg(kordi));
}

// -------------------------------------------------------------- update step

bool Uuendamine::Uuenda()
{
    salvestaUleandmiseVaartused();
    if (m_dm.AraUuenda())
        return false;

    // The updater never refreshes or checks itself, so its start cannot loop
    // into another update.
    const bool onUuendaja = exeNimi(ProgrammiSisemineNimi).compare(exeNimi(QStringLiteral("updater")),
                                                                   Qt::CaseInsensitive) == 0;
    if (!onUuendaja) {
        varskendaProgrammi(QStringLiteral("updater"), kUuendajaId);
        if (KaivitajaRezhiim) {
            varskendaProgrammi(QStringLiteral("kaivita"), kKaivitajaId);
            kirjutaUusProgramm();
        }
        if (KasBaasisLeidubUuemVersioon(exeNimi(ProgrammiSisemineNimi)))
            margiUuendus();
        kontrolliSeotudFaile();
    }

    if (!UuendaValjumisel)
        return false;
    if (!VaikneRezhiim && m_splash)
        m_splash(QStringLiteral("Palun oodake, uuendan programmi ") + exeNimi(ProgrammiSisemineNimi));
    return true;
}

void Uuendamine::salvestaUleandmiseVaartused()
{
    // Without the cipher's key nothing is handed over rather than the login in the clear.
    const auto krypteeri = [](const QString& tekst) {
        try {
            return TDCPCrypt::KrypteeriSHA256(tekst);
        } catch (const std::exception& e) {
            logi(log::TLogLevel::llERROR,
                 QStringLiteral("Uuendaja sisselogimisandmete krüpteerimine ebaõnnestus: ") + exceptionMessage(e));
            return QString();
        }
    };
    m_andmed.Kasutaja = krypteeri(m_dm.AntudKasutajaNimi());
    m_andmed.Parool = krypteeri(m_dm.Parool);
    m_andmed.Krupteering = QStringLiteral("-CPT");
    m_andmed.SessiooniLopp = m_dm.taustatood().FSessiooniLopuAeg;
    m_andmed.Server = m_dm.ConnectionParams.Server;
    m_andmed.Andmebaas = m_dm.ConnectionParams.Database;
    m_andmed.Autentimine = AuthMethodTekstiks(m_dm.XteeAuthMethod());
    ProtsessiId = int(QCoreApplication::applicationPid());
}

void Uuendamine::varskendaProgrammi(const QString& nimi, int dialoogId)
{
    const QString fail = exeNimi(nimi);
    const QString vana = exeNimi(nimi + QStringLiteral("_vana"));
    try {
        if (!KasBaasisLeidubUuemVersioon(fail) || !kasPiltKirjutatav(dialoogId, fail))
            return;
        if (const auto vanem = leiaKaustast(vana))
            QFile::remove(*vanem);
        if (const auto praegune = leiaKaustast(fail))
            NimetaYmber(*praegune, kaustas(vana), false);
        bool kirjutatud = false;
        try {
            kirjutatud = m_dm.programmiPildid().TombaDialoogServerist(dialoogId, nimi, platform::executableSuffix(),
                                                                      true, ProgrammiKaust);
        } catch (...) {
            taastaKuiPuudub(fail, vana);
            throw;
        }
        if (!kirjutatud)
            taastaKuiPuudub(fail, vana);
    } catch (const std::exception& e) {
        logi(log::TLogLevel::llERROR,
             QStringLiteral("Faili %1 uuendamine ebaõnnestus: %2").arg(fail, exceptionMessage(e)));
    }
}

void Uuendamine::kirjutaUusProgramm()
{
    const QString nimi = ProgrammiSisemineNimi + QStringLiteral("_uus");
    try {
        if (const auto olemas = leiaKaustast(exeNimi(nimi)))
            QFile::remove(*olemas);
        if (kasPiltKirjutatav(kUusProgrammId, std::nullopt))
            m_dm.programmiPildid().TombaDialoogServerist(kUusProgrammId, nimi, platform::executableSuffix(), true,
                                                         ProgrammiKaust);
    } catch (const std::exception& e) {
        logi(log::TLogLevel::llERROR,
             QStringLiteral("Faili %1 kirjutamine ebaõnnestus: %2").arg(exeNimi(nimi), exceptionMessage(e)));
    }
}

// A missing or empty row is only logged here: through the image download it
// would abort the program and close the main connection for the whole run.
bool Uuendamine::kasPiltKirjutatav(int dialoogId, const std::optional<QString>& oodatudNimi)
{
    db::Query rida(&m_dm.dbRaAndm);
    rida.setSql(sql::kPildiRida);
    rida.params().setValue(QStringLiteral("DialoogID"), dialoogId);
    rida.open();
    QString viga;
    if (rida.isEmpty()) {
        viga = QStringLiteral("Ei leitud programmi id-ga %1").arg(dialoogId);
    } else if (rida.value(QStringLiteral("pikkus")).toLongLong() <= 0) {
        viga = QStringLiteral("Programmi DialoogID-ga%1 suurus oli tabelis DIALOOG 0 baiti").arg(dialoogId);
    } else if (const QString nimi = rida.value(QStringLiteral("Nimi")).toString();
               oodatudNimi && nimi.compare(*oodatudNimi, Qt::CaseInsensitive) != 0) {
        // A row of another name (a program of another platform, say) is not
        // written under this name.
        viga = QStringLiteral("Programmi DialoogID-ga %1 nimi \"%2\" ei vasta failile \"%3\"")
                   .arg(dialoogId)
                   .arg(nimi, *oodatudNimi);
    }
    if (viga.isEmpty())
        return true;
    logi(log::TLogLevel::llERROR, viga);
    return false;
}

void Uuendamine::kontrolliSeotudFaile()
{
    db::Query quDialoogSeos(&m_dm.dbRaAndm);
    quDialoogSeos.setSql(sql::kDialoogSeos);
    quDialoogSeos.params().byName(QStringLiteral("DialoogID")).type = db::FieldType::Integer;
    quDialoogSeos.params().setValue(QStringLiteral("DialoogID"), m_dm.DialoogId());
    quDialoogSeos.open();
    for (quDialoogSeos.first(); !quDialoogSeos.eof(); quDialoogSeos.next()) {
        const QString fail = quDialoogSeos.value(QStringLiteral("Nimi")).toString()
            + quDialoogSeos.value(QStringLiteral("Laiend")).toString();
        if (KasBaasisLeidubUuemVersioon(fail))
            margiUuendus();
    }
}

void Uuendamine::margiUuendus()
{
    UuendaValjumisel = true;
    threads::synchronize([this] { m_dm.Programm.UusVersioonTeatatud = true; });
}

// -------------------------------------------------------------------- rename

void Uuendamine::NimetaYmber(const QString& VanaNimi, const QString& UusNimi, bool HideMessages)
{
    const int kood = liigutaAsendamata(VanaNimi, UusNimi);
    if (kood == 0)
        return;
    const QString tekst = QStringLiteral("Viga faili ") + VanaNimi + QStringLiteral(" ümber nimetamisel failiks ")
        + UusNimi + QStringLiteral("\r\nVea kood on ") + QString::number(kood);
    if (VaikneRezhiim) {
        logi(log::TLogLevel::llERROR, tekst);
        Katkestatud = true;
        return;
    }
    if (kood == EEXIST && QFile::remove(UusNimi)) {
        NimetaYmber(VanaNimi, UusNimi, true);
        return;
    }
    if (HideMessages)
        return;
    platform::showMessage(platform::DialogKind::Error, tekst);
    platform::showMessage(platform::DialogKind::Error,
                          QString::fromLocal8Bit(std::system_category().message(kood).c_str()),
                          QStringLiteral("GetLastError"));
}

// ------------------------------------------------------- new-version notice

void Uuendamine::TriggerUusVersioonEvent()
{
    teataUuestVersioonist(m_dm.OnUusVersioonEvent, m_dm.ConnectionString());
}

void Uuendamine::TriggerUusVersioonEvent(const ToolisteVaade& vaade)
{
    teataUuestVersioonist(vaade.uusVersioonKasitleja, vaade.yhendusstring);
}

void Uuendamine::teataUuestVersioonist(const std::function<void()>& kasitleja, const QString& yhendusstring)
{
    if (!kasitleja)
        return;
    if (m_teavitusteLoendur > 1)
        ++m_teavitusteLoendur;
    const int loendur = m_teavitusteLoendur;
    if (loendur != 1 && loendur < kTeavitusteVahe)
        return;
    if (!kasUuemVersioon(exeNimi(ProgrammiSisemineNimi), yhendusstring))
        return;
    if (m_teavitusteLoendur < kTeavitusteVahe)
        ++m_teavitusteLoendur;
    margiUuendus();
    kasitleja();
}

bool Uuendamine::KasKuusik()
{
    return platform::applicationTitle().toUpper().contains(QStringLiteral("KUUSIK"));
}

// The data module's public names for this concern.
bool TdmAbaas::KasBaasisLeidubUuemVersioon(const QString& ProgrammiNimi)
{
    return m_uuendamine->KasBaasisLeidubUuemVersioon(ProgrammiNimi);
}
bool TdmAbaas::Uuenda() { return m_uuendamine->Uuenda(); }
void TdmAbaas::NimetaYmber(const QString& VanaNimi, const QString& UusNimi, bool HideMessages)
{
    m_uuendamine->NimetaYmber(VanaNimi, UusNimi, HideMessages);
}
void TdmAbaas::TriggerUusVersioonEvent() { m_uuendamine->TriggerUusVersioonEvent(); }
bool TdmAbaas::KasKuusik() const { return Uuendamine::KasKuusik(); }

std::optional<QByteArray> TdmAbaas::TombaDialoogServeristToMemoryStream(int DialoogID, bool HoiaMalus)
{
    return m_programmiPildid->TombaDialoogServeristToMemoryStream(DialoogID, HoiaMalus);
}
void TdmAbaas::TombaDialoogServerist(int DialoogID, const QString& Nimi, const QString& Laiend)
{
    m_programmiPildid->TombaDialoogServerist(DialoogID, Nimi, Laiend);
}

}  // namespace tamme
