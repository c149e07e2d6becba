/*
 * Undoes an explicit hide, by showing a child widget or by clearing the mark on a parentless one.
 */
#include "views/widgets/EditAccessFollowing.h"

#include <QWidget>

namespace EditAccessFollowing {

void unhide(QWidget* widget)
{
    if (!widget->isHidden()) {
        return;
    }
    if (widget->parentWidget()) {
        widget->show();
    } else {
        widget->setAttribute(Qt::WA_WState_ExplicitShowHide, false);
    }
}

} // namespace EditAccessFollowing
