/*
 * Replaces the look of a check box while leaving its state and signals to QCheckBox. The size hint
 * and the painting share the same constants, so that text, gap and track fit exactly at the hinted
 * width; a narrower widget elides the text and a wider one keeps the track at its right edge.
 */
#include "views/widgets/SwitchToggle.h"

#include <algorithm>

#include <QPainter>

#include "views/style/Colours.h"

namespace {

constexpr int kTrackWidth = 30;
constexpr int kTrackHeight = 18;
constexpr int kTextGap = 8;

} // namespace

SwitchToggle::SwitchToggle(const QString& text, QWidget* parent)
    : QCheckBox(text, parent)
{
    setCursor(Qt::PointingHandCursor);
}

QSize SwitchToggle::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text()) + kTextGap;
    // One pixel each side of the track and two above and below. Text 100 wide and 16 high gives
    // 100 + 8 + 30 + 2 = 140 by 18 + 4 = 22.
    return { textWidth + kTrackWidth + 2, std::max(kTrackHeight, metrics.height()) + 4 };
}

QSize SwitchToggle::minimumSizeHint() const
{
    return sizeHint();
}

bool SwitchToggle::hitButton(const QPoint& pos) const
{
    // The whole widget toggles, including the space between text and track.
    return rect().contains(pos);
}

void SwitchToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(width() - kTrackWidth - 1, (height() - kTrackHeight) / 2.0, kTrackWidth, kTrackHeight);
    const qreal radius = track.height() / 2;
    const bool on = isChecked();
    QColor fill = on ? palette().color(QPalette::Highlight) : Colours::withOpacity(Colours::secondary(palette()), 0.35);
    if (!isEnabled()) {
        fill = Colours::withOpacity(fill, 0.5);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    const qreal knob = track.height() - 4;
    // At width 140 the track runs from 109 to 139, and the 14-pixel knob starts at 111 when off,
    // 123 when on.
    const qreal knobX = on ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(Qt::white);
    painter.setPen(QPen(Colours::withOpacity(Qt::black, 0.15), 0.5));
    painter.drawEllipse(QRectF(knobX, track.top() + 2, knob, knob));
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The focus ring lies two pixels outside the track, its radius enlarged by as much to stay
        // parallel.
        painter.drawRoundedRect(track.adjusted(-2, -2, 2, 2), radius + 2, radius + 2);
    }
    if (!text().isEmpty()) {
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        // Ends one gap before the track, so that elided text never runs under it.
        const QRectF textRect(0, 0, track.left() - kTextGap, height());
        painter.drawText(textRect,
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            fontMetrics().elidedText(text(), Qt::ElideRight, int(textRect.width())));
    }
}
