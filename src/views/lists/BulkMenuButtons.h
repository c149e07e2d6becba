#pragma once

#include <functional>

#include <QList>

class QMenu;
class QWidget;

// A bulk menu shown as buttons (the summary of a multi-selection) and a bulk menu kept
// in step with what it reads while it is open.
namespace BulkMenuButtons {

// One button per entry of `menu` (an entry with a submenu opens it), separators left
// out. `menu` becomes a child of `parent`, which keeps it alive with its buttons.
QList<QWidget*> fromMenu(QMenu* menu, QWidget* parent);

// Fills `menu` again with `populate`. While one of its submenus is open, waits until
// that submenu closes, so that nothing under the pointer disappears.
void repopulate(QMenu& menu, const std::function<void(QMenu&)>& populate);

} // namespace BulkMenuButtons
