/*
 * Serves one session's students to the views as a flat list, joining the students, the extras
 * worked out per row and the statuses keyed by student id. setRoster replaces all of these in a
 * model reset and leaves the flags alone; setStatuses, setStatus and setFlags then change only
 * their own part and announce it through dataChanged. A student without an entry is told apart
 * from one marked present, though both are shown as present.
 */
#include "views/attendance/RosterModel.h"

#include "views/attendance/AttendanceStatusStyle.h"
#include "views/attendance/PortraitGrid.h"
#include "views/style/Colours.h"
#include "views/widgets/TestId.h"

RosterModel::RosterModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int RosterModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_students.size());
}

// The pointer leads into the model's own list, so it must not be kept past the next setRoster; a
// row out of range gives null.
const Student* RosterModel::studentAt(int row) const
{
    return row >= 0 && row < m_students.size() ? &m_students.at(row) : nullptr;
}

QVariant RosterModel::data(const QModelIndex& index, int role) const
{
    // Turns away invalid indexes, rows out of range and indexes of another model, so the at()
    // calls below stay within both lists.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Student& student = m_students.at(index.row());
    const Extras& extras = m_extras.at(index.row());
    const auto entry = m_statuses.constFind(student.id);
    const bool hasEntry = entry != m_statuses.constEnd();
    const AttendanceStatus shown = hasEntry ? *entry : AttendanceStatus::Present;
    switch (role) {
    case Qt::DisplayRole:
        return extras.displayName;
    case IdRole:
        return student.id;
    case OpenStudentTestIdRole:
        return TestId::id({ QStringLiteral("attendance.session.open-student"), student.id });
    case StatusTestIdRole:
        return TestId::id({ QStringLiteral("attendance.session.status"), student.id });
    case CardTestIdRole:
        return TestId::id({ QStringLiteral("attendance.grid.status"), student.id });
    case InitialsRole:
        return student.initials();
    case PhotoPathRole:
        return student.photoPath ? QVariant(*student.photoPath) : QVariant();
    case StatusRole:
        // Invalid without an entry, which lets the row delegate leave the status out;
        // ShownStatusRole falls back to present instead.
        return hasEntry ? QVariant(int(*entry)) : QVariant();
    case ShownStatusRole:
        return int(shown);
    case StatusLabelRole:
        return label(shown, student);
    case ArchivedRole:
        return student.isArchived;
    case BadgeTextRole:
        return extras.badge ? QVariant(*extras.badge) : QVariant();
    case BadgeColorRole:
        return extras.badge ? QVariant(extras.badgeColor) : QVariant();
    case NotTakenRole:
        return m_notTaken;
    case EditableRole:
        return m_editable;
    case LockedRole:
        return m_locked;
    case StatusHelpRole:
        // Tested first, so this help wins even when the roster is editable. The lock matters only
        // to an editable roster.
        if (m_notTaken) {
            return QStringLiteral("Présences non relevées pour cette séance");
        }
        if (m_editable) {
            return m_locked ? QStringLiteral("Liste confirmée — la déverrouiller pour modifier")
                            : QStringLiteral("Changer le statut de présence");
        }
        return {};
    case CardHelpRole:
        // Here the editable case comes first, the reverse of StatusHelpRole, so m_notTaken only
        // affects the read-only help, which then receives no status.
        if (m_editable) {
            return PortraitGrid::editableHelp(extras.displayName, student, shown, m_locked);
        }
        return PortraitGrid::readOnlyHelp(
            extras.displayName, student, m_notTaken ? std::nullopt : std::optional<AttendanceStatus>(shown));
    default:
        return {};
    }
}

QHash<int, QByteArray> RosterModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(IdRole, "id");
    names.insert(StatusRole, "status");
    names.insert(ShownStatusRole, "shownStatus");
    names.insert(StatusLabelRole, "statusLabel");
    return names;
}

void RosterModel::setRoster(const QList<Student>& students, const QHash<QString, AttendanceStatus>& statuses)
{
    beginResetModel();
    m_students = students;
    m_statuses = statuses;
    m_extras.clear();
    m_extras.reserve(students.size());
    m_rowById.clear();
    m_rowById.reserve(students.size());
    for (int row = 0; row < students.size(); ++row) {
        const Student& student = students.at(row);
        Extras extras;
        extras.displayName = student.displayName();
        if (student.classGroup) {
            extras.badge = student.classGroup->shortName();
            extras.badgeColor = Colours::badgeColor(student.classGroup->rawValue());
        }
        // Appended with or without a group, to keep m_extras in step with m_students row by row.
        m_extras.append(extras);
        // With a repeated id the last row wins, and rowOf finds only that one.
        m_rowById.insert(student.id, row);
    }
    endResetModel();
}

void RosterModel::setStatuses(const QHash<QString, AttendanceStatus>& statuses)
{
    QList<int> changed;
    for (int row = 0; row < m_students.size(); ++row) {
        const QString& id = m_students.at(row).id;
        const auto before = m_statuses.constFind(id);
        const auto after = statuses.constFind(id);
        const bool hadEntry = before != m_statuses.constEnd();
        const bool hasEntry = after != statuses.constEnd();
        if (hadEntry != hasEntry || (hasEntry && *before != *after)) {
            changed.append(row);
        }
    }
    // Replaced after the comparison, which needs the old entries, and before the signal, whose
    // receivers read the new ones.
    m_statuses = statuses;
    if (!changed.isEmpty()) {
        // One range from the first changed row to the last.
        Q_EMIT dataChanged(index(changed.first()), index(changed.last()));
    }
}

bool RosterModel::setStatus(const QString& studentId, AttendanceStatus status)
{
    const int row = rowOf(studentId);
    if (row < 0) {
        return false;
    }
    const auto before = m_statuses.constFind(studentId);
    // A first entry of present is a change too: StatusRole goes from invalid to valid although the
    // shown status stays the same.
    if (before == m_statuses.constEnd() || *before != status) {
        m_statuses.insert(studentId, status);
        Q_EMIT dataChanged(index(row), index(row));
    }
    return true;
}

void RosterModel::setFlags(bool notTaken, bool editable, bool locked)
{
    if (notTaken == m_notTaken && editable == m_editable && locked == m_locked) {
        return;
    }
    m_notTaken = notTaken;
    m_editable = editable;
    m_locked = locked;
    // The flags apply to the whole roster, so the range covers it; an empty one has no valid index
    // to announce.
    if (!m_students.isEmpty()) {
        Q_EMIT dataChanged(index(0), index(int(m_students.size()) - 1));
    }
}
