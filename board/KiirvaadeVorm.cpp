#include "board/KiirvaadeVorm.h"

#include "board/LahtriDelegaat.h"
#include "board/PatsientideMudel.h"
#include "board/PatsientideVaade.h"
#include "board/Taimer.h"
#include "board/Veerud.h"
#include "frame/Abaas.h"
#include "frame/AbaasGlobals.h"
#include "frame/Rakendus.h"
#include "frame/VeaRaportid.h"
#include "frame/YhenduseSundmused.h"
#include "frame/common/Vead.h"
#include "platform/Platform.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QVBoxLayout>

#include <stdexcept>

namespace tamme {

namespace {

const QString kIntervalliVoti = QStringLiteral("PatsNimekiriEkraanVarkendamiseIntervall");
const QString kYksuseVoti = QStringLiteral("PatsNimekiriEkraanYksusID");
const QString kVoti = QStringLiteral("AlgParVoti");
const QString kVaartus = QStringLiteral("ParIntVal");
const QString kNimekirjaNimi = QStringLiteral("prPatsientideNimekiriEkraanil");

TdmAbaas& andmemoodul()
{
    if (dmAbaas == nullptr)
        throw std::logic_error("TfmKiirvaadeVorm needs the data module");
    return *dmAbaas;
}

QString seadeTeade(const QString& voti)
{
    return QStringLiteral("Tabelist ALGVAARTUSED ei leitud antud tööjaamaga seotud kirjele %1 vastavat väärtust "
                          "(ParIntVal).")
        .arg(voti);
}

QFont kiri(int pikslit)
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(pikslit);
    return f;
}

}  // namespace

TfmKiirvaadeVorm::TfmKiirvaadeVorm(QWidget* AOwner)
    : TfmAlusvorm(AOwner),
      m_dm(andmemoodul()),
      m_prPatsientideNimekiriEkraanil(&m_dm.dbRaAndm),
      m_prPatsientideNimekiriEkraanil_Seaded(&m_dm.dbRaAndm),
      m_dsPatsientideNimekiriEkraanil(new board::TPatsientideMudel(this)),
      m_TimerNimekiri(new board::TTaimer(kAlgneIntervall, this))
{
    // Error reports name the active control and the sender by these names.
    setObjectName(QStringLiteral("fmKiirvaadeVorm"));
    m_TimerNimekiri->setObjectName(QStringLiteral("TimerNimekiri"));
    setWindowTitle(QStringLiteral("ZAV"));
    // The application's main form: its exit action shows, and message windows centre on it.
    SetMainForm(this);
    // A main window, not a dialog: window managers let it be maximised.
    setWindowFlags(Qt::Window);

    using db::FieldType;
    using db::ParamDirection;
    auto& nimekiri = m_prPatsientideNimekiriEkraanil;
    nimekiri.setProcedureName(QStringLiteral("pr_PatsientideNimekiriEkraanil"));
    nimekiri.params().add(QStringLiteral("@RETURN_VALUE"), FieldType::Integer, ParamDirection::ReturnValue);
    nimekiri.params().add(QStringLiteral("@VastuvotuYksusID"), FieldType::Integer);
    nimekiri.params().add(QStringLiteral("@Alates"), FieldType::DateTime);
    nimekiri.params().add(QStringLiteral("@Kuni"), FieldType::DateTime);
    auto& seaded = m_prPatsientideNimekiriEkraanil_Seaded;
    seaded.setProcedureName(QStringLiteral("pr_PatsientideNimekiriEkraanil_Seaded"));
    seaded.params().add(QStringLiteral("@ToojaamId"), FieldType::Integer);

    looVaade();
    seaAknaSuurus();

    m_TimerNimekiri->OnTimer = [this] {
        // Nothing may escape into the event loop; the window stays open.
        try {
            TimerNimekiriTimer();
        } catch (const std::exception& e) {
            TeataVarskenduseViga(e);
        }
    };
}

TfmKiirvaadeVorm::~TfmKiirvaadeVorm() = default;

void TfmKiirvaadeVorm::ValmistaJoonistamine()
{
    for (const QFont& f : {kiri(kKirjaKorgus), kiri(kPaiseKirjaKorgus), QApplication::font(),
                           QApplication::font("QHeaderView")})
        QFontMetrics(f).height();
    QAccessible::isActive();
}

void TfmKiirvaadeVorm::looVaade()
{
    m_grPatsiendid = new board::TPatsientideVaade(this);
    m_grPatsiendid->setObjectName(QStringLiteral("grPatsiendid"));
    auto* paigutus = new QVBoxLayout(this);
    paigutus->setContentsMargins(0, 0, 0, 0);
    paigutus->addWidget(m_grPatsiendid);

    board::TPatsientideVaade& vaade = *m_grPatsiendid;
    vaade.setFont(kiri(kKirjaKorgus));
    vaade.horizontalHeader()->setFont(kiri(kPaiseKirjaKorgus));
    vaade.seaTyhjaTekst(QStringLiteral(" "));
    vaade.setModel(m_dsPatsientideNimekiriEkraanil);
    for (const board::TVeeruKirjeldus& k : board::veerud()) {
        const int nr = board::veeruNr(k.veerg);
        if (k.peidetud())
            vaade.setColumnHidden(nr, true);
        else
            vaade.setColumnWidth(nr, k.laius);
    }
    vaade.sobitaReaKorgus();

    m_joonistaja = new board::TLahtriDelegaat(*m_dsPatsientideNimekiriEkraanil, vaade, &vaade);
    m_joonistaja->patsiendiNimeKasitleja = [this](board::TLahtriLoend& l) {
        cxGridPatsiendidDBTableViewpatsiendidPatsiendiNimiCustomDrawCell(l);
    };
    m_joonistaja->vaateKasitleja = [this](board::TLahtriLoend& l) {
        cxGridPatsiendidDBTableViewpatsiendidCustomDrawCell(l);
    };
    vaade.setItemDelegate(m_joonistaja);
}

// Without a window manager nothing maximises the window, so it is also given
// the screen's whole available area.
void TfmKiirvaadeVorm::seaAknaSuurus()
{
    if (const QScreen* ekraan = screen())
        setGeometry(ekraan->availableGeometry());
    setWindowState(windowState() | Qt::WindowMaximized);
}

void TfmKiirvaadeVorm::FormCreate()
{
    TfmAlusvorm::FormCreate();
    try {
        LaeSeaded();
        TimerNimekiriTimer();
    } catch (const std::exception& e) {
        TRakendus::NaitaErind(this, e);
    }
}

void TfmKiirvaadeVorm::LaeSeaded()
{
    kontrolliVersiooni();

    m_yksusTeada = false;
    auto& seaded = m_prPatsientideNimekiriEkraanil_Seaded;
    seaded.close();
    seaded.params().setValue(QStringLiteral("@ToojaamId"), m_dm.ToojaamId());
    seaded.open();
    m_TimerNimekiri->SetInterval(loeSeadeVaartus(kIntervalliVoti));
    // Leaves the settings on the unit's row, which every refresh reads.
    loeSeadeVaartus(kYksuseVoti);
    m_yksusTeada = true;
}

void TfmKiirvaadeVorm::kontrolliVersiooni()
{
    try {
        if (m_dm.KasBaasisLeidubUuemVersioon(ProgrammiSisemineNimi + platform::executableSuffix())) {
            // Ends also when updates were declined: then nothing is flagged
            // and the program just ends.
            m_dm.Uuenda();
            SooviLopetamist();
        }
    } catch (const std::exception& e) {
        throw Exception(QStringLiteral("Programmi värskendamisel viga:") + exceptionMessage(e));
    }
}

int TfmKiirvaadeVorm::loeSeadeVaartus(const QString& voti)
{
    auto& seaded = m_prPatsientideNimekiriEkraanil_Seaded;
    if (!seaded.locate(kVoti, voti) || seaded.isNull(kVaartus))
        throw Exception(seadeTeade(voti));
    return seaded.value(kVaartus).toInt();
}

void TfmKiirvaadeVorm::TimerNimekiriTimer()
{
    m_TimerNimekiri->SetEnabled(false);
    const auto lubaUuesti = qScopeGuard([this] { m_TimerNimekiri->SetEnabled(true); });
    if (!m_yksusTeada)
        return;
    const QVariant yksus = m_prPatsientideNimekiriEkraanil_Seaded.value(kVaartus);
    suleNimekiri();
    // The grid shows the closed list's rows until the new list replaces them;
    // a list that did not open leaves it empty, as a closed dataset does.
    const auto tyhjendaKuiAvamata = qScopeGuard([this] {
        if (!m_prPatsientideNimekiriEkraanil.isOpen())
            m_dsPatsientideNimekiriEkraanil->seaAndmed(nullptr);
    });
    auto& p = m_prPatsientideNimekiriEkraanil.params();
    p.setValue(QStringLiteral("@VastuvotuYksusID"), yksus);
    p.setValue(QStringLiteral("@Alates"), m_dm.getDate().addDays(-kPerioodiPaevi));
    p.setValue(QStringLiteral("@Kuni"), m_dm.getDate());
    avaNimekiri();
}

void TfmKiirvaadeVorm::TeataVarskenduseViga(const std::exception& e)
{
    // While the link is down every command fails only because of it.
    const QString& kaotuseViga = m_dm.yhenduseSundmused().YhenduseKaotuseViga();
    const Exception yhenduseKaotus(kaotuseViga);
    const std::exception& pohjus = kaotuseViga.isEmpty() ? e : yhenduseKaotus;
    if (m_veaKuvaLahti) {
        m_dm.veaRaportid().KoostaVeaRaport(m_TimerNimekiri, &pohjus, QString(), std::nullopt);
        return;
    }
    m_veaKuvaLahti = true;
    const auto suletud = qScopeGuard([this] { m_veaKuvaLahti = false; });
    TRakendus::NaitaErind(m_TimerNimekiri, pohjus);
}

void TfmKiirvaadeVorm::suleNimekiri()
{
    m_prPatsientideNimekiriEkraanil.close();
}

void TfmKiirvaadeVorm::avaNimekiri()
{
    auto& nimekiri = m_prPatsientideNimekiriEkraanil;
    nimekiri.open();
    try {
        board::kontrolliTulemuseVeerud(*nimekiri.recordSet(), kNimekirjaNimi);
    } catch (...) {
        nimekiri.close();
        throw;
    }
    m_dsPatsientideNimekiriEkraanil->seaAndmed(nimekiri.recordSet());
}

void TfmKiirvaadeVorm::cxGridPatsiendidDBTableViewpatsiendidCustomDrawCell(board::TLahtriLoend& lahter)
{
    board::varviLahter(lahter);
}

void TfmKiirvaadeVorm::cxGridPatsiendidDBTableViewpatsiendidPatsiendiNimiCustomDrawCell(board::TLahtriLoend& lahter)
{
    board::varviPatsiendiNimi(lahter);
}

// Escape does not close the board as it would a dialog.
void TfmKiirvaadeVorm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    TfmAlusvorm::keyPressEvent(event);
}

}  // namespace tamme
