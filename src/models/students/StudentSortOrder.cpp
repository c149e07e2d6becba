/*
 * Converts the orders of the students list to raw texts and labels, and raw texts back to orders.
 * fromRaw has no table of its own: it searches all() through rawValue, so an order missing from
 * all() could be written but would read back as BacAscending.
 */
#include "models/students/StudentSortOrder.h"

namespace StudentSortOrders {

const QList<StudentSortOrder>& all()
{
    static const QList<StudentSortOrder> orders { StudentSortOrder::BacAscending,
        StudentSortOrder::BacDescending,
        StudentSortOrder::NameAscending,
        StudentSortOrder::NameDescending };
    return orders;
}

QString rawValue(StudentSortOrder order)
{
    switch (order) {
    case StudentSortOrder::BacAscending:
        return QStringLiteral("bacAscending");
    case StudentSortOrder::BacDescending:
        return QStringLiteral("bacDescending");
    case StudentSortOrder::NameAscending:
        return QStringLiteral("nameAscending");
    case StudentSortOrder::NameDescending:
        return QStringLiteral("nameDescending");
    }
    return {};
}

StudentSortOrder fromRaw(const QString& raw)
{
    // The match is exact and case-sensitive: "nameAscending" returns at the third order, while
    // "NameAscending" matches none and gets the default.
    for (StudentSortOrder order : all()) {
        if (rawValue(order) == raw) {
            return order;
        }
    }
    return StudentSortOrder::BacAscending;
}

QString label(StudentSortOrder order)
{
    switch (order) {
    case StudentSortOrder::BacAscending:
        return QStringLiteral("BAC (croissant)");
    case StudentSortOrder::BacDescending:
        return QStringLiteral("BAC (décroissant)");
    case StudentSortOrder::NameAscending:
        return QStringLiteral("Nom (A \u2192 Z)");
    case StudentSortOrder::NameDescending:
        return QStringLiteral("Nom (Z \u2192 A)");
    }
    return {};
}

// True for the two BAC orders and false for the two name orders, whatever the direction.
bool groupsByLevel(StudentSortOrder order)
{
    return order == StudentSortOrder::BacAscending || order == StudentSortOrder::BacDescending;
}

} // namespace StudentSortOrders
