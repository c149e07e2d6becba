/*
 * Flattens the level groups of a snapshot into the single run of rows a list view shows, a header
 * per group and, under an expanded one, its courses. setSnapshot stores the snapshot and rebuilds
 * the entries, each a pair of positions in it rather than a copy of a course. The row count,
 * flags, data and id lookups then read through those pairs. The pairs hold only for the snapshot
 * they were built from, so the two have to change together.
 */
#include "views/courses/CourseListModel.h"

#include "views/widgets/TestId.h"

CourseListModel::CourseListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

QString CourseListModel::groupSuffix(const std::optional<StudyLevel>& level)
{
    return level ? StudyLevels::rawText(*level) : QStringLiteral("none");
}

// With a collapsed first group and an expanded second one of two courses, the entries become (0,
// -1), (1, -1), (1, 0), (1, 1): four rows, none for the collapsed courses. The reset invalidates
// the indexes held on the old rows, so a course has to be found again by its id through rowOf.
void CourseListModel::setSnapshot(Snapshot snapshot)
{
    beginResetModel();
    m_snapshot = std::move(snapshot);
    m_entries.clear();
    for (int g = 0; g < m_snapshot.groups.size(); ++g) {
        m_entries.append({ g, -1 });
        const Group& group = m_snapshot.groups.at(g);
        if (!group.collapsed) {
            for (int c = 0; c < group.courses.size(); ++c) {
                m_entries.append({ g, c });
            }
        }
    }
    endResetModel();
}

int CourseListModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children, so a valid parent counts none, as Qt asks of a flat list.
    return parent.isValid() ? 0 : int(m_entries.size());
}

Qt::ItemFlags CourseListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    const Entry& e = m_entries.at(index.row());
    // A header stays enabled but cannot be selected, so a selection can hold course rows only.
    return e.course < 0 ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// A course inside a collapsed group has no entry and gives -1, just like an unknown id.
int CourseListModel::rowOf(const QString& courseId) const
{
    for (int row = 0; row < m_entries.size(); ++row) {
        const Entry& e = m_entries.at(row);
        if (e.course >= 0 && m_snapshot.groups.at(e.group).courses.at(e.course).id == courseId) {
            return row;
        }
    }
    return -1;
}

QStringList CourseListModel::shownIds() const
{
    QStringList ids;
    for (const Entry& e : m_entries) {
        if (e.course >= 0) {
            ids.append(m_snapshot.groups.at(e.group).courses.at(e.course).id);
        }
    }
    return ids;
}

QVariant CourseListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size()) {
        return {};
    }
    const Entry& e = m_entries.at(index.row());
    const Group& group = m_snapshot.groups.at(e.group);
    if (e.course < 0) {
        switch (role) {
        case IsHeaderRole:
            return true;
        case Qt::DisplayRole:
        case TitleRole:
            return group.title;
        case TestIdRole:
            return TestId::id({ QStringLiteral("courses"),
                QStringLiteral("list"),
                QStringLiteral("group"),
                groupSuffix(group.level) });
        case CountLabelRole:
            return QStringLiteral("%1 cours").arg(group.courses.size());
        case CollapsedRole:
            return group.collapsed;
        case IdRole:
            return QString();
        default:
            return {};
        }
    }
    const Course& course = group.courses.at(e.course);
    // Stays null when the course has no period or its id is not in the snapshot; the period roles
    // then answer an empty name and 0.
    const AcademicPeriod* period = nullptr;
    if (course.periodId) {
        for (const AcademicPeriod& p : m_snapshot.periods) {
            if (p.id == *course.periodId) {
                period = &p;
                break;
            }
        }
    }
    switch (role) {
    case IsHeaderRole:
        return false;
    case IdRole:
        return course.id;
    case TestIdRole:
        return TestId::id({ QStringLiteral("courses.list.row"), course.id });
    case Qt::DisplayRole:
        return course.name;
    case Qt::AccessibleTextRole: {
        QString text = course.name + QStringLiteral(", code ") + course.code;
        if (period) {
            text += QStringLiteral(", ") + period->name;
        }
        return text;
    }
    case CodeRole:
        return course.code;
    case ColorRole:
        return course.color;
    case TypeRole:
        return int(course.type);
    case PeriodNameRole:
        return period ? period->name : QString();
    case PeriodTypeRole:
        return period ? int(period->type) : 0;
    case TeacherLineRole: {
        const auto it = m_snapshot.teacherNames.constFind(course.id);
        if (it != m_snapshot.teacherNames.constEnd()) {
            return *it;
        }
        // No entry means no teacher only once the names are loaded; before that the line is a
        // single space, so the row does not claim an empty team too early.
        return m_snapshot.teacherNamesLoaded ? QStringLiteral("Aucun enseignant") : QStringLiteral(" ");
    }
    case AvatarsRole:
        return QVariant::fromValue(m_snapshot.avatars.value(course.id));
    case LocalOnlyRole:
        return m_snapshot.localOnly.contains(course.id);
    case EndedRole:
        return m_snapshot.ended.contains(course.id);
    default:
        return {};
    }
}
