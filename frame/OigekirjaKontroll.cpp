#include "frame/OigekirjaKontroll.h"

#include "frame/Abaas.h"
#include "frame/AlgParameetrid.h"
#include "frame/common/Vead.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextEdit>

#include <hunspell.hxx>

namespace tamme {

namespace {

constexpr int kLubatudKood = 90298;
const QString kEestiAff = QStringLiteral("/usr/share/hunspell/et_EE.aff");
const QString kEestiDic = QStringLiteral("/usr/share/hunspell/et_EE.dic");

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

const QRegularExpression& sonaMuster()
{
    static const QRegularExpression muster(QStringLiteral("\\p{L}[\\p{L}\\p{M}]*(?:-\\p{L}[\\p{L}\\p{M}]*)*"));
    return muster;
}

bool onLubatud(TdmAbaas& dm)
{
    if (!VordubArvuga(dm.AlgParameeter(QStringLiteral("Õigekirja kontroll")), kLubatudKood))
        return false;
    return platform::findFileIgnoringCase(QDir::currentPath(), QStringLiteral("Spell.cfg")).has_value();
}

const char* kOmadus = "tamme_oigekiri";

}  // namespace

TOigekirjaSonastik::TOigekirjaSonastik(const QString& affFail, const QString& dicFail)
{
    for (const QString& fail : {affFail, dicFail})
        if (!QFileInfo::exists(fail))
            throw Exception(QStringLiteral("Õigekirja sõnastikku ei leitud: ") + fail);
    m_hunspell = std::make_unique<Hunspell>(QFile::encodeName(affFail).constData(), QFile::encodeName(dicFail).constData());
    const QString kodeering = QString::fromLatin1(m_hunspell->get_dict_encoding().c_str()).toUpper();
    m_latin9 = kodeering.contains(QLatin1String("8859-15")) || kodeering.contains(QLatin1String("885915"));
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

std::shared_ptr<TOigekirjaSonastik> TOigekirjaSonastik::Eesti()
{
    static std::mutex lukk;
    static std::shared_ptr<TOigekirjaSonastik> sonastik;
    const std::lock_guard l(lukk);
    if (!sonastik && QFileInfo::exists(kEestiAff) && QFileInfo::exists(kEestiDic))
        sonastik = std::make_shared<TOigekirjaSonastik>(kEestiAff, kEestiDic);
    return sonastik;
}

TOigekirjaEsiletostja::TOigekirjaEsiletostja(QTextDocument* dokument, std::shared_ptr<const TOigekirjaSonastik> sonastik)
    : QSyntaxHighlighter(dokument), m_sonastik(std::move(sonastik))
{
}

void TOigekirjaEsiletostja::highlightBlock(const QString& tekst)
{
    QTextCharFormat vale;
    vale.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    vale.setUnderlineColor(Qt::red);
    auto sonad = sonaMuster().globalMatch(tekst);
    while (sonad.hasNext()) {
        const QRegularExpressionMatch s = sonad.next();
        if (!m_sonastik->OnOige(s.captured()))
            setFormat(int(s.capturedStart()), int(s.capturedLength()), vale);
    }
}

bool OnOigekirjaKontrolliga(const QWidget& toimeti)
{
    return toimeti.property(kOmadus).toBool();
}

int LisaOigekirjaKontroll(TdmAbaas& dm, QWidget& Vorm, std::shared_ptr<const TOigekirjaSonastik> sonastik)
{
    if (!sonastik || !onLubatud(dm))
        return 0;
    int lisatud = 0;
    const auto lisa = [&](QWidget* toimeti, QTextDocument* dokument) {
        if (OnOigekirjaKontrolliga(*toimeti))
            return;
        toimeti->setProperty(kOmadus, true);
        (new TOigekirjaEsiletostja(dokument, sonastik))->rehighlight();  // owned by the document
        ++lisatud;
    };
    for (QPlainTextEdit* memo : Vorm.findChildren<QPlainTextEdit*>())
        lisa(memo, memo->document());
    for (QTextEdit* rikas : Vorm.findChildren<QTextEdit*>())
        lisa(rikas, rikas->document());
    return lisatud;
}

}  // namespace tamme
