#include <gtest/gtest.h>

#include <QAccessible>

#include "views/alerts/AlertSignalList.h"

namespace {

AlertItem absence(const QString& name, const QString& key)
{
    AlertItem item;
    item.kind = AlertItem::Kind::Absenteeism;
    item.testKey = key;
    item.studentId = key;
    item.studentName = name;
    item.absenceRate = 50;
    item.absenceCount = 2;
    item.totalCount = 4;
    return item;
}

// The rows are painted by one widget, yet assistive tools find one list item per row,
// named by its title and subtitle, at its place; the test id of each row is its kind's
// and its key's.
TEST(AlertSignalListTest, EveryPaintedRowIsAnElementOfItsOwn)
{
    AlertSignalList list({ absence(QStringLiteral("Léa Dubois"), QStringLiteral("absence.s1")),
                             absence(QStringLiteral("Tom Martin"), QStringLiteral("absence.s2")) },
        {},
        {});
    list.resize(320, 2 * AlertSignalList::rowHeight);
    list.show();
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&list);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->role(), QAccessible::List);
    ASSERT_EQ(face->childCount(), 2);
    for (int row = 0; row < 2; ++row) {
        QAccessibleInterface* item = face->child(row);
        ASSERT_TRUE(item) << row;
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        EXPECT_EQ(
            item->text(QAccessible::Name), list.item(row).title() + QStringLiteral(", ") + list.item(row).subtitle());
        EXPECT_EQ(face->indexOfChild(item), row);
        EXPECT_EQ(item->parent(), face);
        EXPECT_EQ(face->childAt(item->rect().center().x(), item->rect().center().y()), item);
        EXPECT_EQ(face->child(row), item) << "one element per row, kept";
    }
    EXPECT_TRUE(face->child(1)->text(QAccessible::Name).startsWith(QStringLiteral("Tom Martin")));
    EXPECT_EQ(AlertSignalList::rowId(list.item(1)), QStringLiteral("alerts.signal.absence.s2"));
}

} // namespace
