/*
 * Paints an accent-coloured push button by hand and swaps its text for a turning spinner while it
 * is busy. setBusy starts or stops an endless animation whose ticks store an angle and request a
 * repaint; paintEvent reads that angle and the busy flag. Being busy does not disable the button,
 * so a caller that wants clicks blocked disables it as well.
 */
#include "views/auth/BusyButton.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "views/style/Colours.h"

namespace {

constexpr int kHeight = 32;
constexpr int kPadding = 12;
constexpr int kSpinnerSize = 16; // the usual 20 px indicator at 0.8

} // namespace

BusyButton::BusyButton(const QString& text, int labelWidth, QWidget* parent)
    : QPushButton(text, parent)
    , m_labelWidth(labelWidth)
    , m_spin(new QVariantAnimation(this))
{
    QFont large = font();
    large.setPixelSize(14);
    large.setWeight(QFont::Medium);
    setFont(large);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(900);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_angle = value.toReal();
        update();
    });
}

BusyButton::~BusyButton() = default;

void BusyButton::setBusy(bool busy)
{
    // Callers may pass the same state at each refresh; an unchanged one costs no repaint.
    if (busy == m_busy) {
        return;
    }
    m_busy = busy;
    if (busy) {
        m_spin->start();
    } else {
        m_spin->stop();
    }
    update();
}

QSize BusyButton::sizeHint() const
{
    // A label width of 240 gives 240 + 2 * 12 = 264 px, by 32 px high.
    return { m_labelWidth + 2 * kPadding, kHeight };
}

void BusyButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QColor accent = palette().color(QPalette::Active, QPalette::Highlight);
    QColor fill = isDown() ? accent.darker(115) : accent;
    if (!isEnabled()) {
        fill = Colours::withOpacity(accent, 0.45);
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    painter.fillPath(shape, fill);
    if (hasFocus() && isEnabled()) {
        painter.setPen(QPen(accent.lighter(140), 2));
        painter.drawPath(shape);
    }

    const QColor ink = isEnabled() ? QColor(Qt::white) : Colours::withOpacity(Qt::white, 0.8);
    if (!m_busy) {
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
        return;
    }
    // Twelve spokes fading behind the leading one.
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    // The angle is cut down to a multiple of 30 degrees, so the spinner moves one spoke at a time:
    // 95 becomes 95 - 5 = 90. At 900 ms a turn, that is one step every 75 ms.
    painter.rotate(m_angle - std::fmod(m_angle, 30.0));
    for (int spoke = 0; spoke < 12; ++spoke) {
        painter.setPen(QPen(Colours::withOpacity(ink, 0.25 + 0.75 * (spoke / 11.0)), 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -kSpinnerSize / 4.0), QPointF(0, -kSpinnerSize / 2.0));
        painter.rotate(30);
    }
}
