#include "frame/OigekirjaDialoog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace tamme {

namespace {

// How much of a long sentence the dialog shows on either side of the word.
constexpr int kLauseServ = 100;

bool onLauseLopp(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?');
}

// The sentence of the line around the word, the word bold red; the line's
// text is the user's, so it is escaped.
QString lauseWordiga(const QString& rida, int algus, int pikkus)
{
    int lauseAlgus = algus;
    while (lauseAlgus > 0 && !(lauseAlgus >= 2 && rida.at(lauseAlgus - 1).isSpace() && onLauseLopp(rida.at(lauseAlgus - 2))))
        --lauseAlgus;
    int lauseLopp = algus + pikkus;
    while (lauseLopp < rida.size() && !onLauseLopp(rida.at(lauseLopp)))
        ++lauseLopp;
    lauseLopp = std::min<int>(lauseLopp + 1, int(rida.size()));
    lauseAlgus = std::max(lauseAlgus, algus - kLauseServ);
    lauseLopp = std::min(lauseLopp, algus + pikkus + kLauseServ);
    QString enne = rida.mid(lauseAlgus, algus - lauseAlgus);
    while (!enne.isEmpty() && enne.front().isSpace())
        enne.remove(0, 1);
    return enne.toHtmlEscaped() + QStringLiteral("<span style=\"color:red; font-weight:bold\">") + rida.mid(algus, pikkus).toHtmlEscaped()
        + QStringLiteral("</span>") + rida.mid(algus + pikkus, lauseLopp - algus - pikkus).toHtmlEscaped();
}

}  // namespace

TOigekirjaDialoog::TOigekirjaDialoog(const TTekstiToimeti& toimeti, std::shared_ptr<TOigekirjaKontrollija> kontrollija,
                                     QWidget* vanem)
    : QDialog(vanem), m_toimeti(toimeti), m_kontrollija(std::move(kontrollija))
{
    setWindowTitle(QStringLiteral("Õigekirja kontroll"));
    auto* vasak = new QVBoxLayout;
    vasak->addWidget(new QLabel(QStringLiteral("Sõna puudub sõnastikust:")));
    m_lause = new QLabel;
    m_lause->setTextFormat(Qt::RichText);
    m_lause->setWordWrap(true);
    m_lause->setFrameShape(QFrame::StyledPanel);
    m_lause->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_lause->setMinimumSize(380, 64);
    vasak->addWidget(m_lause);
    vasak->addWidget(new QLabel(QStringLiteral("Asendus:")));
    vasak->addWidget(m_asendus = new QLineEdit);
    vasak->addWidget(new QLabel(QStringLiteral("Soovitused:")));
    vasak->addWidget(m_soovitused = new QListWidget);
    vasak->addWidget(m_olek = new QLabel);

    auto* nupud = new QVBoxLayout;
    const auto nupp = [this, nupud](const QString& tekst, void (TOigekirjaDialoog::*too)()) {
        auto* n = new QPushButton(tekst);
        connect(n, &QPushButton::clicked, this, too);
        nupud->addWidget(n);
        return n;
    };
    m_ignoreeri = nupp(QStringLiteral("Ignoreeri"), &TOigekirjaDialoog::Ignoreeri);
    m_ignoreeriKoiki = nupp(QStringLiteral("Ignoreeri kõiki"), &TOigekirjaDialoog::IgnoreeriKoiki);
    m_lisa = nupp(QStringLiteral("Lisa sõnastikku"), &TOigekirjaDialoog::LisaSonastikku);
    nupud->addSpacing(12);
    m_muuda = nupp(QStringLiteral("Muuda"), &TOigekirjaDialoog::Muuda);
    m_muuda->setDefault(true);
    m_muudaKoik = nupp(QStringLiteral("Muuda kõik"), &TOigekirjaDialoog::MuudaKoik);
    nupud->addStretch();
    nupp(QStringLiteral("Sulge"), &QDialog::reject);

    auto* pohi = new QHBoxLayout(this);
    pohi->addLayout(vasak, 1);
    pohi->addLayout(nupud);

    connect(m_soovitused, &QListWidget::currentTextChanged, m_asendus, &QLineEdit::setText);
    connect(m_soovitused, &QListWidget::itemDoubleClicked, this, &TOigekirjaDialoog::Muuda);
    connect(m_asendus, &QLineEdit::textChanged, this, &TOigekirjaDialoog::uuendaNuppe);
    otsiJargmine(0);
}

QString TOigekirjaDialoog::Sona() const
{
    return m_sona.hasSelection() ? m_sona.selectedText() : QString();
}

QString TOigekirjaDialoog::Lause() const
{
    return m_lause->text();
}

QStringList TOigekirjaDialoog::Soovitused() const
{
    QStringList soovitused;
    for (int i = 0; i < m_soovitused->count(); ++i)
        soovitused << m_soovitused->item(i)->text();
    return soovitused;
}

QString TOigekirjaDialoog::Asendus() const
{
    return m_asendus->text();
}

QString TOigekirjaDialoog::Olek() const
{
    return m_olek->text();
}

void TOigekirjaDialoog::SeaAsendus(const QString& tekst)
{
    m_asendus->setText(tekst);
}

void TOigekirjaDialoog::otsiJargmine(int alates)
{
    QTextDocument* dokument = m_toimeti.dokument();
    for (QTextBlock plokk = dokument->findBlock(alates); plokk.isValid(); plokk = plokk.next()) {
        const QString tekst = plokk.text();
        for (const TSonaKoht& s : LeiaSonad(tekst)) {
            const int algus = plokk.position() + s.algus;
            if (algus < alates || m_kontrollija->OnOige(tekst.mid(s.algus, s.pikkus)))
                continue;
            QTextCursor sona(dokument);
            sona.setPosition(algus);
            sona.setPosition(algus + s.pikkus, QTextCursor::KeepAnchor);
            naitaSona(sona);
            return;
        }
    }
    lopeta();
}

void TOigekirjaDialoog::naitaSona(const QTextCursor& sona)
{
    m_sona = sona;
    m_toimeti.naitaKursorit(sona);
    const int algus = sona.selectionStart() - sona.block().position();
    m_lause->setText(lauseWordiga(sona.block().text(), algus, sona.selectionEnd() - sona.selectionStart()));
    m_soovitused->clear();
    m_asendus->clear();
    m_olek->setText(QStringLiteral("Soovitusi otsitakse…"));
    delete m_soovitusteKontekst;
    m_soovitusteKontekst = new QObject(this);
    m_kontrollija->Soovita(Sona(), m_soovitusteKontekst, [this](const QStringList& s) { naitaSoovitusi(s); });
    uuendaNuppe();
}

void TOigekirjaDialoog::naitaSoovitusi(const QStringList& soovitused)
{
    m_soovitused->addItems(soovitused);
    m_olek->setText(soovitused.isEmpty() ? QStringLiteral("(soovitusi pole)") : QString());
    if (!soovitused.isEmpty() && m_asendus->text().isEmpty())
        m_soovitused->setCurrentRow(0);
}

void TOigekirjaDialoog::lopeta()
{
    m_sona = QTextCursor();
    delete m_soovitusteKontekst;
    m_soovitusteKontekst = nullptr;
    m_lause->clear();
    m_soovitused->clear();
    m_asendus->clear();
    m_olek->setText(QStringLiteral("Õigekirja kontroll on lõpetatud."));
    uuendaNuppe();
}

void TOigekirjaDialoog::uuendaNuppe()
{
    const bool sona = m_sona.hasSelection();
    const bool muudetav = sona && !m_toimeti.ainultLugemiseks() && !m_asendus->text().trimmed().isEmpty();
    for (QWidget* w : {static_cast<QWidget*>(m_ignoreeri), static_cast<QWidget*>(m_ignoreeriKoiki),
                       static_cast<QWidget*>(m_lisa), static_cast<QWidget*>(m_asendus), static_cast<QWidget*>(m_soovitused)})
        w->setEnabled(sona);
    m_muuda->setEnabled(muudetav);
    m_muudaKoik->setEnabled(muudetav);
}

void TOigekirjaDialoog::Muuda()
{
    if (!m_muuda->isEnabled())
        return;
    const QString vale = Sona();
    const QString uus = m_asendus->text().trimmed();
    m_sona.insertText(uus);
    m_kontrollija->JataValikMeelde(vale, uus);
    otsiJargmine(m_sona.position());
}

void TOigekirjaDialoog::MuudaKoik()
{
    if (!m_muudaKoik->isEnabled())
        return;
    const QString vale = Sona();
    const QString uus = m_asendus->text().trimmed();
    QTextDocument* dokument = m_toimeti.dokument();
    std::vector<std::pair<int, int>> kohad;
    for (QTextBlock plokk = dokument->begin(); plokk.isValid(); plokk = plokk.next()) {
        const QString tekst = plokk.text();
        for (const TSonaKoht& s : LeiaSonad(tekst))
            if (tekst.mid(s.algus, s.pikkus) == vale)
                kohad.emplace_back(plokk.position() + s.algus, s.pikkus);
    }
    // From the end, so that the positions still ahead stay valid; one step to undo.
    QTextCursor muutja(dokument);
    muutja.beginEditBlock();
    for (auto koht = kohad.rbegin(); koht != kohad.rend(); ++koht) {
        muutja.setPosition(koht->first);
        muutja.setPosition(koht->first + koht->second, QTextCursor::KeepAnchor);
        muutja.insertText(uus);
    }
    muutja.endEditBlock();
    m_kontrollija->JataValikMeelde(vale, uus);
    otsiJargmine(m_sona.position());
}

void TOigekirjaDialoog::Ignoreeri()
{
    if (m_sona.hasSelection())
        otsiJargmine(m_sona.selectionEnd());
}

void TOigekirjaDialoog::IgnoreeriKoiki()
{
    if (!m_sona.hasSelection())
        return;
    m_kontrollija->IgnoreeriKoiki(Sona());
    otsiJargmine(m_sona.selectionEnd());
}

void TOigekirjaDialoog::LisaSonastikku()
{
    if (!m_sona.hasSelection())
        return;
    m_kontrollija->LisaSonastikku(Sona());
    otsiJargmine(m_sona.selectionEnd());
}

}  // namespace tamme
