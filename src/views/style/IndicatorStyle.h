#pragma once

#include <QProxyStyle>

// The platform style, with the frame of check boxes, radio buttons and text fields kept
// visible on a dark window: the style draws it a shade darker than the window, which on a
// dark ground leaves an unchecked box as a black square without a border and a field
// without an edge.
class IndicatorStyle : public QProxyStyle
{
    Q_OBJECT

public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(
        PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override;

private:
    void drawFieldEdge(const QStyleOption* option, QPainter* painter) const;
};
