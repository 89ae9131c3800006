#include "frame/forms/Alusvorm.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QProxyStyle>
#include <QWindow>

namespace tamme::forms {

namespace {

const char* const kCategoryProperty = "category";
const char* const kImageIndexProperty = "imageIndex";

QPointer<QWidget>& mainFormSlot() {
    static QPointer<QWidget> slot;
    return slot;
}

// The widget's usual style, but a password is masked with "*".
class TarnimisStiil : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Blanks and control characters, as the text-entry rule trims them.
bool isBlank(QChar c) { return c.unicode() <= 0x20; }

}  // namespace

TfmAlusvorm::TfmAlusvorm(QWidget* AOwner)
    : QDialog(AOwner),
      m_acSule(makeAction(QStringLiteral("S&ule"), 7, true)),
      m_acMainValju(makeAction(QStringLiteral("Välju"), 8, false)),
      m_acModalOK(makeAction(QStringLiteral("OK"), 4, false)),
      m_acModalTyhista(makeAction(QStringLiteral("Tühista"), 3, false)) {
    setWindowTitle(QStringLiteral("Alusvorm"));
    resize(988, 665);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    setAutoFillBackground(true);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    setFont(font);

    connect(m_acSule, &QAction::triggered, this, &TfmAlusvorm::acSuleExecute);
    connect(m_acModalOK, &QAction::triggered, this, &TfmAlusvorm::acModalOKExecute);
    connect(m_acModalTyhista, &QAction::triggered, this, &TfmAlusvorm::acModalTyhistaExecute);
}

TfmAlusvorm::~TfmAlusvorm() = default;

QAction* TfmAlusvorm::makeAction(const QString& caption, int imageIndex, bool visible) {
    auto* const action = new QAction(caption, this);
    action->setProperty(kCategoryProperty, QStringLiteral("Vorm"));
    action->setProperty(kImageIndexProperty, imageIndex);
    action->setVisible(visible);
    addAction(action);
    return action;
}

void TfmAlusvorm::SetMainForm(QWidget* form) { mainFormSlot() = form; }

QWidget* TfmAlusvorm::MainForm() { return mainFormSlot(); }

QList<QAction*> TfmAlusvorm::ActionList() const {
    return {m_acSule, m_acMainValju, m_acModalOK, m_acModalTyhista};
}

TFormStyle TfmAlusvorm::FormStyle() const {
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint) ? TFormStyle::fsStayOnTop : TFormStyle::fsNormal;
}

void TfmAlusvorm::SetVisibleFormActions() {
    m_acMainValju->setVisible(MainForm() == this);
    const bool modal = isVisible() && isModal();
    m_acModalOK->setVisible(modal);
    m_acModalTyhista->setVisible(modal);
    const TFormStyle style = FormStyle();
    m_acSule->setVisible(!modal && (style == TFormStyle::fsNormal || style == TFormStyle::fsMDIChild));
}

void TfmAlusvorm::EnsureFormCreated() {
    if (m_created)
        return;
    m_created = true;
    FormCreate();
}

void TfmAlusvorm::FormCreate() {
    m_lastDeactivateTime = QDateTime();
    applyMinimumSize();
}

// The rule is about the whole window, frame included. The frame is what the
// window system reports for the native window, which is made for that here;
// a window system that frames a window only once it is mapped reports none.
void TfmAlusvorm::applyMinimumSize() {
    winId();
    const QMargins raam = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const int raamiLaius = raam.left() + raam.right();
    const int raamiKorgus = raam.top() + raam.bottom();
    // Qt's minimum is of the client area.
    if (width() + raamiLaius > kMinLaiusePiir && minimumWidth() == 0)
        setMinimumWidth(kMinLaius - raamiLaius);
    if (height() + raamiKorgus > kMinKorgusePiir && minimumHeight() == 0)
        setMinimumHeight(kMinKorgus - raamiKorgus);
}

void TfmAlusvorm::FormClose(TCloseAction& Action) {
    if (VabastaSulgemisel)
        Action = TCloseAction::caFree;
}

void TfmAlusvorm::FormDeactivate() { m_lastDeactivateTime = QDateTime::currentDateTime(); }

void TfmAlusvorm::setVisible(bool visible) {
    if (visible)
        EnsureFormCreated();
    QDialog::setVisible(visible);
}

// Every way a form closes (close(), Esc, a modal result) ends here, so this
// is where the close handler decides between hiding and deleting.
void TfmAlusvorm::done(int r) {
    TCloseAction action = TCloseAction::caHide;
    FormClose(action);
    switch (action) {
    case TCloseAction::caNone:
        return;
    case TCloseAction::caMinimize:
        setResult(r);
        showMinimized();
        return;
    case TCloseAction::caFree:
        setAttribute(Qt::WA_DeleteOnClose, true);
        break;
    case TCloseAction::caHide:
        break;
    }
    QDialog::done(r);
}

void TfmAlusvorm::reject() { done(mrCancel); }

void TfmAlusvorm::acSuleExecute() { close(); }

void TfmAlusvorm::acModalOKExecute() { done(mrOK); }

void TfmAlusvorm::acModalTyhistaExecute() { done(mrCancel); }

void TfmAlusvorm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        FormDeactivate();
    QDialog::changeEvent(event);
}

void TfmAlusvorm::GridKeyUp(QObject* Sender, int& Key, Qt::KeyboardModifiers /*Shift*/) {
    if (Key != Qt::Key_Return && Key != Qt::Key_Enter)
        return;
    auto* const view = qobject_cast<QAbstractItemView*>(Sender);
    if (view == nullptr)
        return;
    const QModelIndex current = view->currentIndex();
    if (current.isValid())
        emit view->doubleClicked(current);
}

void TfmAlusvorm::WireGridKeyUp(QAbstractItemView* view) { view->installEventFilter(this); }

bool TfmAlusvorm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyRelease && qobject_cast<QAbstractItemView*>(watched) != nullptr) {
        const auto* const key = static_cast<QKeyEvent*>(event);
        int code = key->key();
        GridKeyUp(watched, code, key->modifiers());
    }
    return QDialog::eventFilter(watched, event);
}

void TfmAlusvorm::SeaParooliVali(QLineEdit* ed) {
    auto* const stiil = new TarnimisStiil;
    stiil->setParent(ed);
    ed->setStyle(stiil);
    ed->setEchoMode(QLineEdit::Password);
}

void TfmAlusvorm::TyhiStringNullSetText(QVariant& Field, const QString& Text) {
    const bool blank = std::all_of(Text.begin(), Text.end(), isBlank);
    Field = blank ? QVariant() : QVariant(Text);
}

}  // namespace tamme::forms
