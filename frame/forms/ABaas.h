#pragma once
// The login dialog: user name and password for the database login, the
// connection settings, the password change, and a confirmation before the
// user leaves the program from it. A new dialog is made for every attempt;
// what the user types reaches the host (the data module) as soon as a field
// loses the focus, and again on OK.
//
// Also the small connection-settings dialog that edits the data-link file:
// server, database and integrated security.

#include "frame/forms/Alusvorm.h"

#include <QString>

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tamme::forms {

// What the login dialog needs of the data module.
class IABaasHost {
public:
    virtual ~IABaasHost() = default;
    virtual QString VersioonNr() const = 0;
    virtual void SetKasutajaNimi(const QString& nimi) = 0;
    virtual void SetParool(const QString& parool) = 0;
    // The password change; True when the password was changed.
    virtual bool VahetaParooli(bool TyhistaLubatud) = 0;
    // The user confirmed leaving the program.
    virtual void LopetaRakendus() = 0;

    // Connection settings.
    // A host program supplies server and database (launcher mode).
    virtual bool KaivitajaAnnabParameetrid() const = 0;
    virtual void InitConnectionString(bool KysiParameetreid) = 0;
    // The data-link file's full path; empty when the connection names none.
    virtual QString UDLFail() const = 0;
    // The connection's own string, and its replacement (the host reopens an
    // open connection with the new one).
    virtual QString YhenduseString() const = 0;
    virtual void SeaYhenduseString(const QString& uus) = 0;
};

class TfmABaas : public TfmAlusvorm {
    Q_OBJECT
public:
    static constexpr int kLaius = 328;
    static constexpr int kKorgus = 234;

    // The host must outlive the dialog.
    explicit TfmABaas(IABaasHost& host, QWidget* AOwner = nullptr);
    ~TfmABaas() override;

    void FormCreate() override;
    void FormClose(TCloseAction& Action) override;
    void FormShow();
    void FormActivate();
    void done(int r) override;

    QLineEdit* edKasutaja() const { return m_edKasutaja; }
    QLineEdit* edParool() const { return m_edParool; }
    QPushButton* bbOK() const { return m_bbOK; }
    QPushButton* bbVahetaParooli() const { return m_bbVahetaParooli; }
    QPushButton* bbYhendusParameetrid() const { return m_bbYhendusParameetrid; }
    QPushButton* bbValju() const { return m_bbValju; }
    QLabel* lbAppTitle() const { return m_lbAppTitle; }
    QLabel* laVersioon() const { return m_laVersioon; }
    QLabel* imLogo() const { return m_imLogo; }
    QLabel* imIkoon() const { return m_imIkoon; }
    QAction* acVahetaParooli() const { return m_acVahetaParooli; }
    QAction* acSatiYhendus() const { return m_acSatiYhendus; }

    // The picture of the heading, drawn by the program.
    static QPixmap JoonistaLogo(const QSize& suurus);

public slots:
    void bbOKClick();
    void acVahetaParooliExecute();
    void acSatiYhendusExecute();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void looPais();
    void looValjad();
    void looNupud();
    void edKasutajaExit();
    void edParoolExit();
    bool edKasutajaKeyDown(int key);
    bool edParoolKeyDown(int key);
    void muudaUDLFaili(const QString& fail);
    void muudaYhenduseStringi();

    IABaasHost& m_host;
    QWidget* m_paTop = nullptr;
    QLabel* m_imLogo = nullptr;
    QLabel* m_imIkoon = nullptr;
    QLabel* m_lbAppTitle = nullptr;
    QLabel* m_laVersioon = nullptr;
    QWidget* m_paKasutajaNimiParool = nullptr;
    QLineEdit* m_edKasutaja = nullptr;
    QLineEdit* m_edParool = nullptr;
    QPushButton* m_bbOK = nullptr;
    QPushButton* m_bbVahetaParooli = nullptr;
    QPushButton* m_bbYhendusParameetrid = nullptr;
    QPushButton* m_bbValju = nullptr;
    QAction* m_acVahetaParooli = nullptr;
    QAction* m_acSatiYhendus = nullptr;
    int m_lopetusTulemus = 0;  // the result the dialog is being closed with
};

// The connection settings that the small dialog edits.
struct TYhenduseSatted {
    QString Server;
    QString Andmebaas;
    bool IntegreeritudTurve = false;
};

// Reads the settings out of a connection's initialization string.
TYhenduseSatted LoeYhenduseSatted(const QString& initString);
// Writes them into the string; every other entry (the provider first of all) stays.
QString KirjutaYhenduseSatted(QString initString, const TYhenduseSatted& satted);

class TfmYhenduseSatted : public QDialog {
    Q_OBJECT
public:
    explicit TfmYhenduseSatted(const TYhenduseSatted& satted, QWidget* parent = nullptr);
    TYhenduseSatted Satted() const;

    QLineEdit* edServer() const { return m_edServer; }
    QLineEdit* edAndmebaas() const { return m_edAndmebaas; }
    QCheckBox* cbIntegreeritud() const { return m_cbIntegreeritud; }

private:
    QLineEdit* m_edServer;
    QLineEdit* m_edAndmebaas;
    QCheckBox* m_cbIntegreeritud;
};

// Shows the settings dialog for the string; the edited string, or nothing
// when the user cancelled.
std::optional<QString> SatiYhendus(const QString& initString, QWidget* parent);

}  // namespace tamme::forms
