#pragma once
// The base of the program's own forms: common defaults, the four standard
// actions, the minimum-size rule, the time of the last deactivation and an
// opt-in mode in which a closed form deletes itself.

#include <QAction>
#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QVariant>

class QAbstractItemView;
class QLineEdit;

namespace tamme::forms {

enum class TCloseAction { caNone, caHide, caFree, caMinimize };
enum class TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };

class TfmAlusvorm : public QDialog {
    Q_OBJECT
public:
    // Modal results, as exec() returns them.
    static constexpr int mrOK = 1;
    static constexpr int mrCancel = 2;

    // Forms wider (higher) than the threshold, frame included, get a minimum
    // width (height) of the whole window unless one is set already.
    static constexpr int kMinLaiusePiir = 620;
    static constexpr int kMinLaius = 620;
    static constexpr int kMinKorgusePiir = 460;
    static constexpr int kMinKorgus = 420;

    explicit TfmAlusvorm(QWidget* AOwner = nullptr);
    ~TfmAlusvorm() override;

    // The application's main form, for the exit action's visibility.
    static void SetMainForm(QWidget* form);
    static QWidget* MainForm();

    QAction* acSule() const { return m_acSule; }
    QAction* acMainValju() const { return m_acMainValju; }
    QAction* acModalOK() const { return m_acModalOK; }
    QAction* acModalTyhista() const { return m_acModalTyhista; }
    QList<QAction*> ActionList() const;

    // From now on a close deletes the form; the caller's pointer, which
    // this call points at the form, then reads null.
    template <class T>
    void FreeAndNilOnClose(QPointer<T>& Vormiviit) {
        VabastaSulgemisel = true;
        Vormiviit = qobject_cast<T*>(this);
    }

    virtual void SetVisibleFormActions();
    virtual TFormStyle FormStyle() const;

    // Runs once, at the latest just before the form is first shown, so that
    // it sees the size a descendant's constructor gave the form. A
    // descendant's override calls this one first.
    virtual void FormCreate();
    virtual void FormClose(TCloseAction& Action);
    virtual void FormDeactivate();
    // Runs FormCreate now unless it has run.
    void EnsureFormCreated();

    const QDateTime& LastDeactivateTime() const { return m_lastDeactivateTime; }

    // Enter released on an item view acts as a double click on its current
    // row: its doubleClicked handlers run. Other keys and senders: nothing.
    void GridKeyUp(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    // Routes the view's key releases to GridKeyUp.
    void WireGridKeyUp(QAbstractItemView* view);

    // Makes ed a password field that shows one "*" for every character,
    // whatever the style would draw.
    static void SeaParooliVali(QLineEdit* ed);

    // Blank text (only spaces and control characters) stores Null; any
    // other text is stored as typed, untrimmed.
    static void TyhiStringNullSetText(QVariant& Field, const QString& Text);

    void done(int r) override;
    void reject() override;
    void setVisible(bool visible) override;

    bool VabastaSulgemisel = false;

public slots:
    void acSuleExecute();
    void acModalOKExecute();
    void acModalTyhistaExecute();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* makeAction(const QString& caption, int imageIndex, bool visible);
    void applyMinimumSize();

    QAction* m_acSule;
    QAction* m_acMainValju;
    QAction* m_acModalOK;
    QAction* m_acModalTyhista;
    QDateTime m_lastDeactivateTime;  // null until the first deactivation
    bool m_created = false;
};

}  // namespace tamme::forms
