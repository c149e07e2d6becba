#pragma once

#include <QList>
#include <QString>

// The orders of the students list.
enum class StudentSortOrder {
    BacAscending,
    BacDescending,
    NameAscending,
    NameDescending,
};

namespace StudentSortOrders {

const QList<StudentSortOrder>& all();
QString rawValue(StudentSortOrder order);
// A text that names no order reads as BacAscending.
StudentSortOrder fromRaw(const QString& raw);
// "BAC (croissant)", "BAC (décroissant)", "Nom (A → Z)", "Nom (Z → A)".
QString label(StudentSortOrder order);
bool groupsByLevel(StudentSortOrder order);

} // namespace StudentSortOrders
