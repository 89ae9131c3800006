#include "frame/forms/ABaas.h"

#include "db/ConnectionString.h"
#include "db/DataLink.h"
#include "frame/common/Vead.h"
#include "platform/Dialogs.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tamme::forms {

namespace {

const QString kVaikimisiYhendus = QStringLiteral("Provider=MSOLEDBSQL;Persist Security Info=False");
const QString kIntegreeritud = QStringLiteral("Integrated Security");

QFont arial(int piksleid, bool paks)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(piksleid);
    font.setBold(paks);
    return font;
}

QLabel* silt(const QString& tekst, QWidget* vanem, const QRect& koht, const QFont& font)
{
    auto* const label = new QLabel(tekst, vanem);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setGeometry(koht);
    return label;
}

}  // namespace

TfmABaas::TfmABaas(IABaasHost& host, QWidget* AOwner) : TfmAlusvorm(AOwner), m_host(host)
{
    setObjectName(QStringLiteral("fmAbaas"));
    setWindowTitle(QStringLiteral("Programmi sisenemine"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setFixedSize(kLaius, kKorgus);

    m_acVahetaParooli = new QAction(QStringLiteral("Vaheta parooli..."), this);
    m_acSatiYhendus = new QAction(QStringLiteral("Säti ühendus..."), this);
    for (QAction* a : {m_acVahetaParooli, m_acSatiYhendus}) {
        a->setProperty("category", QStringLiteral("Abaas"));
        addAction(a);
    }
    m_acSatiYhendus->setProperty("imageIndex", 13);
    connect(m_acVahetaParooli, &QAction::triggered, this, &TfmABaas::acVahetaParooliExecute);
    connect(m_acSatiYhendus, &QAction::triggered, this, &TfmABaas::acSatiYhendusExecute);

    looPais();
    looValjad();
    looNupud();
}

TfmABaas::~TfmABaas() = default;

void TfmABaas::looPais()
{
    m_paTop = new QWidget(this);
    m_paTop->setObjectName(QStringLiteral("paTop"));
    m_paTop->setGeometry(0, 0, kLaius, 100);

    m_imLogo = new QLabel(m_paTop);
    m_imLogo->setObjectName(QStringLiteral("imLogo"));
    m_imLogo->setGeometry(-2, -2, 200, 50);
    m_imLogo->setPixmap(JoonistaLogo({200, 50}));

    m_imIkoon = new QLabel(m_paTop);
    m_imIkoon->setObjectName(QStringLiteral("imIkoon"));
    m_imIkoon->setGeometry(278, 6, 38, 38);

    QFont pealkiri(QStringLiteral("Impact"));
    pealkiri.setPixelSize(37);
    m_lbAppTitle = silt(QString(), m_paTop, {5, 39, 316, 42}, pealkiri);
    m_lbAppTitle->setObjectName(QStringLiteral("lbAppTitle"));
    m_lbAppTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette paleti = m_lbAppTitle->palette();
    paleti.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
    m_lbAppTitle->setPalette(paleti);
    auto* const vari = new QGraphicsDropShadowEffect(m_lbAppTitle);
    vari->setBlurRadius(0);
    vari->setOffset(2, 2);
    vari->setColor(palette().color(QPalette::Dark));
    m_lbAppTitle->setGraphicsEffect(vari);

    m_laVersioon = silt(QString(), m_paTop, {5, 81, 311, 15}, arial(12, true));
    m_laVersioon->setObjectName(QStringLiteral("laVersioon"));
    paleti = m_laVersioon->palette();
    paleti.setColor(QPalette::WindowText, Qt::black);
    m_laVersioon->setPalette(paleti);
}

void TfmABaas::looValjad()
{
    m_paKasutajaNimiParool = new QWidget(this);
    m_paKasutajaNimiParool->setObjectName(QStringLiteral("paKasutajaNimiParool"));
    m_paKasutajaNimiParool->setGeometry(0, 100, kLaius, 97);

    QLabel* const laKasutaja = silt(QStringLiteral("&Kasutaja:"), m_paKasutajaNimiParool, {5, 6, 58, 16},
                                    arial(12, true));
    QLabel* const laParool = silt(QStringLiteral("&Parool:"), m_paKasutajaNimiParool, {5, 35, 58, 16},
                                  arial(12, true));

    m_edKasutaja = new QLineEdit(m_paKasutajaNimiParool);
    m_edKasutaja->setObjectName(QStringLiteral("edKasutaja"));
    m_edKasutaja->setGeometry(65, 2, 247, 24);
    m_edParool = new QLineEdit(m_paKasutajaNimiParool);
    m_edParool->setObjectName(QStringLiteral("edParool"));
    m_edParool->setGeometry(65, 30, 247, 24);
    SeaParooliVali(m_edParool);
    laKasutaja->setBuddy(m_edKasutaja);
    laParool->setBuddy(m_edParool);
    for (QLineEdit* ed : {m_edKasutaja, m_edParool})
        ed->installEventFilter(this);
}

void TfmABaas::looNupud()
{
    m_bbOK = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"),
                             m_paKasutajaNimiParool);
    m_bbOK->setObjectName(QStringLiteral("bbOK"));
    m_bbOK->setGeometry(231, 65, 83, 25);
    m_bbOK->setAutoDefault(false);
    connect(m_bbOK, &QPushButton::clicked, this, &TfmABaas::bbOKClick);

    m_bbVahetaParooli = new QPushButton(m_acVahetaParooli->text(), m_paKasutajaNimiParool);
    m_bbVahetaParooli->setObjectName(QStringLiteral("bbVahetaParooli"));
    m_bbVahetaParooli->setGeometry(5, 63, 132, 25);
    m_bbVahetaParooli->setFocusPolicy(Qt::ClickFocus);  // not a tab stop
    m_bbVahetaParooli->setAutoDefault(false);
    connect(m_bbVahetaParooli, &QPushButton::clicked, m_acVahetaParooli, &QAction::trigger);

    m_bbYhendusParameetrid = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                             m_acSatiYhendus->text(), this);
    m_bbYhendusParameetrid->setObjectName(QStringLiteral("bbYhendusParameetrid"));
    m_bbYhendusParameetrid->setGeometry(5, 203, 132, 25);
    m_bbYhendusParameetrid->setAutoDefault(false);
    connect(m_bbYhendusParameetrid, &QPushButton::clicked, m_acSatiYhendus, &QAction::trigger);

    m_bbValju = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), acMainValju()->text(), this);
    m_bbValju->setObjectName(QStringLiteral("bbValju"));
    m_bbValju->setGeometry(234, 203, 83, 25);
    m_bbValju->setAutoDefault(false);
    m_bbValju->setVisible(acMainValju()->isVisible());
    connect(m_bbValju, &QPushButton::clicked, acMainValju(), &QAction::trigger);
    connect(acMainValju(), &QAction::changed, this, [this] { m_bbValju->setVisible(acMainValju()->isVisible()); });

    setTabOrder(m_edKasutaja, m_edParool);
    setTabOrder(m_edParool, m_bbOK);
    setTabOrder(m_bbOK, m_bbYhendusParameetrid);
}

QPixmap TfmABaas::JoonistaLogo(const QSize& suurus)
{
    QPixmap pilt(suurus);
    pilt.fill(Qt::transparent);
    QPainter p(&pilt);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal h = suurus.height();
    // A leaf: two arcs meeting at the tips, and its vein.
    QPainterPath leht;
    leht.moveTo(h * 0.15, h * 0.85);
    leht.cubicTo(h * 0.1, h * 0.3, h * 0.5, h * 0.1, h * 0.9, h * 0.12);
    leht.cubicTo(h * 0.85, h * 0.6, h * 0.5, h * 0.9, h * 0.15, h * 0.85);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2E, 0x7D, 0x32));
    p.drawPath(leht);
    p.setPen(QPen(QColor(0xC8, 0xE6, 0xC9), h * 0.04));
    p.drawLine(QPointF(h * 0.15, h * 0.85), QPointF(h * 0.8, h * 0.2));

    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(int(h * 0.5));
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0x1B, 0x5E, 0x20));
    p.drawText(QRectF(h, 0, suurus.width() - h, h), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("TAMME"));
    return pilt;
}

void TfmABaas::FormCreate()
{
    TfmAlusvorm::FormCreate();
    m_laVersioon->setText(QStringLiteral("Versioon ") + m_host.VersioonNr());
    const QString pealkiri = platform::applicationTitle();
    setWindowTitle(QStringLiteral("Programmi '") + pealkiri + QStringLiteral("' sisenemine"));
    m_lbAppTitle->setText(pealkiri);
    m_imIkoon->setPixmap(QApplication::windowIcon().pixmap(38, 38));
}

void TfmABaas::FormShow()
{
    if (m_edKasutaja->isVisible())
        m_edKasutaja->setFocus();
    // Every attempt starts with empty fields.
    m_edKasutaja->clear();
    m_edParool->clear();
}

void TfmABaas::FormActivate()
{
    if (m_edKasutaja->isVisible())
        m_edKasutaja->setFocus();
}

void TfmABaas::showEvent(QShowEvent* event)
{
    TfmAlusvorm::showEvent(event);
    FormShow();
}

void TfmABaas::changeEvent(QEvent* event)
{
    TfmAlusvorm::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
    // Minimising and restoring first let pending work finish, so the window
    // is redrawn in its new state at once.
    if (event->type() == QEvent::WindowStateChange)
        QCoreApplication::processEvents();
}

void TfmABaas::done(int r)
{
    m_lopetusTulemus = r;
    TfmAlusvorm::done(r);
}

void TfmABaas::FormClose(TCloseAction& Action)
{
    TfmAlusvorm::FormClose(Action);
    if (m_lopetusTulemus == mrOK)
        return;
    const platform::DialogRequest kysimus{platform::DialogKind::Confirmation, QString(),
                                          QStringLiteral("Kas te soovite programmist väljuda?"),
                                          {platform::DialogButton::Yes, platform::DialogButton::No},
                                          platform::DialogButton::No};
    if (platform::dialogs().message(kysimus) == platform::DialogButton::Yes)
        m_host.LopetaRakendus();
    else
        Action = TCloseAction::caNone;
}

void TfmABaas::bbOKClick()
{
    m_host.SetKasutajaNimi(m_edKasutaja->text());
    m_host.SetParool(m_edParool->text());
    done(mrOK);
}

void TfmABaas::edKasutajaExit() { m_host.SetKasutajaNimi(m_edKasutaja->text()); }

void TfmABaas::edParoolExit() { m_host.SetParool(m_edParool->text()); }

bool TfmABaas::edKasutajaKeyDown(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Tab)
        return false;
    m_edParool->setFocus(Qt::TabFocusReason);
    return true;
}

bool TfmABaas::edParoolKeyDown(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Tab)
        return false;
    m_bbOK->click();
    return true;
}

bool TfmABaas::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == m_edKasutaja && edKasutajaKeyDown(key))
            return true;
        if (watched == m_edParool && edParoolKeyDown(key))
            return true;
    } else if (event->type() == QEvent::FocusOut) {
        if (watched == m_edKasutaja)
            edKasutajaExit();
        else if (watched == m_edParool)
            edParoolExit();
    }
    return TfmAlusvorm::eventFilter(watched, event);
}

void TfmABaas::acVahetaParooliExecute()
{
    if (m_host.VahetaParooli(true))
        m_edParool->clear();  // the new password has to be typed
}

void TfmABaas::acSatiYhendusExecute()
{
    if (m_host.KaivitajaAnnabParameetrid()) {
        m_host.InitConnectionString(true);
        return;
    }
    const QString fail = m_host.UDLFail();
    if (!fail.isEmpty())
        muudaUDLFaili(fail);
    else
        muudaYhenduseStringi();
}

void TfmABaas::muudaUDLFaili(const QString& fail)
{
    if (!QFile::exists(fail)) {
        QFile uus(fail);
        if (!uus.open(QIODevice::WriteOnly))
            throw Exception(QStringLiteral("Faili ") + fail + QStringLiteral(" ei saa luua: ") + uus.errorString());
    }
    // An empty or unreadable file starts from the default provider.
    const QString praegune = db::LoadStringFromStorage(fail).value_or(QString());
    const auto uus = SatiYhendus(praegune.isEmpty() ? kVaikimisiYhendus : praegune, this);
    if (!uus)
        return;
    QString viga;
    if (!db::SaveStringToStorage(fail, *uus, &viga))
        throw Exception(QStringLiteral("Faili ") + fail + QStringLiteral(" ei saa kirjutada: ") + viga);
}

void TfmABaas::muudaYhenduseStringi()
{
    const QString praegune = m_host.YhenduseString();
    const auto uus = SatiYhendus(praegune, this);
    if (uus && *uus != praegune)
        m_host.SeaYhenduseString(*uus);
}

// ---- the connection-settings dialog ----

TYhenduseSatted LoeYhenduseSatted(const QString& initString)
{
    const db::ConnectionString s(initString);
    TYhenduseSatted satted;
    satted.Server = s.value(QStringLiteral("Data Source"));
    satted.Andmebaas = s.value(QStringLiteral("Initial Catalog"));
    satted.IntegreeritudTurve = s.value(kIntegreeritud).compare(QStringLiteral("SSPI"), Qt::CaseInsensitive) == 0;
    return satted;
}

QString KirjutaYhenduseSatted(QString initString, const TYhenduseSatted& satted)
{
    db::ConnectionString s(initString.isEmpty() ? kVaikimisiYhendus : initString);
    s.set(QStringLiteral("Data Source"), satted.Server);
    s.set(QStringLiteral("Initial Catalog"), satted.Andmebaas);
    if (satted.IntegreeritudTurve)
        s.set(kIntegreeritud, QStringLiteral("SSPI"));
    else
        s.remove(kIntegreeritud);
    return s.toString();
}

TfmYhenduseSatted::TfmYhenduseSatted(const TYhenduseSatted& satted, QWidget* parent)
    : QDialog(parent),
      m_edServer(new QLineEdit(satted.Server, this)),
      m_edAndmebaas(new QLineEdit(satted.Andmebaas, this)),
      m_cbIntegreeritud(new QCheckBox(QStringLiteral("Operatsioonisüsteemi kasutaja (integreeritud turve)"), this))
{
    setObjectName(QStringLiteral("fmYhenduseSatted"));
    setWindowTitle(QStringLiteral("Ühenduse sätted"));
    m_edServer->setObjectName(QStringLiteral("edServer"));
    m_edAndmebaas->setObjectName(QStringLiteral("edAndmebaas"));
    m_cbIntegreeritud->setObjectName(QStringLiteral("cbIntegreeritud"));
    m_cbIntegreeritud->setChecked(satted.IntegreeritudTurve);

    auto* const vorm = new QFormLayout;
    vorm->addRow(QStringLiteral("&Server:"), m_edServer);
    vorm->addRow(QStringLiteral("&Andmebaas:"), m_edAndmebaas);
    vorm->addRow(QString(), m_cbIntegreeritud);
    auto* const nupud = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(nupud, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(nupud, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* const paigutus = new QVBoxLayout(this);
    paigutus->addLayout(vorm);
    paigutus->addWidget(nupud);
    resize(420, sizeHint().height());
}

TYhenduseSatted TfmYhenduseSatted::Satted() const
{
    return {m_edServer->text().trimmed(), m_edAndmebaas->text().trimmed(), m_cbIntegreeritud->isChecked()};
}

std::optional<QString> SatiYhendus(const QString& initString, QWidget* parent)
{
    TfmYhenduseSatted dialoog(LoeYhenduseSatted(initString), parent);
    if (platform::execModal(dialoog) != QDialog::Accepted)
        return std::nullopt;
    return KirjutaYhenduseSatted(initString, dialoog.Satted());
}

}  // namespace tamme::forms
