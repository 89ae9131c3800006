#pragma once
// The funding notice shown for a moment after login: a dialog-bordered window
// with one picture, stretched across its top, that the program draws itself.

#include <QDialog>

class QLabel;

namespace tamme::forms {

class TfmEuroStartUpSplash : public QDialog {
    Q_OBJECT
public:
    static constexpr int kLaius = 702;
    static constexpr int kKorgus = 390;
    static constexpr int kPildiKorgus = 414;  // taller than the window: its foot is cut off

    explicit TfmEuroStartUpSplash(QWidget* owner = nullptr);

    QLabel* Pilt() const { return m_pilt; }

    // The picture at the given size.
    static QPixmap JoonistaPilt(const QSize& suurus);

private:
    QLabel* m_pilt;
};

}  // namespace tamme::forms
