#pragma once
// A message dialog that keeps its buttons below the text, however long the
// text is, and scrolls when the dialog would not fit: at most 600 pixels
// high and 1800 wide, centred on the main form then. It has no close button,
// so it ends only through one of its buttons.

#include "platform/Dialogs.h"

#include <QDialog>
#include <QList>

#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;

namespace tamme::forms {

class TKerivTeade : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxKorgus = 600;
    static constexpr int kMaxLaius = 1800;
    static constexpr int kNuppudeVahe = 20;   // between the text and the buttons
    static constexpr int kAlumineVaru = 60;   // below the buttons

    TKerivTeade(const QString& Msg, platform::DialogKind DlgType, const std::vector<platform::DialogButton>& Buttons,
                int HelpCtx, platform::DialogButton DefaultButton, QWidget* parent = nullptr);

    // The button that ended the dialog; None while it runs.
    platform::DialogButton Tulemus() const { return m_tulemus; }
    int HelpContext() const { return m_helpCtx; }

    QLabel* Teade() const { return m_teade; }
    const QList<QPushButton*>& Nupud() const { return m_nupud; }
    QScrollArea* Kerimisala() const { return m_kerimisala; }
    bool Keritav() const { return m_keritav; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void looSisu(const QString& Msg, platform::DialogKind DlgType,
                 const std::vector<platform::DialogButton>& Buttons, platform::DialogButton DefaultButton);
    void paigutaNupud(int y, int sisuLaius);
    void seaSuurus(int laius, int korgus);
    void vajuta(platform::DialogButton nupp);

    QWidget* m_sisu = nullptr;
    QScrollArea* m_kerimisala = nullptr;
    QLabel* m_teade = nullptr;
    QList<QPushButton*> m_nupud;
    std::vector<platform::DialogButton> m_nupuTahendused;
    platform::DialogButton m_tulemus = platform::DialogButton::None;
    platform::DialogButton m_escNupp = platform::DialogButton::None;
    int m_helpCtx = 0;
    bool m_keritav = false;
};

// Shows the dialog modally and returns the button the user chose.
platform::DialogButton KuvaKerivTeade(const QString& Msg, platform::DialogKind DlgType,
                                      const std::vector<platform::DialogButton>& Buttons, int HelpCtx,
                                      platform::DialogButton DefaultButton);

}  // namespace tamme::forms
