/*
 * Flattens sessions grouped by course into one list of rows, each holding copies of its session
 * and course along with its tone. setGroups rebuilds the rows and an id-to-position hash together,
 * and rowOf depends on the two agreeing. calendarRecords and toneColour are static and use none of
 * that state, so they work without a filled model.
 */
#include "views/attendance/AttendanceListModel.h"

#include <QPalette>

#include "views/style/Colours.h"

AttendanceListModel::AttendanceListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void AttendanceListModel::setGroups(
    const QList<CourseSessions>& groups, const QSet<QString>& localOnlyIds, const QString& today)
{
    beginResetModel();
    m_rows.clear();
    m_index.clear();
    qsizetype count = 0;
    for (const CourseSessions& group : groups) {
        count += group.sessions.size();
    }
    // Sized for every session given; duplicates only leave some of it unused.
    m_rows.reserve(count);
    m_index.reserve(count);
    for (const CourseSessions& group : groups) {
        for (const AttendanceSession& session : group.sessions) {
            // A later duplicate id replaces the earlier one.
            Row row {
                session, group.course, localOnlyIds.contains(session.id), AttendanceRules::toneOf(session, today)
            };
            // The replacement keeps the earlier one's position, so the positions stored in m_index
            // stay right. Sessions A, B, A give two rows: the second A at 0, then B at 1.
            const auto found = m_index.constFind(session.id);
            if (found != m_index.constEnd()) {
                m_rows[*found] = row;
            } else {
                m_index.insert(session.id, m_rows.size());
                m_rows.append(row);
            }
        }
    }
    endResetModel();
}

int AttendanceListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant AttendanceListModel::data(const QModelIndex& index, int role) const
{
    // Turns away an invalid index, one from another model or one past the last row, so the at()
    // below stays within range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case CourseNameRole:
        return row.course.name;
    case IdRole:
        return row.session.id;
    case DateRole:
        return row.session.date;
    case CourseIdRole:
        return row.course.id;
    case LabelRole:
        return row.session.label;
    case IsExamRole:
        return row.session.isExam;
    case IsConfirmedRole:
        return row.session.isConfirmed;
    case IsLocalOnlyRole:
        return row.isLocalOnly;
    case ToneRole:
        return static_cast<int>(row.tone);
    default:
        return {};
    }
}

QHash<int, QByteArray> AttendanceListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(IdRole, "id");
    names.insert(DateRole, "date");
    names.insert(CourseIdRole, "courseId");
    names.insert(CourseNameRole, "courseName");
    names.insert(LabelRole, "label");
    names.insert(IsExamRole, "isExam");
    names.insert(IsConfirmedRole, "isConfirmed");
    names.insert(IsLocalOnlyRole, "isLocalOnly");
    names.insert(ToneRole, "tone");
    return names;
}

std::optional<AttendanceListModel::Row> AttendanceListModel::rowOf(const QString& sessionId) const
{
    const auto found = m_index.constFind(sessionId);
    if (found == m_index.constEnd()) {
        return std::nullopt;
    }
    // Returned as a copy, so the caller's row stays valid after setGroups replaces the list.
    return m_rows.at(*found);
}

QList<CalendarRecord> AttendanceListModel::calendarRecords(const QList<CourseSessions>& groups)
{
    QList<CalendarRecord> records;
    qsizetype count = 0;
    for (const CourseSessions& group : groups) {
        count += group.sessions.size();
    }
    records.reserve(count);
    const QColor orange = Colours::named(Colours::Named::Orange);
    for (const CourseSessions& group : groups) {
        // Read once per course and shared by all its records. Unlike setGroups, the loop below
        // does not merge repeated session ids: each occurrence gives a record.
        const QColor dot = Colours::fromHex(group.course.color, orange);
        for (const AttendanceSession& session : group.sessions) {
            records.append(CalendarRecord { session.id, session.date, group.course.id, dot, group.course.name });
        }
    }
    return records;
}

QColor AttendanceListModel::toneColour(AttendanceRules::SessionTone tone, const QPalette& palette)
{
    switch (tone) {
    case AttendanceRules::SessionTone::Future:
        return Colours::withOpacity(Colours::secondary(palette), 0.25);
    case AttendanceRules::SessionTone::Confirmed:
        return Colours::named(Colours::Named::Green, palette);
    case AttendanceRules::SessionTone::Exam:
        return Colours::named(Colours::Named::Orange, palette);
    case AttendanceRules::SessionTone::Pending:
        // Pending leaves the switch for the return below, which also catches a value outside the
        // enum. It is the exam's orange at half opacity, so the two differ by strength and not by
        // hue.
        break;
    }
    return Colours::withOpacity(Colours::named(Colours::Named::Orange, palette), 0.5);
}
