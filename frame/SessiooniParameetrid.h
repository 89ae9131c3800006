#pragma once
// The session row: after every connect the server is told which program runs
// where, and answers with the program's, the user's, the institution's and the
// workstation's data, which the data module keeps for the rest of the system.

#include "db/Database.h"
#include "frame/common/Yldine.h"

#include <functional>

namespace tamme {

class TdmAbaas;

class SessiooniParameetrid {
public:
    explicit SessiooniParameetrid(TdmAbaas& dm);

    // Runs sp_SessiooniParameetrid and stores its first row. A failed
    // statement raises a plain tamme::Exception with the driver's text; a
    // missing required column or a value of the wrong type goes to the abort
    // routine, with the members before it already stored.
    void LaeSessiooniParameetrid();

    // Gathers the system facts for the statement; replaceable for tests.
    std::function<void(TTervikonSystemInformation&)> loeSysteemiInfo = [](TTervikonSystemInformation& i) {
        LoeSysteemiInfo(i);
    };

    // Declared sizes of the statement's text parameters; longer values are cut.
    static constexpr int kVersiooniPikkus = 50;
    static constexpr int kArvutiNimePikkus = 25;
    static constexpr int kWindowsEditioniPikkus = 255;
    static constexpr int kSysteemiTyybiPikkus = 10;
    static constexpr int kMonitorideResolutsiooniPikkus = 255;

private:
    void seaParameetrid();
    void loeRida();

    TdmAbaas& m_dm;
    db::Query quSessiooniParameetrid;
};

// The statements sent from here, as they are sent.
namespace sql {
extern const QString kSessiooniParameetrid;
}  // namespace sql

}  // namespace tamme
