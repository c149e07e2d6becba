/*
 * Turns a bulk menu into a list of tool buttons, and refills a menu that may be open at the time.
 * The buttons borrow the menu's own actions, so the menu has to outlive them, and a refill that
 * finds a submenu open puts itself off until that submenu has closed.
 */
#include "views/lists/BulkMenuButtons.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

namespace BulkMenuButtons {

QList<QWidget*> fromMenu(QMenu* menu, QWidget* parent)
{
    // Passing the window flags keeps the menu a popup; setParent with the parent alone would reset
    // them and embed it in the parent.
    menu->setParent(parent, menu->windowFlags());
    menu->hide();
    QList<QWidget*> buttons;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || !action->isVisible()) {
            continue;
        }
        auto* button = new QToolButton(parent);
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setObjectName(action->objectName());
        // The entry's submenu opens from the button (setMenu would drop the default action).
        if (action->menu()) {
            button->setPopupMode(QToolButton::InstantPopup);
        }
        buttons.append(button);
    }
    return buttons;
}

void repopulate(QMenu& menu, const std::function<void(QMenu&)>& populate)
{
    const QList<QMenu*> submenus = menu.findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    for (QMenu* submenu : submenus) {
        if (submenu->isVisible()) {
            QPointer<QMenu> target(&menu);
            QObject::connect(
                submenu,
                &QMenu::aboutToHide,
                &menu,
                [target, populate]() {
                    // After the chosen entry has run.
                    QTimer::singleShot(0, target, [target, populate]() {
                        if (target) {
                            repopulate(*target, populate);
                        }
                    });
                },
                Qt::SingleShotConnection);
            return;
        }
    }
    menu.clear();
    // The list was read before populate runs, so the submenus it adds are spared. clear() removes
    // actions but leaves child menus alive, and they would pile up with each refill.
    for (QMenu* submenu : submenus) {
        submenu->deleteLater();
    }
    populate(menu);
}

} // namespace BulkMenuButtons
