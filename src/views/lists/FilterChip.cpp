/*
 * Draws a selectable capsule whose look, size, tooltip and accessible name all follow m_selected.
 * A click leaves that flag alone; only setSelected changes it, then refresh updates the texts and
 * asks for a new layout and repaint. Measuring and painting share labelFont, so the reserved width
 * matches the drawn label.
 */
#include "views/lists/FilterChip.h"

#include <QPainter>
#include <QPainterPath>

#include "views/style/Colours.h"
#include "views/widgets/PlainToolTip.h"

namespace {
constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 5;
} // namespace

FilterChip::FilterChip(
    bool selected, const QString& label, const QColor& colour, const QString& testId, QWidget* parent)
    : QAbstractButton(parent)
    , m_selected(selected)
    , m_colour(colour)
{
    setText(label);
    setObjectName(testId);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refresh();
}

void FilterChip::setSelected(bool selected)
{
    if (selected == m_selected) {
        return;
    }
    m_selected = selected;
    refresh();
}

void FilterChip::refresh()
{
    const QString help = m_selected ? text() + QStringLiteral(", sélectionné") : text();
    setToolTip(PlainToolTip::from(help));
    // The state is put into words for screen readers, since the chip does not use the button's own
    // checked state.
    setAccessibleName(help);
    // The selected label is heavier and may be wider, so the layout has to ask for sizeHint again.
    updateGeometry();
    update();
}

QFont FilterChip::labelFont() const
{
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 0.85); // caption
    f.setWeight(m_selected ? QFont::DemiBold : QFont::Normal);
    return f;
}

QSize FilterChip::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    // A label 40 wide and 15 high gives a chip of 60 by 25.
    return { metrics.horizontalAdvance(text()) + 2 * horizontalPadding, metrics.height() + 2 * verticalPadding };
}

QSize FilterChip::minimumSizeHint() const
{
    // Equal to sizeHint, so a layout has no smaller size to squeeze the chip to.
    return sizeHint();
}

void FilterChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1-wide border on whole pixels. A chip 26 high has a box 25
    // high and a radius of 12.5, which makes the ends half circles.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = box.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(box, radius, radius);
    if (m_selected) {
        painter.fillPath(capsule, Colours::withOpacity(m_colour, 0.12));
    }
    painter.setPen(QPen(m_selected ? Colours::withOpacity(m_colour, 0.35) : palette().color(QPalette::Mid), 1));
    painter.drawPath(capsule);
    if (hasFocus()) {
        // The keyboard's place: a ring in the highlight colour just inside the capsule.
        const QRectF ring = box.adjusted(1, 1, -1, -1);
        QPainterPath inner;
        inner.addRoundedRect(ring, ring.height() / 2, ring.height() / 2);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawPath(inner);
    }
    painter.setFont(labelFont());
    painter.setPen(m_selected ? m_colour : Colours::secondary(palette()));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}
