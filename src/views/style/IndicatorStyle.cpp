#include "views/style/IndicatorStyle.h"

#include <QPainter>
#include <QStyleOption>

namespace {

bool onDarkWindow(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

} // namespace

// A text field's frame, drawn as a darker shade of the window too, vanishes into a dark
// ground (a list or a toolbar of the base colour): an edge of the text colour keeps it
// seen. A focused field keeps the style's own highlight.
void IndicatorStyle::drawFieldEdge(const QStyleOption* option, QPainter* painter) const
{
    if (!onDarkWindow(option->palette) || option->state & State_HasFocus) {
        return;
    }
    QColor edge = option->palette.color(QPalette::WindowText);
    edge.setAlphaF(option->state & State_Enabled ? 0.35 : 0.2);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(edge, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    painter->restore();
}

void IndicatorStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element == PE_FrameLineEdit) {
        drawFieldEdge(option, painter);
        return;
    }
    const bool box = element == PE_IndicatorCheckBox || element == PE_IndicatorItemViewItemCheck;
    const bool radio = element == PE_IndicatorRadioButton;
    if ((!box && !radio) || !onDarkWindow(option->palette)) {
        return;
    }
    QColor edge = option->palette.color(QPalette::WindowText);
    edge.setAlphaF(option->state & State_Enabled ? 0.55 : 0.3);
    if (option->state & State_HasFocus && option->state & State_KeyboardFocusChange) {
        edge = option->palette.color(QPalette::Highlight);
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(edge, 1));
    painter->setBrush(Qt::NoBrush);
    const QRectF frame = QRectF(option->rect).adjusted(0.5, 0.5, -1.5, -1.5);
    if (radio) {
        painter->drawEllipse(frame);
    } else {
        painter->drawRect(frame);
    }
    painter->restore();
}
