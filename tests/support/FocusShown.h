#pragma once

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QWidget>

#include "views/style/Colours.h"

namespace FocusShown {

// Whether `field`, holding the keyboard, looks otherwise than once the keyboard is on
// `elsewhere` (moved there by the mouse, which never draws a ring), in the light and the
// dark palette: a field that draws no ring looks the same both ways. `elsewhere` gives
// the keyboard back to `field` afterwards.
inline bool ringDrawnInBothThemes(QWidget* field, QWidget* elsewhere)
{
    const QPalette before = QApplication::palette();
    bool drawn = true;
    for (const QPalette& palette : { QApplication::style()->standardPalette(), Colours::darkPalette() }) {
        QApplication::setPalette(palette);
        QApplication::processEvents();
        field->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        const QImage focused = field->grab().toImage();
        elsewhere->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        const QImage away = field->grab().toImage();
        drawn = drawn && field->window()->isActiveWindow() && focused != away;
    }
    QApplication::setPalette(before);
    field->setFocus(Qt::OtherFocusReason);
    return drawn;
}

} // namespace FocusShown
