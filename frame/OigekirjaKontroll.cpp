#include "frame/OigekirjaKontroll.h"

#include "frame/Abaas.h"
#include "frame/AbaasGlobals.h"
#include "frame/AlgParameetrid.h"
#include "frame/OigekirjaDialoog.h"
#include "frame/common/Vead.h"
#include "platform/Platform.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextEdit>
#include <QtConcurrent/QtConcurrentRun>

#include <hunspell.hxx>

#include <map>

namespace tamme {

namespace {

constexpr int kOigekirjaLubatudKood = 90298;
const char* const kOigekirjaOmadus = "tamme_oigekiri";

// ISO-8859-15 differs from Latin-1 in eight places, two of them Estonian letters (š, ž).
struct Latin9Erand {
    char16_t unicode;
    unsigned char bait;
};
constexpr Latin9Erand kLatin9Erandid[] = {{0x20AC, 0xA4}, {0x0160, 0xA6}, {0x0161, 0xA8}, {0x017D, 0xB4},
                                          {0x017E, 0xB8}, {0x0152, 0xBC}, {0x0153, 0xBD}, {0x0178, 0xBE}};

std::optional<unsigned char> latin9Baidiks(char16_t c)
{
    for (const Latin9Erand& e : kLatin9Erandid) {
        if (e.unicode == c)
            return e.bait;
        if (e.bait == c)
            return std::nullopt;  // that Latin-1 character has no place in ISO-8859-15
    }
    if (c < 0x100)
        return static_cast<unsigned char>(c);
    return std::nullopt;
}

char16_t latin9Unicodeks(unsigned char b)
{
    for (const Latin9Erand& e : kLatin9Erandid)
        if (e.bait == b)
            return e.unicode;
    return b;
}

const QRegularExpression& oigekirjaSonaMuster()
{
    static const QRegularExpression muster(QStringLiteral(
        "(?<![\\p{L}\\p{M}\\p{N}_])\\p{L}[\\p{L}\\p{M}]*(?:-\\p{L}[\\p{L}\\p{M}]*)*(?![\\p{L}\\p{M}\\p{N}_])"));
    return muster;
}

bool onSuureAlgustahega(const QString& sona)
{
    return sona.size() > 1 && sona.at(0).isUpper() && sona.mid(1) == sona.mid(1).toLower();
}

QString suureAlgustahega(const QString& sona)
{
    return sona.isEmpty() ? sona : sona.left(1).toUpper() + sona.mid(1);
}

// A word in lower case also stands for its capitalised and all-capitals forms.
bool oigekirjaLoendis(const QSet<QString>& loend, const QString& sona)
{
    if (loend.contains(sona))
        return true;
    const QString vaike = sona.toLower();
    return vaike != sona && (onSuureAlgustahega(sona) || sona == sona.toUpper()) && loend.contains(vaike);
}

// Right sides of the pairs for the word, in list order; a capitalised word also
// takes the pairs of its lower-case form, capitalised.
QStringList oigekirjaPaarid(const QList<TSonapaar>& paarid, const QString& sona)
{
    QStringList oiged;
    for (const TSonapaar& p : paarid)
        if (p.first == sona)
            oiged << p.second;
    if (onSuureAlgustahega(sona))
        for (const TSonapaar& p : paarid)
            if (p.first == sona.toLower())
                oiged << suureAlgustahega(p.second);
    oiged.removeDuplicates();
    return oiged;
}

bool onLubatud(TdmAbaas& dm, const QString& kaust)
{
    if (!VordubArvuga(dm.AlgParameeter(QStringLiteral("Õigekirja kontroll")), kOigekirjaLubatudKood))
        return false;
    return platform::findFileIgnoringCase(kaust, QStringLiteral("Spell.cfg")).has_value();
}

// The file's path in the folder, its letter case ignored; the name itself when it is not there yet.
QString oigekirjaFail(const QString& kaust, const QString& nimi)
{
    return platform::findFileIgnoringCase(kaust, nimi).value_or(QDir(kaust).filePath(nimi));
}

// The user's own file: the user name, which may not hold a separator, and the ending.
QString kasutajaOigekirjaFail(const TOigekirjaFailid& failid, const QString& lopp)
{
    return oigekirjaFail(failid.kaust, QString(failid.kasutaja).replace(QLatin1Char('/'), QLatin1Char('_')) + lopp);
}

// Runs `too` on the thread pool and hands its result to `valmis` on this
// thread, unless `kontekst` has gone by then. `too` must capture values only.
template <class T>
void oigekiriTaustal(QObject* kontekst, std::function<T()> too, std::function<void(const T&)> valmis)
{
    auto* valvur = new QFutureWatcher<T>(kontekst);
    QObject::connect(valvur, &QFutureWatcherBase::finished, valvur, [valvur, valmis = std::move(valmis)] {
        valmis(valvur->result());
        valvur->deleteLater();
    });
    valvur->setFuture(QtConcurrent::run(std::move(too)));
}

// Hunspell objects are large and slow to load, so each dictionary is loaded
// once for the process: one copy checks words on the user-interface thread,
// another makes suggestions (which take long) on the pool, so that checking
// never waits for a suggestion.
enum class SonastikuRoll { Kontroll, Soovitused };

std::shared_ptr<const TOigekirjaSonastik> oigekirjaSonastik(const QString& aff, const QString& dic, SonastikuRoll roll)
{
    // Never destroyed: at exit the pool may still be loading while statics go.
    static std::mutex& lukk = *new std::mutex;
    static auto& laaditud = *new std::map<std::tuple<QString, QString, SonastikuRoll>, std::shared_ptr<const TOigekirjaSonastik>>;
    const std::lock_guard l(lukk);
    auto& sonastik = laaditud[{aff, dic, roll}];
    if (!sonastik)
        sonastik = std::make_shared<TOigekirjaSonastik>(aff, dic);
    return sonastik;
}

struct SonastikuLaadimine {
    std::shared_ptr<const TOigekirjaSonastik> sonastik;
    QString viga;
};

QStringList yhendaSoovitused(QStringList soovitused, const QStringList& hunspelli, const QString& sona)
{
    soovitused << hunspelli;
    soovitused.removeDuplicates();
    soovitused.removeAll(sona);
    return soovitused.mid(0, TOigekirjaKontrollija::kSoovitusi);
}

bool onSonaPiir(const QKeyEvent& vajutus)
{
    const QString tekst = vajutus.text();
    if (tekst.size() != 1)
        return false;
    const QChar c = tekst.at(0);
    return c.isSpace() || (c.isPunct() && c != QLatin1Char('-') && c != QLatin1Char('_'));
}

std::optional<QTextCursor> sonaKursoril(const QTextCursor& kursor)
{
    const QTextBlock plokk = kursor.block();
    const int koht = kursor.positionInBlock();
    for (const TSonaKoht& s : LeiaSonad(plokk.text())) {
        if (koht >= s.algus && koht <= s.algus + s.pikkus) {
            QTextCursor sona(plokk);
            sona.setPosition(plokk.position() + s.algus);
            sona.setPosition(plokk.position() + s.algus + s.pikkus, QTextCursor::KeepAnchor);
            return sona;
        }
    }
    return std::nullopt;
}

// Lives on a registered editor: its context menu on misspelt words and its
// live correction.
class OigekirjaToimetiAbi final : public QObject {
public:
    OigekirjaToimetiAbi(const TTekstiToimeti& toimeti, std::shared_ptr<TOigekirjaKontrollija> kontrollija)
        : QObject(toimeti.vidin()), m_toimeti(toimeti), m_kontrollija(std::move(kontrollija))
    {
        toimeti.vidin()->installEventFilter(this);
        toimeti.vaade()->installEventFilter(this);
    }

    // Owned by the editor.
    QMenu* teeMenyy(const QPoint& kohtVaates);

protected:
    bool eventFilter(QObject* objekt, QEvent* syndmus) override;

private:
    void parandaLopetatudSona(const QKeyEvent& vajutus);
    void avaDialoog();

    TTekstiToimeti m_toimeti;
    std::shared_ptr<TOigekirjaKontrollija> m_kontrollija;
};

bool OigekirjaToimetiAbi::eventFilter(QObject* objekt, QEvent* syndmus)
{
    if (syndmus->type() == QEvent::KeyPress && objekt == m_toimeti.vidin()) {
        parandaLopetatudSona(*static_cast<QKeyEvent*>(syndmus));
        return false;
    }
    if (syndmus->type() != QEvent::ContextMenu)
        return false;
    // The mouse's menu arrives at the viewport, the keyboard's at the editor.
    const auto* menyySyndmus = static_cast<QContextMenuEvent*>(syndmus);
    const bool klaviatuurilt = menyySyndmus->reason() == QContextMenuEvent::Keyboard;
    if (objekt != (klaviatuurilt ? m_toimeti.vidin() : m_toimeti.vaade()))
        return false;
    const QPoint koht = klaviatuurilt ? m_toimeti.kursoriRuut().center() : menyySyndmus->pos();
    QMenu* menyy = teeMenyy(koht);
    if (!menyy)
        return false;
    menyy->setAttribute(Qt::WA_DeleteOnClose);
    menyy->popup(menyySyndmus->globalPos());
    return true;
}

QMenu* OigekirjaToimetiAbi::teeMenyy(const QPoint& kohtVaates)
{
    if (!m_kontrollija->Valmis())
        return nullptr;
    const std::optional<QTextCursor> sonaKursor = sonaKursoril(m_toimeti.kursorKohal(kohtVaates));
    if (!sonaKursor)
        return nullptr;
    const QString sona = sonaKursor->selectedText();
    if (m_kontrollija->OnOige(sona))
        return nullptr;

    QMenu* menyy = m_toimeti.standardMenyy(kohtVaates);
    QAction* tavaline = menyy->actions().value(0);
    const auto lisa = [menyy, tavaline](const QString& tekst) {
        auto* valik = new QAction(tekst, menyy);
        menyy->insertAction(tavaline, valik);
        return valik;
    };
    QAction* ootel = lisa(QStringLiteral("Soovitusi otsitakse…"));
    ootel->setEnabled(false);
    menyy->insertSeparator(tavaline);
    const auto kontrollija = m_kontrollija;
    QObject::connect(lisa(QStringLiteral("Lisa sõnastikku")), &QAction::triggered, menyy,
                     [kontrollija, sona] { kontrollija->LisaSonastikku(sona); });
    QObject::connect(lisa(QStringLiteral("Ignoreeri kõiki")), &QAction::triggered, menyy,
                     [kontrollija, sona] { kontrollija->IgnoreeriKoiki(sona); });
    QAction* dialoog = lisa(QStringLiteral("Õigekirja kontroll…"));
    // The dialog opens once the menu has gone, outside its event handling.
    QObject::connect(dialoog, &QAction::triggered, this,
                     [this] { QMetaObject::invokeMethod(this, [this] { avaDialoog(); }, Qt::QueuedConnection); });
    if (tavaline)
        menyy->insertSeparator(tavaline);

    const bool muudetav = !m_toimeti.ainultLugemiseks();
    dialoog->setEnabled(muudetav);
    m_kontrollija->Soovita(sona, menyy, [menyy, ootel, kontrollija, sona, sonaKursor = *sonaKursor, muudetav](const QStringList& soovitused) {
        for (const QString& soovitus : soovitused) {
            auto* valik = new QAction(soovitus, menyy);
            valik->setEnabled(muudetav);
            QObject::connect(valik, &QAction::triggered, menyy, [kontrollija, sona, soovitus, sonaKursor]() mutable {
                if (sonaKursor.selectedText() != sona)
                    return;  // the text has changed since
                sonaKursor.insertText(soovitus);
                kontrollija->JataValikMeelde(sona, soovitus);
            });
            menyy->insertAction(ootel, valik);
        }
        if (soovitused.isEmpty())
            ootel->setText(QStringLiteral("(soovitusi pole)"));
        else
            delete ootel;
    });
    return menyy;
}

void OigekirjaToimetiAbi::parandaLopetatudSona(const QKeyEvent& vajutus)
{
    if (!m_kontrollija->Seaded().ElavParandus || m_toimeti.ainultLugemiseks() || !onSonaPiir(vajutus))
        return;
    const QTextCursor kursor = m_toimeti.kursor();
    if (kursor.hasSelection())
        return;
    const QTextBlock plokk = kursor.block();
    const QString tekst = plokk.text();
    const int koht = kursor.positionInBlock();
    for (const TSonaKoht& s : LeiaSonad(tekst)) {
        if (s.algus + s.pikkus != koht)
            continue;  // only the word that ends where the boundary is typed
        if (const auto parandus = m_kontrollija->Parandus(tekst.mid(s.algus, s.pikkus))) {
            QTextCursor sona(plokk);
            sona.setPosition(plokk.position() + s.algus);
            sona.setPosition(plokk.position() + koht, QTextCursor::KeepAnchor);
            sona.insertText(*parandus);
        }
        return;
    }
}

void OigekirjaToimetiAbi::avaDialoog()
{
    TOigekirjaDialoog dialoog(m_toimeti, m_kontrollija, m_toimeti.vidin()->window());
    dialoog.exec();
}

}  // namespace

// --- the dictionary

TOigekirjaSonastik::TOigekirjaSonastik(const QString& affFail, const QString& dicFail)
{
    for (const QString& fail : {affFail, dicFail})
        if (!QFileInfo::exists(fail))
            throw Exception(QStringLiteral("Õigekirja sõnastikku ei leitud: ") + fail);
    m_hunspell = std::make_unique<Hunspell>(QFile::encodeName(affFail).constData(), QFile::encodeName(dicFail).constData());
    const QString kodeering = QString::fromLatin1(m_hunspell->get_dict_encoding().c_str()).toUpper().remove(QLatin1Char('-'));
    m_latin9 = kodeering == QLatin1String("ISO885915");
    if (!m_latin9 && kodeering != QLatin1String("UTF8"))
        throw Exception(QStringLiteral("Õigekirja sõnastiku %1 märgistik %2 ei ole toetatud (UTF-8 või ISO8859-15)")
                            .arg(affFail, QString::fromLatin1(m_hunspell->get_dict_encoding().c_str())));
}

TOigekirjaSonastik::~TOigekirjaSonastik() = default;

std::optional<std::string> TOigekirjaSonastik::kodeeri(const QString& sona) const
{
    if (!m_latin9) {
        const QByteArray utf8 = sona.toUtf8();
        return std::string(utf8.constData(), size_t(utf8.size()));
    }
    std::string baidid;
    baidid.reserve(size_t(sona.size()));
    for (const QChar c : sona) {
        const auto b = latin9Baidiks(c.unicode());
        if (!b)
            return std::nullopt;
        baidid.push_back(static_cast<char>(*b));
    }
    return baidid;
}

QString TOigekirjaSonastik::dekodeeri(const std::string& sona) const
{
    if (!m_latin9)
        return QString::fromUtf8(sona.data(), qsizetype(sona.size()));
    QString tekst;
    tekst.reserve(qsizetype(sona.size()));
    for (const char c : sona)
        tekst.append(QChar(latin9Unicodeks(static_cast<unsigned char>(c))));
    return tekst;
}

bool TOigekirjaSonastik::OnOige(const QString& sona) const
{
    // A letter the dictionary's character set lacks cannot be in any of its words.
    const auto baidid = kodeeri(sona);
    if (!baidid)
        return false;
    const std::lock_guard lukk(m_lukk);
    return m_hunspell->spell(*baidid);
}

QStringList TOigekirjaSonastik::Soovitused(const QString& sona) const
{
    const auto baidid = kodeeri(sona);
    if (!baidid)
        return {};
    std::vector<std::string> soovitused;
    {
        const std::lock_guard lukk(m_lukk);
        soovitused = m_hunspell->suggest(*baidid);
    }
    QStringList tulemus;
    for (const std::string& s : soovitused)
        tulemus << dekodeeri(s);
    return tulemus;
}

std::vector<TSonaKoht> LeiaSonad(const QString& tekst)
{
    std::vector<TSonaKoht> sonad;
    auto leitud = oigekirjaSonaMuster().globalMatch(tekst);
    while (leitud.hasNext()) {
        const QRegularExpressionMatch s = leitud.next();
        sonad.push_back({int(s.capturedStart()), int(s.capturedLength())});
    }
    return sonad;
}

// --- the editor

std::optional<TTekstiToimeti> TTekstiToimeti::Leia(QWidget* vidin)
{
    TTekstiToimeti toimeti;
    toimeti.m_tavaline = qobject_cast<QPlainTextEdit*>(vidin);
    toimeti.m_rikas = qobject_cast<QTextEdit*>(vidin);
    if (!toimeti.m_tavaline && !toimeti.m_rikas)
        return std::nullopt;
    return toimeti;
}

template <class F> auto TTekstiToimeti::kasuta(F f) const
{
    return m_tavaline ? f(m_tavaline.data()) : f(m_rikas.data());
}

QWidget* TTekstiToimeti::vidin() const
{
    return kasuta([](auto* t) -> QWidget* { return t; });
}

QWidget* TTekstiToimeti::vaade() const
{
    return kasuta([](auto* t) { return t->viewport(); });
}

QTextDocument* TTekstiToimeti::dokument() const
{
    return kasuta([](auto* t) { return t->document(); });
}

bool TTekstiToimeti::ainultLugemiseks() const
{
    return kasuta([](auto* t) { return t->isReadOnly(); });
}

QTextCursor TTekstiToimeti::kursor() const
{
    return kasuta([](auto* t) { return t->textCursor(); });
}

void TTekstiToimeti::naitaKursorit(const QTextCursor& kursor) const
{
    kasuta([&](auto* t) {
        t->setTextCursor(kursor);
        t->ensureCursorVisible();
    });
}

QTextCursor TTekstiToimeti::kursorKohal(const QPoint& kohtVaates) const
{
    return kasuta([&](auto* t) { return t->cursorForPosition(kohtVaates); });
}

QRect TTekstiToimeti::kursoriRuut() const
{
    return kasuta([](auto* t) { return t->cursorRect(); });
}

QMenu* TTekstiToimeti::standardMenyy(const QPoint& kohtVaates) const
{
    return kasuta([&](auto* t) { return t->createStandardContextMenu(kohtVaates); });
}

// --- the checker

const QString TOigekirjaKontrollija::kSonastikuNimi = QStringLiteral("EestiSonastik");

TOigekirjaFailid TOigekirjaFailid::Vaikimisi()
{
    return {QDir::currentPath(), platform::userName(), QStringLiteral("/usr/share/hunspell/et_EE.aff"),
            QStringLiteral("/usr/share/hunspell/et_EE.dic")};
}

std::shared_ptr<TOigekirjaKontrollija> TOigekirjaKontrollija::Ava(const TOigekirjaFailid& failid, log::ILogiPtr logi)
{
    static std::map<QString, std::weak_ptr<TOigekirjaKontrollija>> avatud;
    const QString voti = failid.kaust + QLatin1Char('\n') + failid.kasutaja + QLatin1Char('\n') + failid.systeemiAff;
    if (auto olemas = avatud[voti].lock())
        return olemas;

    const auto omaAff = platform::findFileIgnoringCase(failid.kaust, kSonastikuNimi + QStringLiteral(".aff"));
    const auto omaDic = platform::findFileIgnoringCase(failid.kaust, kSonastikuNimi + QStringLiteral(".dic"));
    QString aff = failid.systeemiAff, dic = failid.systeemiDic;
    if (omaAff && omaDic) {
        aff = *omaAff;
        dic = *omaDic;
    } else if (!QFileInfo::exists(aff) || !QFileInfo::exists(dic)) {
        if (logi)
            logi->Error(QStringLiteral("Õigekirja kontroll ei tööta: eesti keele sõnastikku ei leitud (programmi kaustas %1 "
                                       "failid %2.aff ja %2.dic, süsteemis %3 ja %4)")
                            .arg(failid.kaust, kSonastikuNimi, failid.systeemiAff, failid.systeemiDic));
        return nullptr;
    }
    auto kontrollija = std::make_shared<TOigekirjaKontrollija>(failid, aff, dic, std::move(logi));
    avatud[voti] = kontrollija;
    return kontrollija;
}

TOigekirjaKontrollija::TOigekirjaKontrollija(const TOigekirjaFailid& failid, QString aff, QString dic, log::ILogiPtr logija)
    : m_failid(failid),
      m_aff(std::move(aff)),
      m_dic(std::move(dic)),
      m_logi(std::move(logija)),
      m_kasutajaFail(kasutajaOigekirjaFail(failid, QStringLiteral(".adu")), TSonaloendiLiik::SonadJaPaarid, true, m_logi),
      m_opitudFail(kasutajaOigekirjaFail(failid, QStringLiteral("_sp.adl")), TSonaloendiLiik::AinultPaarid, true, m_logi),
      m_kontekst(std::make_unique<QObject>())
{
    if (const auto cfg = platform::findFileIgnoringCase(m_failid.kaust, QStringLiteral("Spell.cfg"))) {
        QFile fail(*cfg);
        QStringList hoiatused;
        if (fail.open(QIODevice::ReadOnly))
            m_seaded = ParsiOigekirjaSeaded(fail.readAll(), m_failid.kasutaja, hoiatused);
        else
            hoiatused << QStringLiteral("Spell.cfg lugemine ebaõnnestus (%1); kehtivad vaikeseaded").arg(fail.errorString());
        for (const QString& h : hoiatused)
            logi(log::TLogLevel::llWARN, QStringLiteral("Õigekirja kontroll: ") + h);
    }
    // The shared list is the administrator's: read, never written.
    TSonaloendiFail jagatud(oigekirjaFail(m_failid.kaust, QStringLiteral("Autocorrect.adu")), TSonaloendiLiik::SonadJaPaarid,
                            false, m_logi);
    const TSonaloend jagatudLoend = jagatud.Loe();
    m_jagatudSonad = QSet<QString>(jagatudLoend.Sonad.begin(), jagatudLoend.Sonad.end());
    m_jagatudParandused = jagatudLoend.Paarid;
    votaKasutajaLoend(m_kasutajaFail.Loe());
    m_opitud = m_opitudFail.Loe().Paarid;
    alustaLaadimist();
}

TOigekirjaKontrollija::~TOigekirjaKontrollija() = default;

void TOigekirjaKontrollija::logi(log::TLogLevel tase, const QString& teade) const
{
    if (m_logi)
        m_logi->Logi(teade, QString(), std::nullopt, tase);
}

void TOigekirjaKontrollija::alustaLaadimist()
{
    m_laadib = true;
    oigekiriTaustal<SonastikuLaadimine>(
        m_kontekst.get(),
        [aff = m_aff, dic = m_dic]() -> SonastikuLaadimine {
            try {
                return {oigekirjaSonastik(aff, dic, SonastikuRoll::Kontroll), {}};
            } catch (const std::exception& e) {
                return {nullptr, exceptionMessage(e)};
            }
        },
        [this](const SonastikuLaadimine& tulemus) {
            m_laadib = false;
            m_kontroll = tulemus.sonastik;
            if (!m_kontroll)
                logi(log::TLogLevel::llERROR, QStringLiteral("Õigekirja kontroll ei tööta: ") + tulemus.viga);
            UuendaAlljooni();
        });
}

void TOigekirjaKontrollija::votaKasutajaLoend(const TSonaloend& loend)
{
    m_kasutajaLoend = loend;
    m_kasutajaSonad = QSet<QString>(loend.Sonad.begin(), loend.Sonad.end());
}

bool TOigekirjaKontrollija::OnOige(const QString& sona) const
{
    if (!m_kontroll)
        return true;
    return oigekirjaLoendis(m_ignoreeritud, sona) || oigekirjaLoendis(m_kasutajaSonad, sona)
        || oigekirjaLoendis(m_jagatudSonad, sona) || m_kontroll->OnOige(sona);
}

QStringList TOigekirjaKontrollija::opitud(const QString& sona) const
{
    return oigekirjaPaarid(m_opitud, sona);
}

void TOigekirjaKontrollija::Soovita(const QString& sona, QObject* kontekst,
                                    std::function<void(const QStringList&)> valmis) const
{
    QStringList opitudValikud = opitud(sona);
    if (const auto parandus = Parandus(sona))
        opitudValikud << *parandus;
    oigekiriTaustal<QStringList>(
        kontekst,
        [aff = m_aff, dic = m_dic, sona]() -> QStringList {
            try {
                return oigekirjaSonastik(aff, dic, SonastikuRoll::Soovitused)->Soovitused(sona);
            } catch (const std::exception&) {
                return {};  // the checking copy's load has logged why
            }
        },
        [opitudValikud, sona, valmis = std::move(valmis)](const QStringList& hunspelli) {
            valmis(yhendaSoovitused(opitudValikud, hunspelli, sona));
        });
}

std::optional<QString> TOigekirjaKontrollija::Parandus(const QString& sona) const
{
    // The user's own pairs win over the shared ones.
    QStringList oiged = oigekirjaPaarid(m_kasutajaLoend.Paarid, sona);
    oiged << oigekirjaPaarid(m_jagatudParandused, sona);
    if (oiged.isEmpty())
        return std::nullopt;
    return oiged.first();
}

void TOigekirjaKontrollija::LisaSonastikku(const QString& sona)
{
    // What another copy of the program wrote meanwhile is kept, and so is
    // every word of this run.
    TSonaloend loend = m_kasutajaFail.Loe();
    for (const QString& s : m_kasutajaLoend.Sonad + QStringList{sona})
        if (!loend.Sonad.contains(s))
            loend.Sonad << s;
    for (const TSonapaar& p : m_kasutajaLoend.Paarid)
        if (!loend.Paarid.contains(p))
            loend.Paarid << p;
    m_kasutajaFail.Kirjuta(loend);
    votaKasutajaLoend(loend);
    UuendaAlljooni();
}

void TOigekirjaKontrollija::IgnoreeriKoiki(const QString& sona)
{
    m_ignoreeritud.insert(sona);
    UuendaAlljooni();
}

void TOigekirjaKontrollija::JataValikMeelde(const QString& vale, const QString& oige)
{
    if (vale.isEmpty() || oige.isEmpty() || vale == oige)
        return;
    QList<TSonapaar> paarid{TSonapaar(vale, oige)};
    for (const TSonapaar& p : m_opitud + m_opitudFail.Loe().Paarid)
        if (!paarid.contains(p))
            paarid << p;
    m_opitudFail.Kirjuta(TSonaloend{{}, paarid});
    m_opitud = paarid;
}

bool TOigekirjaKontrollija::Registreeri(const TTekstiToimeti& toimeti)
{
    QWidget* vidin = toimeti.vidin();
    if (OnOigekirjaKontrolliga(*vidin))
        return false;
    vidin->setProperty(kOigekirjaOmadus, true);
    new OigekirjaToimetiAbi(toimeti, shared_from_this());  // owned by the editor
    if (m_seaded.ElavOigekiri) {
        auto* alljoon = new TOigekirjaEsiletostja(toimeti.dokument(), shared_from_this());  // owned by the document
        m_alljooned.emplace_back(alljoon);
        alljoon->rehighlight();
    }
    return true;
}

void TOigekirjaKontrollija::UuendaAlljooni()
{
    std::erase_if(m_alljooned, [](const QPointer<QSyntaxHighlighter>& a) { return a.isNull(); });
    for (const QPointer<QSyntaxHighlighter>& alljoon : m_alljooned)
        alljoon->rehighlight();
}

// --- underlines

TOigekirjaEsiletostja::TOigekirjaEsiletostja(QTextDocument* dokument, std::shared_ptr<const TOigekirjaKontrollija> kontrollija)
    : QSyntaxHighlighter(dokument), m_kontrollija(std::move(kontrollija))
{
}

void TOigekirjaEsiletostja::highlightBlock(const QString& tekst)
{
    if (!m_kontrollija->Valmis())
        return;
    QTextCharFormat vale;
    vale.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    vale.setUnderlineColor(Qt::red);
    for (const TSonaKoht& s : LeiaSonad(tekst))
        if (!m_kontrollija->OnOige(tekst.mid(s.algus, s.pikkus)))
            setFormat(s.algus, s.pikkus, vale);
}

// --- attaching

bool OnOigekirjaKontrolliga(const QWidget& toimeti)
{
    return toimeti.property(kOigekirjaOmadus).toBool();
}

int LisaOigekirjaKontroll(TdmAbaas& dm, QWidget& Vorm, const TOigekirjaFailid& failid)
{
    if (!onLubatud(dm, failid.kaust))
        return 0;
    const auto kontrollija = TOigekirjaKontrollija::Ava(failid, PohiLogija);
    if (!kontrollija)
        return 0;
    int lisatud = 0;
    for (QWidget* vidin : Vorm.findChildren<QWidget*>())
        if (const auto toimeti = TTekstiToimeti::Leia(vidin); toimeti && kontrollija->Registreeri(*toimeti))
            ++lisatud;
    return lisatud;
}

QMenu* OigekirjaMenyy(QWidget& toimeti, const QPoint& kohtVaates)
{
    for (QObject* laps : toimeti.children())
        if (auto* abi = dynamic_cast<OigekirjaToimetiAbi*>(laps))
            return abi->teeMenyy(kohtVaates);
    return nullptr;
}

}  // namespace tamme
