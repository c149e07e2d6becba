#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QStandardItem;
class QStandardItemModel;
class QTreeView;
class QWidget;

// The pieces the tabs of a teacher's page build their trees from: the item roles,
// the coloured badges, the section headers and plain lines, and the tree itself.
namespace TeacherTabItems {

// Roles of the tab models' items.
enum Role {
    IdRole = Qt::UserRole + 1,
    TestIdRole,
    YearRole, // the year of an evaluation of another year
};

// A rounded 30-point square in `fill` with `text`, or the icon `symbol` when given.
QIcon badge(const QColor& fill, const QString& text, const QString& symbol = {});
// A bold, smaller, grey line that opens a section or a disclosure.
QStandardItem* headerItem(const QString& text);
// A grey line of plain text, named `testId`.
QStandardItem* lineItem(const QString& text, const QString& testId);
QTreeView* makeTree(QWidget* parent, const QString& testId, QStandardItemModel* model);

} // namespace TeacherTabItems
