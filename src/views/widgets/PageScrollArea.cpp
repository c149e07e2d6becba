/*
 * A scroll area that fills its width with its content and, as a Tab stop, draws its own focus
 * ring.
 */
#include "views/widgets/PageScrollArea.h"

#include <QEvent>
#include <QPainter>

#include "views/style/FocusRing.h"

namespace {
constexpr int ringRoom = 3;
} // namespace

PageScrollArea::PageScrollArea(QWidget* parent, TabStop stop)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    if (stop == TabStop::contentOnly) {
        setFocusPolicy(Qt::NoFocus);
    } else {
        setViewportMargins(ringRoom, ringRoom, ringRoom, ringRoom);
    }
}

bool PageScrollArea::event(QEvent* event)
{
    // The ring is painted from here because a scroll area's `paintEvent` serves its viewport,
    // while the ring needs the margin around it; the base class goes first so the ring lies on
    // top.
    const bool handled = QScrollArea::event(event);
    switch (event->type()) {
    case QEvent::Paint:
        if (hasFocus()) {
            QPainter painter(this);
            FocusRing::paint(&painter, rect(), palette(), 6);
        }
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        update();
        break;
    default:
        break;
    }
    return handled;
}
