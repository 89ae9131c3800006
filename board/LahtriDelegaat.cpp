#include "board/LahtriDelegaat.h"

#include "board/PatsientideMudel.h"
#include "board/TriaaziIkoonid.h"

#include <QAbstractItemView>
#include <QPainter>

namespace tamme::board {

TLahtriDelegaat::TLahtriDelegaat(const TPatsientideMudel& mudel, const QAbstractItemView& vaade, QObject* parent)
    : QStyledItemDelegate(parent), m_mudel(mudel), m_vaade(vaade)
{
}

// The selection is hidden while the grid does not have the focus.
bool TLahtriDelegaat::onValitud(const QStyleOptionViewItem& option) const
{
    return option.state.testFlag(QStyle::State_Selected) && m_vaade.hasFocus();
}

void TLahtriDelegaat::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const TSisuvarvid sisuvarvid = TSisuvarvid::paletist(m_vaade.palette(), m_vaade.alternatingRowColors());
    const bool valitud = onValitud(option);
    const QPalette& palett = m_vaade.palette();
    TLahtriLoend lahter{
        .louend = *painter,
        .ala = option.rect,
        .mudel = m_mudel,
        .sisuvarvid = sisuvarvid,
        .rida = index.row(),
        .veerg = static_cast<Veerg>(index.column()),
        .valitud = valitud,
        .taust = valitud ? palett.color(QPalette::Active, QPalette::Highlight) : sisuvarvid.reaTaust(index.row()),
        .tekstiVarv = valitud ? palett.color(QPalette::Active, QPalette::HighlightedText) : sisuvarvid.tekst,
        .paks = false,
    };

    painter->save();
    if (lahter.veerg == Veerg::PatsiendiNimi && patsiendiNimeKasitleja)
        patsiendiNimeKasitleja(lahter);
    if (vaateKasitleja)
        vaateKasitleja(lahter);
    joonistaSisu(lahter, option.font);
    painter->restore();
}

void TLahtriDelegaat::joonistaSisu(const TLahtriLoend& lahter, const QFont& font) const
{
    QPainter& p = lahter.louend;
    p.fillRect(lahter.ala, lahter.taust);
    p.setClipRect(lahter.ala);
    if (lahter.veerg == Veerg::triaaz) {
        const QImage ikoon = triaaziIkoon(m_mudel.vaartus(lahter.rida, Veerg::triaaz));
        if (!ikoon.isNull()) {
            QRect koht(QPoint(), ikoon.size());
            koht.moveCenter(lahter.ala.center());
            p.drawImage(koht.topLeft(), ikoon);
        }
        return;
    }
    QFont kiri = font;
    kiri.setBold(lahter.paks);
    p.setFont(kiri);
    p.setPen(lahter.tekstiVarv);
    p.drawText(lahter.ala.adjusted(kTekstiVahe, 0, -kTekstiVahe, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               m_mudel.kuvaTekst(lahter.rida, lahter.veerg));
}

}  // namespace tamme::board
