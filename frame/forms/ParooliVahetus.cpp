#include "frame/forms/ParooliVahetus.h"

#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tamme::forms {

namespace {

const QString kReavahetus = QStringLiteral("\r\n");

QLineEdit* looParooliVali(QWidget* vanem, const QString& nimi)
{
    auto* const ed = new QLineEdit(vanem);
    ed->setObjectName(nimi);
    TfmAlusvorm::SeaParooliVali(ed);
    return ed;
}

QLabel* looSilt(const QString& tekst, const QString& nimi, QLineEdit* sihtmark, QWidget* vanem)
{
    auto* const silt = new QLabel(tekst, vanem);
    silt->setObjectName(nimi);
    silt->setBuddy(sihtmark);
    return silt;
}

}  // namespace

TfmParooliVahetus::TfmParooliVahetus(QWidget* AOwner, db::Connection* adminYhendus)
    : TfmAlusvorm(AOwner), prAdmin_MuudaParool(adminYhendus)
{
    setObjectName(QStringLiteral("fmParooliVahetus"));
    setWindowTitle(QStringLiteral("Parooli vahetus"));
    looValjad();
    looNupud();
    setFixedSize(kLaius, kKorgus);

    prAdmin_MuudaParool.setProcedureName(QStringLiteral("pr_admin_MuudaParool"));
    db::Parameters& p = prAdmin_MuudaParool.params();
    p.add(QStringLiteral("@RETURN_VALUE"), db::FieldType::Integer, db::ParamDirection::ReturnValue);
    // Unicode, so that a password is stored as typed.
    p.add(QStringLiteral("@kasutaja"), db::FieldType::WideString, db::ParamDirection::Input, 128);
    p.add(QStringLiteral("@parool"), db::FieldType::WideString, db::ParamDirection::Input, 128);
    p.add(QStringLiteral("@tulem"), db::FieldType::Integer, db::ParamDirection::InputOutput);
}

TfmParooliVahetus::~TfmParooliVahetus() = default;

void TfmParooliVahetus::looValjad()
{
    m_edKasutaja = new QLineEdit(this);
    m_edKasutaja->setObjectName(QStringLiteral("edKasutaja"));
    m_edKasutaja->setFixedWidth(280);
    m_edVana = looParooliVali(this, QStringLiteral("edVana"));
    m_edUus = looParooliVali(this, QStringLiteral("edUus"));
    m_edKordus = looParooliVali(this, QStringLiteral("edKordus"));

    m_laKasutaja = looSilt(QStringLiteral("&Kasutaja:"), QStringLiteral("laKasutaja"), m_edKasutaja, this);
    m_laVana = looSilt(QStringLiteral("&Vana parool:"), QStringLiteral("laVana"), m_edVana, this);
    m_laUus = looSilt(QStringLiteral("&Uus parool:"), QStringLiteral("laUus"), m_edUus, this);
    m_laUus->setToolTip(QStringLiteral("vähemalt 3 sümbolit"));
    m_laUusKordus = looSilt(QStringLiteral("Uue &parooli kordus:"), QStringLiteral("laUusKordus"), m_edKordus, this);

    connect(m_edUus, &QLineEdit::textChanged, this, &TfmParooliVahetus::edUusChange);
    connect(m_edKordus, &QLineEdit::textChanged, this, &TfmParooliVahetus::edUusChange);
    m_edKordus->installEventFilter(this);
}

void TfmParooliVahetus::looNupud()
{
    m_frOKTyhista = new QWidget(this);
    m_frOKTyhista->setObjectName(QStringLiteral("frOKTyhista"));
    m_buOK = new QPushButton(QStringLiteral("OK"), m_frOKTyhista);
    m_buOK->setObjectName(QStringLiteral("buOK"));
    m_buTyhista = new QPushButton(QStringLiteral("Tühista"), m_frOKTyhista);
    m_buTyhista->setObjectName(QStringLiteral("buTyhista"));
    // Enter is handled by the repeat field alone; no button is the default.
    for (QPushButton* b : {m_buOK, m_buTyhista}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(m_buOK, &QPushButton::clicked, this, &TfmParooliVahetus::okKlikk);
    connect(m_buTyhista, &QPushButton::clicked, this, [this] { done(mrCancel); });

    auto* const nupud = new QHBoxLayout(m_frOKTyhista);
    nupud->setContentsMargins(8, 6, 8, 8);
    nupud->addStretch();
    nupud->addWidget(m_buOK);
    nupud->addWidget(m_buTyhista);

    auto* const valjad = new QGridLayout;
    valjad->setContentsMargins(8, 8, 8, 0);
    const std::pair<QLabel*, QLineEdit*> read[] = {
        {m_laKasutaja, m_edKasutaja}, {m_laVana, m_edVana}, {m_laUus, m_edUus}, {m_laUusKordus, m_edKordus}};
    int rida = 0;
    for (const auto& [silt, ed] : read) {
        valjad->addWidget(silt, rida, 0);
        valjad->addWidget(ed, rida, 1);
        ++rida;
    }

    auto* const koik = new QVBoxLayout(this);
    koik->setContentsMargins(0, 0, 0, 0);
    koik->setSpacing(0);
    koik->addLayout(valjad);
    koik->addStretch();
    koik->addWidget(m_frOKTyhista);

    setTabOrder(m_edKasutaja, m_edVana);
    setTabOrder(m_edVana, m_edUus);
    setTabOrder(m_edUus, m_edKordus);
    setTabOrder(m_edKordus, m_buOK);
    setTabOrder(m_buOK, m_buTyhista);
}

bool TfmParooliVahetus::MuudaParooli(bool TyhistaLubatud, const QString& kasutajanimi)
{
    m_buTyhista->setHidden(!TyhistaLubatud);
    m_edKasutaja->setText(kasutajanimi);
    m_edKasutaja->setEnabled(TyhistaLubatud);
    const bool ok = platform::execModal(*this) == mrOK;
    if (!ok && !TyhistaLubatud)
        soovitaLopetamist();
    return ok;
}

bool TfmParooliVahetus::MuudaParooli() { return MuudaParooli(false, QString()); }

bool TfmParooliVahetus::MuudaParooliAdmin(const QString& kasutajanimi)
{
    FAdmin = true;
    m_edVana->hide();
    m_laVana->hide();
    m_edKasutaja->setReadOnly(true);
    return MuudaParooli(true, kasutajanimi);
}

bool TfmParooliVahetus::KontrolliVanaParool()
{
    return OnKontrolliVanaParool && OnKontrolliVanaParool(m_edKasutaja->text(), m_edVana->text(), m_edUus->text());
}

bool TfmParooliVahetus::MuudaParool()
{
    FAdmin = false;
    return OnMuudaParool && OnMuudaParool(m_edKasutaja->text(), m_edVana->text(), m_edUus->text());
}

void TfmParooliVahetus::FormShow()
{
    kordi = 0;
    UuendaOKNuppu();
}

void TfmParooliVahetus::FormActivate()
{
    if (!m_edKasutaja->text().isEmpty() && isVisible() && !FAdmin)
        m_edVana->setFocus();
}

void TfmParooliVahetus::FormClose(TCloseAction& Action)
{
    TfmAlusvorm::FormClose(Action);
    // Without a cancel button the change is compulsory: the close box and
    // Esc must not end it.
    if (m_lopetusTulemus == mrCancel && m_buTyhista->isHidden() && !m_lopetamineSoovitud)
        Action = TCloseAction::caNone;
}

void TfmParooliVahetus::done(int r)
{
    m_lopetusTulemus = r;
    TfmAlusvorm::done(r);
}

void TfmParooliVahetus::okKlikk()
{
    try {
        bbOKClick();
    } catch (const std::exception& e) {
        NaitaErind(e);
    }
}

void TfmParooliVahetus::bbOKClick()
{
    if (FAdmin)
        adminOK();
    else
        kasutajaOK();
}

void TfmParooliVahetus::kasutajaOK()
{
    QString teade;
    if (m_edUus->text() != m_edKordus->text())
        teade = QStringLiteral("Uus parool ja uue parooli kordus pole samad");
    if (m_edVana->text() == m_edUus->text())
        teade = QStringLiteral("Palun muutke parooli");
    if (!teade.isEmpty())
        throw EKasutusviga(teade);

    ++kordi;
    try {
        kontrolliVanaParooli();
    } catch (const EVanaVigane& e) {
        if (kordi >= kLubatudKordi) {
            LopetaVeaga(QStringLiteral("Lubatud proovimiste arv täis") + kReavahetus + e.message());
            return;
        }
        m_edVana->clear();
        m_edVana->setFocus();
        throw;
    }
    if (!MuudaParool())
        throw Exception(QStringLiteral("Parooli muutmine ei õnnestunud"));
    platform::showMessage(platform::DialogKind::Information, QStringLiteral("Parool vahetatud"));
    done(mrOK);
}

void TfmParooliVahetus::kontrolliVanaParooli()
{
    bool oige = false;
    try {
        oige = KontrolliVanaParool();
    } catch (const EVanaVigane&) {
        throw;
    } catch (const std::exception& e) {
        throw EVanaVigane(QStringLiteral("Vana parool on vigane") + kReavahetus + QStringLiteral("Täpsem teade:")
                          + kReavahetus + exceptionMessage(e));
    }
    if (!oige)
        throw EVanaVigane(QStringLiteral("Vana parool on vale"));
}

void TfmParooliVahetus::adminOK()
{
    if (m_edUus->text() != m_edKordus->text())
        throw EKasutusviga(QStringLiteral("Uus parool ja uue parooli kordus pole samad"));
    const QString kasutaja = m_edKasutaja->text();
    if (kasutaja.isEmpty() || m_edUus->text().isEmpty()) {
        platform::showMessage(platform::DialogKind::Information,
                              QStringLiteral("Kasutaja/parool jäi sisestamata, muutusi ei teostatud"));
        return;
    }
    if (prAdmin_MuudaParool.connection() == nullptr)
        throw Exception(QStringLiteral("Ühendus andmebaasiga puudub"));
    db::Parameters& p = prAdmin_MuudaParool.params();
    p.setValue(QStringLiteral("@kasutaja"), kasutaja);
    p.setValue(QStringLiteral("@parool"), m_edUus->text());
    p.setValue(QStringLiteral("@tulem"), QVariant());
    prAdmin_MuudaParool.execProc();
    const QVariant tulem = p.value(QStringLiteral("@tulem"));
    if (tulem.isNull() || tulem.toInt() != 0)
        return;
    platform::showMessage(platform::DialogKind::Information,
                          QStringLiteral("Kasutaja \"%1\" parool edukalt muudetud").arg(kasutaja));
    done(mrOK);
}

void TfmParooliVahetus::edUusChange() { UuendaOKNuppu(); }

// Only the lengths count here; the click tells a different repeat apart.
void TfmParooliVahetus::UuendaOKNuppu()
{
    const qsizetype uus = m_edUus->text().size();
    m_buOK->setEnabled(uus >= kMinParooliPikkus && m_edKordus->text().size() == uus);
}

bool TfmParooliVahetus::edKordusKeyDown(int key)
{
    if ((key != Qt::Key_Return && key != Qt::Key_Enter) || !m_buOK->isEnabled())
        return false;
    m_buOK->click();
    return true;
}

bool TfmParooliVahetus::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edKordus && event->type() == QEvent::KeyPress
        && edKordusKeyDown(static_cast<QKeyEvent*>(event)->key()))
        return true;
    return TfmAlusvorm::eventFilter(watched, event);
}

void TfmParooliVahetus::showEvent(QShowEvent* event)
{
    TfmAlusvorm::showEvent(event);
    FormShow();
}

void TfmParooliVahetus::changeEvent(QEvent* event)
{
    TfmAlusvorm::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TfmParooliVahetus::NaitaErind(const std::exception& e)
{
    platform::showMessage(platform::DialogKind::Error, exceptionMessage(e));
}

void TfmParooliVahetus::LopetaRakendus() { QCoreApplication::quit(); }

void TfmParooliVahetus::LopetaVeaga(const QString& teade)
{
    platform::DialogRequest paring;
    paring.kind = platform::DialogKind::Error;
    paring.text = teade;
    paring.buttons = {platform::DialogButton::Ok};
    platform::dialogs().message(paring);
    soovitaLopetamist();
    // The application is ending: nothing may keep the dialog open now.
    done(mrCancel);
}

void TfmParooliVahetus::soovitaLopetamist()
{
    if (m_lopetamineSoovitud)
        return;
    m_lopetamineSoovitud = true;
    LopetaRakendus();
}

TfmParooliVahetusImplementation::TfmParooliVahetusImplementation(IParooliVahetusHost& host, QWidget* AOwner)
    : TfmParooliVahetus(AOwner, &host.Yhendus()), m_host(host)
{
    setWindowTitle(QStringLiteral("Parooli vahetamine"));
}

bool TfmParooliVahetusImplementation::MuudaParool()
{
    return m_host.MuudaParool(edKasutaja()->text(), edVana()->text(), edUus()->text());
}

void TfmParooliVahetusImplementation::NaitaErind(const std::exception& e) { m_host.NaitaErind(this, e); }

void TfmParooliVahetusImplementation::LopetaRakendus() { m_host.LopetaRakendus(); }

}  // namespace tamme::forms
