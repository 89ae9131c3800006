#pragma once
// The password change dialog. TfmParooliVahetus checks what the user typed,
// counts the attempts and shows the outcome; the two real operations (check
// the old password, change it) are virtual, so that a descendant can bind
// them to a database. An administrator mode resets another login's password
// through a stored procedure.
//
// TfmParooliVahetusImplementation is the dialog bound to the data module: it
// checks nothing itself and leaves the change to the host, which reports the
// server's refusals as exceptions.

#include "db/Database.h"
#include "frame/common/Vead.h"
#include "frame/forms/Alusvorm.h"

#include <QString>

#include <exception>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tamme::forms {

// The old password is wrong or could not be checked.
class EVanaVigane : public Exception {
public:
    using Exception::Exception;
    QString className() const override { return QStringLiteral("EVanaVigane"); }
};

// (user name, old password, new password) -> success.
using TParoolivahetusEvent =
    std::function<bool(const QString& Kasutajanimi, const QString& VanaParool, const QString& UusParool)>;

class TfmParooliVahetus : public TfmAlusvorm {
    Q_OBJECT
public:
    static constexpr int kLaius = 410;
    static constexpr int kKorgus = 159;
    static constexpr int kMinParooliPikkus = 3;
    static constexpr int kLubatudKordi = 3;

    // adminYhendus: where administrator mode runs its procedure (may be null
    // when that mode is not used). It must outlive the dialog.
    explicit TfmParooliVahetus(QWidget* AOwner = nullptr, db::Connection* adminYhendus = nullptr);
    ~TfmParooliVahetus() override;

    // Shows the dialog modally for the user's own password; True when it
    // ended with a successful change. Without cancelling, any other end
    // asks the application to end.
    bool MuudaParooli(bool TyhistaLubatud, const QString& kasutajanimi);
    bool MuudaParooli();
    // Resets the named login's password; the old password plays no part.
    bool MuudaParooliAdmin(const QString& kasutajanimi);

    virtual bool KontrolliVanaParool();
    virtual bool MuudaParool();

    TParoolivahetusEvent OnKontrolliVanaParool;
    TParoolivahetusEvent OnMuudaParool;

    void FormShow();
    void FormActivate();
    void FormClose(TCloseAction& Action) override;
    void done(int r) override;
    // Raises the user's input errors and the failures of the change; the
    // dialog stays open after each.
    void bbOKClick();
    void edUusChange();
    // True when the key was taken.
    bool edKordusKeyDown(int key);

    QLineEdit* edKasutaja() const { return m_edKasutaja; }
    QLineEdit* edVana() const { return m_edVana; }
    QLineEdit* edUus() const { return m_edUus; }
    QLineEdit* edKordus() const { return m_edKordus; }
    QLabel* laKasutaja() const { return m_laKasutaja; }
    QLabel* laVana() const { return m_laVana; }
    QLabel* laUus() const { return m_laUus; }
    QLabel* laUusKordus() const { return m_laUusKordus; }
    QWidget* frOKTyhista() const { return m_frOKTyhista; }
    QPushButton* buOK() const { return m_buOK; }
    QPushButton* buTyhista() const { return m_buTyhista; }
    int Kordi() const { return kordi; }
    bool Admin() const { return FAdmin; }

protected:
    // Where a failure of the OK click goes; a descendant hands it to the
    // application's exception display.
    virtual void NaitaErind(const std::exception& e);
    // Asks the application to end.
    virtual void LopetaRakendus();

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void looValjad();
    void looNupud();
    void okKlikk();
    void kasutajaOK();
    void adminOK();
    void kontrolliVanaParooli();
    void UuendaOKNuppu();
    void LopetaVeaga(const QString& teade);
    void soovitaLopetamist();

    QLabel* m_laKasutaja = nullptr;
    QLabel* m_laVana = nullptr;
    QLabel* m_laUus = nullptr;
    QLabel* m_laUusKordus = nullptr;
    QLineEdit* m_edKasutaja = nullptr;
    QLineEdit* m_edVana = nullptr;
    QLineEdit* m_edUus = nullptr;
    QLineEdit* m_edKordus = nullptr;
    QWidget* m_frOKTyhista = nullptr;
    QPushButton* m_buOK = nullptr;
    QPushButton* m_buTyhista = nullptr;
    db::StoredProc prAdmin_MuudaParool;
    int kordi = 0;
    bool FAdmin = false;
    int m_lopetusTulemus = 0;  // the result the dialog is being closed with
    bool m_lopetamineSoovitud = false;
};

// What the database-bound dialog needs of the data module.
class IParooliVahetusHost {
public:
    virtual ~IParooliVahetusHost() = default;
    // Changes the login's password; False or an exception when it was not
    // changed (user errors for the refusals the user can act on).
    virtual bool MuudaParool(const QString& kasutaja, const QString& vana, const QString& uus) = 0;
    // The connection of administrator mode.
    virtual db::Connection& Yhendus() = 0;
    virtual void LopetaRakendus() = 0;
    virtual void NaitaErind(const QObject* saatja, const std::exception& e) = 0;
};

class TfmParooliVahetusImplementation : public TfmParooliVahetus {
    Q_OBJECT
public:
    // The host must outlive the dialog.
    explicit TfmParooliVahetusImplementation(IParooliVahetusHost& host, QWidget* AOwner = nullptr);

    // The server checks the old password as part of the change.
    bool KontrolliVanaParool() override { return true; }
    bool MuudaParool() override;

protected:
    void NaitaErind(const std::exception& e) override;
    void LopetaRakendus() override;

private:
    IParooliVahetusHost& m_host;
};

}  // namespace tamme::forms
