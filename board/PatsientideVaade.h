#pragma once
// The read-only grid of the patient list: whole rows selected, nothing
// editable, movable, resizable, sortable or copyable, the board's header
// style, and a text of its own where there are no rows.

#include <QHeaderView>
#include <QTableView>

namespace tamme::board {

// Header cells in the header style: button-face background, maroon text.
class TPaiseVaade : public QHeaderView {
    Q_OBJECT
public:
    explicit TPaiseVaade(QWidget* parent = nullptr);
    static QColor tekstiVarv();

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

class TPatsientideVaade : public QTableView {
    Q_OBJECT
public:
    explicit TPatsientideVaade(QWidget* parent = nullptr);

    // Shown where the rows would be when there are none.
    void seaTyhjaTekst(const QString& tekst) { m_tyhjaTekst = tekst; }
    const QString& tyhjaTekst() const { return m_tyhjaTekst; }

    // Row heights follow the font; call after the font changes.
    void sobitaReaKorgus();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_tyhjaTekst;
};

}  // namespace tamme::board
