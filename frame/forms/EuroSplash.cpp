#include "frame/forms/EuroSplash.h"

#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <cmath>
#include <numbers>

namespace tamme::forms {

namespace {

const QColor kSinine(0x00, 0x33, 0x99);
const QColor kKollane(0xFF, 0xCC, 0x00);

QPainterPath viisnurk(QPointF kese, qreal raadius)
{
    QPainterPath tee;
    for (int i = 0; i < 10; ++i) {
        const qreal r = (i % 2 == 0) ? raadius : raadius * 0.382;
        const qreal nurk = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const QPointF p(kese.x() + r * std::cos(nurk), kese.y() + r * std::sin(nurk));
        if (i == 0)
            tee.moveTo(p);
        else
            tee.lineTo(p);
    }
    tee.closeSubpath();
    return tee;
}

void joonistaLipp(QPainter& p, const QRectF& ala)
{
    p.fillRect(ala, kSinine);
    const QPointF kese = ala.center();
    const qreal ringiRaadius = ala.height() / 3;
    const qreal taheRaadius = ala.height() / 18;
    p.setPen(Qt::NoPen);
    p.setBrush(kKollane);
    for (int i = 0; i < 12; ++i) {
        const qreal nurk = i * std::numbers::pi / 6;
        p.drawPath(viisnurk({kese.x() + ringiRaadius * std::sin(nurk), kese.y() - ringiRaadius * std::cos(nurk)},
                            taheRaadius));
    }
}

}  // namespace

TfmEuroStartUpSplash::TfmEuroStartUpSplash(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_pilt(new QLabel(this))
{
    setObjectName(QStringLiteral("fmEuroStartUpSplash"));
    setWindowTitle(QStringLiteral("Selle programmi arendamist toetas Euroopa Liit"));
    setFixedSize(kLaius, kKorgus);
    m_pilt->setObjectName(QStringLiteral("Image1"));
    m_pilt->setGeometry(0, 0, kLaius, kPildiKorgus);
    m_pilt->setScaledContents(true);
    m_pilt->setPixmap(JoonistaPilt({kLaius, kPildiKorgus}));
    if (const QScreen* ekraan = QGuiApplication::primaryScreen())
        move(ekraan->availableGeometry().center() - rect().center());
}

QPixmap TfmEuroStartUpSplash::JoonistaPilt(const QSize& suurus)
{
    QPixmap pilt(suurus);
    pilt.fill(Qt::white);
    QPainter p(&pilt);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal varu = suurus.height() / 10.0;
    const QRectF lipp(varu, varu, suurus.height() * 0.45 * 1.5, suurus.height() * 0.45);
    joonistaLipp(p, lipp);

    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(int(suurus.height() / 11));
    font.setBold(true);
    p.setFont(font);
    p.setPen(kSinine);
    const QRectF tekst(lipp.right() + varu, lipp.top(), suurus.width() - lipp.right() - 2 * varu, lipp.height());
    p.drawText(tekst, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap,
               QStringLiteral("Euroopa Liit\nEuroopa Regionaalarengu Fond"));

    font.setBold(false);
    font.setPixelSize(int(suurus.height() / 16));
    p.setFont(font);
    p.drawText(QRectF(varu, lipp.bottom() + varu, suurus.width() - 2 * varu, suurus.height() / 4.0),
               Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("Investeering Teie tulevikku"));
    return pilt;
}

}  // namespace tamme::forms
