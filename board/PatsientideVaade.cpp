#include "board/PatsientideVaade.h"

#include "board/LahtriJoonistus.h"
#include "board/TriaaziIkoonid.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

namespace tamme::board {

namespace {

constexpr int kReaVahe = 4;

}  // namespace

TPaiseVaade::TPaiseVaade(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsMovable(false);
    setSectionsClickable(false);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setSectionResizeMode(QHeaderView::Fixed);
    setStretchLastSection(false);
}

QColor TPaiseVaade::tekstiVarv() { return varvid::pruunikaspunane; }

void TPaiseVaade::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    const QPalette& p = palette();
    painter->fillRect(rect, p.color(QPalette::Active, QPalette::Button));
    painter->setPen(p.color(QPalette::Active, QPalette::Mid));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->setPen(tekstiVarv());
    painter->setFont(font());
    const QString pealkiri = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    painter->drawText(rect.adjusted(kTekstiVahe, 0, -kTekstiVahe, 0),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, pealkiri);
}

TPatsientideVaade::TPatsientideVaade(QWidget* parent) : QTableView(parent)
{
    setHorizontalHeader(new TPaiseVaade(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setDragEnabled(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    setMouseTracking(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void TPatsientideVaade::sobitaReaKorgus()
{
    const int korgus = std::max(fontMetrics().height(), kIkooniKylg) + kReaVahe;
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(korgus);
    horizontalHeader()->setFixedHeight(horizontalHeader()->fontMetrics().height() + kReaVahe);
}

void TPatsientideVaade::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    if (model() && model()->rowCount() > 0)
        return;
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::Active, QPalette::Text));
    p.drawText(viewport()->rect().adjusted(kTekstiVahe, kTekstiVahe, -kTekstiVahe, 0),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, m_tyhjaTekst);
}

// Nothing of the list goes to the clipboard.
void TPatsientideVaade::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        event->ignore();
        return;
    }
    QTableView::keyPressEvent(event);
}

}  // namespace tamme::board
