/*
 * Turns a student's attendance lines into display-ready rows for a list view. `setLines` does all
 * the work up front: it resolves course ownership, session text, status wording and colours, then
 * swaps the whole list in one model reset. `data` only hands out the stored fields by role, so a
 * change in rights, student or palette shows only after another `setLines` call.
 */
#include "views/students/StudentAttendanceListModel.h"

#include <QGuiApplication>
#include <QPalette>

#include "models/attendance/AttendanceRecord.h"
#include "services/access/EditAccess.h"
#include "services/access/EditRights.h"
#include "views/students/StudentRecordStyle.h"
#include "views/widgets/Dates.h"
#include "views/widgets/TestId.h"

StudentAttendanceListModel::StudentAttendanceListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void StudentAttendanceListModel::setLines(const QList<StudentAttendanceSheet::Line>& lines,
    const std::optional<Student>& student,
    const EditAccess& access,
    const std::optional<QString>& yearId)
{
    const QPalette palette = QGuiApplication::palette();
    const QSet<QString> mine = access.myCourseIds(yearId);
    QList<Row> rows;
    rows.reserve(lines.size());
    // Each lookup that finds nothing leaves its field at the default, so a line still yields a
    // row, and rows keep the position of their line.
    for (const StudentAttendanceSheet::Line& line : lines) {
        Row row;
        row.id = line.id;
        row.courseName = line.courseName;
        row.mine = mine.contains(line.courseId);
        if (row.mine) {
            row.owner = QStringLiteral("Mon cours");
        } else if (const QStringList names = access.teacherNames(line.courseId, yearId); !names.isEmpty()) {
            row.owner = QStringLiteral("par ") + EditRights::names(names);
        }
        row.subtitle
            = line.sessionLabel + QStringLiteral(" \u2014 ") + Dates::formattedDate(line.date, Dates::Style::Short);
        // A status text that matches no enum value leaves the label empty rather than dropping the
        // row.
        const std::optional<AttendanceStatus> status = enumFromText<AttendanceStatus>(line.status);
        if (status) {
            row.statusLabel = student ? label(*status, *student) : label(*status, std::optional<Gender>(Gender::Male));
        }
        if (const auto mark = StudentRecordStyle::statusMark(line.status, palette)) {
            row.symbol = mark->symbol;
            row.colour = mark->colour;
        }
        rows.append(row);
    }
    // The rows are built before the reset starts, so attached views keep reading the old list
    // until the swap.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int StudentAttendanceListModel::rowCount(const QModelIndex& parent) const
{
    // Flat list: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant StudentAttendanceListModel::data(const QModelIndex& index, int role) const
{
    // Guards `at()` below, which requires a row inside the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case CourseNameRole:
        return row.courseName;
    case Qt::AccessibleTextRole:
        return row.courseName + QStringLiteral(", ") + row.statusLabel;
    case IdRole:
        return row.id;
    case OwnerTextRole:
        return row.owner;
    case IsMyCourseRole:
        return row.mine;
    case SubtitleRole:
        return row.subtitle;
    case StatusLabelRole:
        return row.statusLabel;
    case StatusColourRole:
        return row.colour;
    case SymbolRole:
        return row.symbol;
    case TestIdRole:
        return TestId::id({ QStringLiteral("students.attendance.row"), row.id });
    default:
        return {};
    }
}

QHash<int, QByteArray> StudentAttendanceListModel::roleNames() const
{
    return {
        { IdRole, "id" },
        { CourseNameRole, "courseName" },
        { OwnerTextRole, "owner" },
        { IsMyCourseRole, "isMyCourse" },
        { SubtitleRole, "subtitle" },
        { StatusLabelRole, "statusLabel" },
        { StatusColourRole, "statusColour" },
        { SymbolRole, "symbol" },
        { TestIdRole, "testId" },
    };
}
