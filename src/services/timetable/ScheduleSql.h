#pragma once

#include <QString>
#include <QStringList>

// Pieces of SQL shared by the timetable store's reads.
namespace ScheduleSql {

// "?, ?, ?" for `count` bound values.
inline QString placeholders(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i) {
        marks.append(QStringLiteral("?"));
    }
    return marks.join(QStringLiteral(", "));
}

} // namespace ScheduleSql
