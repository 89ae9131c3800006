#pragma once
// The data module's side of the password change: it shows the database-bound
// dialog, changes the login's password over the main connection, turns the
// server's refusals into messages the user can act on, and, when the server
// refuses the old login until its password is changed, makes the change while
// logging in with the old and the new password.

#include "db/Database.h"
#include "frame/forms/ParooliVahetus.h"

#include <QList>
#include <QString>

namespace tamme {

class TdmAbaas;

// The server's answer to a failed step: the first error that carries a
// native number, else the driver's own text with the code 0.
struct ServeriVastus {
    int kood = 0;
    QString tekst;
};
ServeriVastus LoeServeriVastus(const db::DbException& e);

// The exception for a refused step: user errors for the refusals the user can
// act on, the server's own text otherwise. sisselogimisel: the refusal came
// from the login that carried the new password.
[[noreturn]] void ViskaParooliMuutmiseViga(const ServeriVastus& vastus, bool sisselogimisel);

class ParooliVahetus : public forms::IParooliVahetusHost {
public:
    static constexpr int kMuutmiseAegSek = 300;
    static constexpr int kPeabVahetama = 18488;

    explicit ParooliVahetus(TdmAbaas& dm);
    ~ParooliVahetus() override;
    ParooliVahetus(const ParooliVahetus&) = delete;
    ParooliVahetus& operator=(const ParooliVahetus&) = delete;

    // Shows the dialog; True when the password was changed. Without
    // cancelling, giving up ends the application. Silent mode: False at once.
    bool VahetaParooli(bool TyhistaLubatud);

    // Leaves the user name and the password that works in the data module:
    // the new one after a change, the old one after a refusal.
    bool MuudaParool(const QString& kasutaja, const QString& vana, const QString& uus) override;
    db::Connection& Yhendus() override;
    void LopetaRakendus() override;
    void NaitaErind(const QObject* saatja, const std::exception& e) override;

private:
    void muudaAndmebaasis(const QString& vana, const QString& uus);
    void muudaSisselogimisel(const QString& uus);
    void avaUueParooliga();

    TdmAbaas& m_dm;
    db::Query quMuudaParooli;
};

// The statements sent from here, as they are sent.
namespace sql {
extern const QString kMuudaParooli;
}  // namespace sql

}  // namespace tamme
