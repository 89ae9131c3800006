#pragma once
// The patient board: the program's one window, a maximised read-only grid in
// large type listing the patients of one receiving unit over the last 30
// days. Which unit and how often the list refreshes are the workstation's
// settings, read once when the window is created.

#include "board/LahtriJoonistus.h"
#include "db/Database.h"
#include "frame/forms/Alusvorm.h"

#include <QFont>

namespace tamme {

class TdmAbaas;

namespace board {
class TLahtriDelegaat;
class TPatsientideMudel;
class TPatsientideVaade;
class TTaimer;
}  // namespace board

class TfmKiirvaadeVorm : public forms::TfmAlusvorm {
    Q_OBJECT
public:
    static constexpr int kAlgneIntervall = 10000;
    static constexpr int kPerioodiPaevi = 30;
    static constexpr int kKirjaKorgus = 48;
    static constexpr int kPaiseKirjaKorgus = 41;

    // Takes its connection and services from the data module dmAbaas, which
    // must exist.
    explicit TfmKiirvaadeVorm(QWidget* AOwner = nullptr);
    ~TfmKiirvaadeVorm() override;

    // Loads what the window's first drawing takes from the system: the font
    // database, the board's typefaces and the accessibility bridge. Done once
    // per process; called early, it runs while the login waits for the server
    // instead of before the board shows.
    static void ValmistaJoonistamine();

    // Base creation, settings and version check, first refresh. Failures are
    // reported through the application's exception display and the window
    // still opens.
    void FormCreate() override;
    // The refresh: on every timer event and once at creation. Raises what the
    // list's open raised; the timer is enabled again in every case.
    void TimerNimekiriTimer();
    void cxGridPatsiendidDBTableViewpatsiendidCustomDrawCell(board::TLahtriLoend& lahter);
    void cxGridPatsiendidDBTableViewpatsiendidPatsiendiNimiCustomDrawCell(board::TLahtriLoend& lahter);

    // Components.
    board::TPatsientideVaade& grPatsiendid() const { return *m_grPatsiendid; }
    board::TPatsientideMudel& dsPatsientideNimekiriEkraanil() const { return *m_dsPatsientideNimekiriEkraanil; }
    db::StoredProc& prPatsientideNimekiriEkraanil() { return m_prPatsientideNimekiriEkraanil; }
    db::StoredProc& prPatsientideNimekiriEkraanil_Seaded() { return m_prPatsientideNimekiriEkraanil_Seaded; }
    board::TTaimer& TimerNimekiri() const { return *m_TimerNimekiri; }

    // The settings named the receiving unit; until then refreshes do nothing.
    bool OnYksusTeada() const { return m_yksusTeada; }

    // A failed timed refresh goes to the application's exception display as
    // the timer's, telling the first database error of the failure. While that display
    // is open (a modal box keeps the timer running) later failures are only
    // logged, so an outage never stacks boxes on the wall.
    void TeataVarskenduseViga(const std::exception& e);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void LaeSeaded();
    void kontrolliVersiooni();
    int loeSeadeVaartus(const QString& voti);
    void suleNimekiri();
    void avaNimekiri();
    void looVaade();
    void seaAknaSuurus();

    TdmAbaas& m_dm;
    db::StoredProc m_prPatsientideNimekiriEkraanil;
    db::StoredProc m_prPatsientideNimekiriEkraanil_Seaded;
    board::TPatsientideMudel* m_dsPatsientideNimekiriEkraanil = nullptr;  // owned by the form
    board::TPatsientideVaade* m_grPatsiendid = nullptr;                   // owned by the form
    board::TLahtriDelegaat* m_joonistaja = nullptr;                       // owned by the grid
    board::TTaimer* m_TimerNimekiri = nullptr;                            // owned by the form
    bool m_yksusTeada = false;
    bool m_veaKuvaLahti = false;
};

}  // namespace tamme
