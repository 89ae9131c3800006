#pragma once
// Draws the patient list's data cells: the canvas starts with the grid's
// normal colours (selection included), the patient column's own handler and
// then the view's handler adjust it, and the cell is drawn with what they
// left: background, font style, text colour, and in the triage column the
// level's icon instead of text.

#include "board/LahtriJoonistus.h"

#include <QFont>
#include <QStyledItemDelegate>

#include <functional>

class QAbstractItemView;

namespace tamme::board {

class TPatsientideMudel;

class TLahtriDelegaat : public QStyledItemDelegate {
    Q_OBJECT
public:
    using Kasitleja = std::function<void(TLahtriLoend&)>;

    TLahtriDelegaat(const TPatsientideMudel& mudel, const QAbstractItemView& vaade, QObject* parent = nullptr);

    Kasitleja patsiendiNimeKasitleja;  // runs first, for the patient column only
    Kasitleja vaateKasitleja;          // runs for every cell

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override { return nullptr; }

private:
    bool onValitud(const QStyleOptionViewItem& option) const;
    void joonistaSisu(const TLahtriLoend& lahter, const QFont& font) const;

    const TPatsientideMudel& m_mudel;
    const QAbstractItemView& m_vaade;
};

}  // namespace tamme::board
