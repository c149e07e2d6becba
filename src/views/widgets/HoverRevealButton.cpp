/*
 * Paints a button whose width follows a single reveal value between 0 and 1. Pointer events go
 * through setHovering, which animates that value; the animation writes it back through setReveal,
 * which asks for a new layout and a repaint. The size hint and the painting derive the title's
 * width from the value in the same way, so the title fits the room the layout gives at each step.
 */
#include "views/widgets/HoverRevealButton.h"

#include <QEnterEvent>
#include <QPainter>

#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"

namespace {

constexpr int kSpacing = 5;
constexpr int kIconSize = 16;
constexpr int kPadding = 4;

} // namespace

HoverRevealButton::HoverRevealButton(const QString& title, const QString& symbolName, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbolName)
    , m_animation(this, "reveal")
{
    setText(title);
    setToolTip(QString());
    setIcon(Icons::icon(symbolName));
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation.setDuration(120);
    m_animation.setEasingCurve(QEasingCurve::InOutQuad);
    ClickableCursor::apply(this, true);
}

void HoverRevealButton::setHovering(bool hovering)
{
    if (hovering == m_hovering) {
        return;
    }
    m_hovering = hovering;
    m_animation.stop();
    // Starting from the current value lets an interrupted slide turn back smoothly: a pointer that
    // leaves at 0.4 runs from 0.4 to 0 instead of jumping to 1 first.
    m_animation.setStartValue(m_reveal);
    m_animation.setEndValue(hovering ? 1.0 : 0.0);
    m_animation.start();
    update();
    Q_EMIT hoveringChanged(hovering);
}

void HoverRevealButton::setHoverTint(std::optional<Colours::Named> tint)
{
    m_hoverTint = tint;
    update();
}

void HoverRevealButton::setReveal(qreal reveal)
{
    m_reveal = std::clamp(reveal, 0.0, 1.0);
    // The size policy is fixed, so the width changes only when the layout asks for the size hint
    // again.
    updateGeometry();
    update();
}

QSize HoverRevealButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int titleWidth = qRound(metrics.horizontalAdvance(text()) * m_reveal);
    const int height = std::max(kIconSize, metrics.height()) + 2 * kPadding;
    // A 60-pixel title half revealed gives 4 + 30 + 5 + 16 + 4 = 59; at rest the width is 29, as
    // the spacing stays.
    return { kPadding + titleWidth + kSpacing + kIconSize + kPadding, height };
}

void HoverRevealButton::setColours(const QColor& rest, const QColor& hovered)
{
    m_rest = rest;
    m_hovered = hovered;
    update();
}

QColor HoverRevealButton::shownColour() const
{
    if (m_hovering) {
        // An explicit hovered colour wins over the tint, and the tint over the window text colour.
        if (m_hovered.isValid()) {
            return m_hovered;
        }
        return m_hoverTint ? Colours::named(*m_hoverTint, palette()) : palette().color(QPalette::WindowText);
    }
    return m_rest.isValid() ? m_rest : Colours::secondary(palette());
}

void HoverRevealButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = shownColour();
    const QFontMetrics metrics(font());
    const int titleWidth = qRound(metrics.horizontalAdvance(text()) * m_reveal);
    // Placed from the right edge, so the icon keeps its distance to that edge while the button
    // widens.
    const QRect iconRect(width() - kPadding - kIconSize, (height() - kIconSize) / 2, kIconSize, kIconSize);
    if (titleWidth > 0) {
        painter.save();
        painter.setOpacity(m_reveal);
        painter.setPen(colour);
        // Only as wide as the revealed part: the right-aligned text overflows to the left and is
        // clipped there, so the end of the title appears first.
        const QRect titleRect(iconRect.left() - kSpacing - titleWidth, 0, titleWidth, height());
        painter.setClipRect(titleRect);
        painter.drawText(titleRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text());
        painter.restore();
    }
    Icons::drawn(m_symbol, colour)
        .paint(&painter, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
}

void HoverRevealButton::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void HoverRevealButton::leaveEvent(QEvent* event)
{
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}
