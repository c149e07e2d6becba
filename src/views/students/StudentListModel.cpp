/*
 * Turns the store's roster into the flat list of rows a view shows, and answers where a given
 * student sits in it. A change of the store, of a list setting or of the search takes the roster
 * and its visible positions together, then rebuildRows() lays them out as headers and students.
 * Opening or closing a section only writes the settings, whose change signal leads back to
 * rebuildRows(). The visible positions, the student rows and the shown flags are all places in
 * m_roster, so they mean something only with the roster they were computed from.
 */
#include "views/students/StudentListModel.h"

#include <utility>

#include "models/programme/BranchCatalog.h"
#include "models/students/StudentListFilter.h"
#include "models/students/StudentTexts.h"
#include "platform/MemoryTuning.h"
#include "platform/Settings.h"
#include "services/students/StudentsViewModel.h"
#include "views/lists/ExpandedGroups.h"
#include "views/style/Colours.h"
#include "views/widgets/TestId.h"

namespace {

// The roster size from which a rebuild of the rows may leave tens of MB freed.
constexpr qsizetype kLargeRoster = 100000;

} // namespace

QString StudentListModel::expandedGroupsKey()
{
    return QStringLiteral("students.expandedGroups");
}

StudentListModel::StudentListModel(StudentsViewModel& students, Settings& settings, QObject* parent)
    : QAbstractListModel(parent)
    , m_students(students)
    , m_settings(settings)
{
    connect(&m_students, &StudentsViewModel::studentsChanged, this, &StudentListModel::onStoreChanged);
    connect(&m_students, &StudentsViewModel::personalTeacherStudentIdsChanged, this, &StudentListModel::onStoreChanged);
    // data() asks the store for these facts each time, so telling the views to read the rows again
    // is enough; a reset would make them drop their selection. With no rows the range would end at
    // row -1, hence the test.
    const auto repaint = [this]() {
        if (!m_rows.isEmpty()) {
            Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
        }
    };
    connect(&m_students, &StudentsViewModel::atRiskStudentIdsChanged, this, repaint);
    connect(&m_students, &StudentsViewModel::localOnlyStudentIdsChanged, this, repaint);
    connect(&m_students, &StudentsViewModel::enrolmentFactsChanged, this, repaint);
    connect(&m_settings, &Settings::changed, this, &StudentListModel::onSettingsChanged);
    refresh();
}

void StudentListModel::onSettingsChanged(const QString& key)
{
    // Each of these keys goes through refresh(), which filters without the kept ids: a student
    // held on screen only because he was kept leaves the list once the user changes a filter.
    if (key == StudentListSettings::groupsKey() || key == StudentListSettings::myOnlyKey()
        || key == StudentListSettings::archivedKey() || key == StudentListSettings::sortKey()
        || key == QStringLiteral("preferences.display.lastNameFirst")
        || key == QStringLiteral("preferences.display.lastNameUppercase")) {
        refresh();
    } else if (key == expandedGroupsKey()
        && ExpandedGroups::decode(m_settings.stringValue(expandedGroupsKey(), QString())) != m_expanded) {
        // Opening or closing sections keeps the same students: only the rows change.
        rebuildRows();
    }
}

void StudentListModel::setSearchText(const QString& text)
{
    if (text != m_search) {
        m_search = text;
        refresh();
    }
}

void StudentListModel::refresh()
{
    // The roster and the positions in it must be replaced together. Until rebuildRows() ends,
    // m_rows still holds places in the former roster, so nothing should read the rows between
    // these steps.
    m_roster = m_students.students();
    // Makes rebuildRows() signal even if the flags come out equal: place 0 may be shown before and
    // after, yet belong to another student.
    m_rosterTaken = true;
    m_visible = m_students.visiblePositions(m_search);
    rebuildRows();
}

void StudentListModel::onStoreChanged()
{
    m_roster = m_students.students();
    m_rosterTaken = true;
    m_visible = m_students.visiblePositions(m_search, m_kept);
    // Opening a section rebuilds the rows on its own.
    if (!expandSectionsOf(m_kept)) {
        rebuildRows();
    }
}

void StudentListModel::rebuildRows()
{
    // Read again at each rebuild, so that the settings stay the one source of the open sections
    // and m_expanded a copy of what the rows were built with.
    m_expanded = ExpandedGroups::decode(m_settings.stringValue(expandedGroupsKey(), QString()));
    const bool byLevel = StudentSortOrders::groupsByLevel(StudentListSettings::read(m_settings).sort);
    const bool searching = !m_search.isEmpty();

    QList<Row> rows;
    QList<Header> headers;
    // One flag for each place in the roster, not for each visible student, so that a place found
    // by id can be tested directly.
    std::vector<bool> shown(std::size_t(m_roster.size()), false);
    rows.reserve(m_visible.size() + 16);
    if (!byLevel) {
        for (const qsizetype at : m_visible) {
            rows.append(Row { -1, at });
            shown[std::size_t(at)] = true;
        }
    } else {
        // Nothing is open yet. headerGroup starts at -2 because a negative index means no group:
        // starting at -1, a first student with index -1 would get no header and the count below
        // would use headers[-1].
        int headerAt = -1;
        bool open = true;
        const QList<ClassGroup>& groups = m_roster.groups();
        int headerGroup = -2;
        for (const qsizetype at : m_visible) {
            const int group = m_roster.groupIndex(at);
            // Sections come from changes along m_visible, so its order must keep the students of a
            // section together; a title that came back later would get a second header.
            if (group != headerGroup) {
                headerGroup = group;
                const QString title = group >= 0 ? groups.at(group).shortName() : QStringLiteral("Sans promotion");
                // Different groups whose short names are equal share a header when they follow
                // each other: 12 students of one and 8 of the next give one section of 20, with
                // the key of the first group.
                if (headerAt < 0 || headers[headerAt].title != title) {
                    headerAt = int(headers.size());
                    headers.append(
                        Header { title, group >= 0 ? groups.at(group).rawValue() : QStringLiteral("none"), 0 });
                    rows.append(Row { headerAt, -1 });
                    // A search opens every section without touching the saved set, so the former
                    // state comes back when the search is cleared.
                    open = searching || m_expanded.contains(title);
                }
            }
            // Counted before the test of open, so a collapsed header still tells how many students
            // it holds.
            ++headers[headerAt].count;
            if (open) {
                rows.append(Row { -1, at });
                shown[std::size_t(at)] = true;
            }
        }
    }
    // The new rows were built aside, so the reset only swaps them in. Rows and headers must change
    // together, since a header row holds an index into m_headers.
    beginResetModel();
    m_rows = std::move(rows);
    m_headers = std::move(headers);
    endResetModel();
    // The exchange stands first so that it runs each time and clears the flag; behind the
    // comparison it would be skipped whenever the flags differ, and the next rebuild would signal
    // without need. The signal comes after the reset, when listeners can already ask for rows.
    if (std::exchange(m_rosterTaken, false) || shown != m_shown) {
        m_shown = std::move(shown);
        Q_EMIT shownStudentIdsChanged();
    }
    // A search over a very large roster makes and drops a row for each of its students
    // at each letter typed; a school's ordinary roster frees too little to look.
    if (m_roster.size() >= kLargeRoster) {
        MemoryTuning::giveBackFreedMemory();
    }
}

void StudentListModel::toggleSection(int row)
{
    // During a search all sections are open whatever the settings say, so a click would change a
    // state the user cannot see.
    if (row < 0 || row >= m_rows.size() || !m_rows[row].isHeader() || !m_search.isEmpty()) {
        return;
    }
    m_settings.setString(expandedGroupsKey(),
        ExpandedGroups::toggled(
            m_settings.stringValue(expandedGroupsKey(), QString()), m_headers[m_rows[row].header].title));
}

bool StudentListModel::expandSectionsOf(const QSet<QString>& ids)
{
    if (!m_search.isEmpty() || ids.isEmpty()) {
        return false;
    }
    // Works on a copy and leaves m_expanded as it is: onSettingsChanged() compares the written set
    // with m_expanded, and would skip the rebuild if this method had already updated it.
    QSet<QString> expanded = m_expanded;
    bool changed = false;
    if (!StudentSortOrders::groupsByLevel(StudentListSettings::read(m_settings).sort)) {
        return false;
    }
    // Only students the list keeps count; an id that the filters leave out opens no section.
    for (const qsizetype at : m_visible) {
        if (!ids.contains(m_roster.id(at))) {
            continue;
        }
        const std::optional<ClassGroup> group = m_roster.classGroup(at);
        // The saved set holds titles, so this must give the same text as rebuildRows(), including
        // the one for students without a group.
        const QString title = group ? group->shortName() : QStringLiteral("Sans promotion");
        if (!expanded.contains(title)) {
            expanded.insert(title);
            changed = true;
        }
    }
    if (changed) {
        m_settings.setString(expandedGroupsKey(), ExpandedGroups::encode(expanded));
    }
    return changed;
}

namespace {

// Each id looked up costs a search of the roster; for more ids than a sixteenth of the
// rows, one walk of the rows with each row's id looked up in the set costs less.
bool walkRowsFor(qsizetype ids, qsizetype rows)
{
    // For 1600 rows, 100 ids give 1600, which is not more, so they are looked up one by one; 101
    // ids give 1616 and the rows are walked.
    return ids * 16 > rows;
}

} // namespace

QSet<QString> StudentListModel::shownAmong(const QSet<QString>& studentIds) const
{
    QSet<QString> out;
    if (walkRowsFor(studentIds.size(), m_roster.size())) {
        for (std::size_t at = 0; at < m_shown.size(); ++at) {
            if (m_shown[at]) {
                QString id = m_roster.id(qsizetype(at));
                if (studentIds.contains(id)) {
                    out.insert(std::move(id));
                }
            }
        }
        return out;
    }
    for (const QString& id : studentIds) {
        const std::optional<qsizetype> at = m_roster.indexOf(id);
        // onStoreChanged() takes a new roster before the flags are rebuilt, so a place may lie
        // past the end of m_shown at that moment.
        if (at && std::size_t(*at) < m_shown.size() && m_shown[std::size_t(*at)]) {
            out.insert(id);
        }
    }
    return out;
}

int StudentListModel::rowOf(const QString& studentId) const
{
    const std::optional<qsizetype> at = m_roster.indexOf(studentId);
    if (!at) {
        return -1;
    }
    // A student the roster knows may still have no row, when he is filtered out or his section is
    // closed; the walk then ends at -1.
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].student == *at && !m_rows[i].isHeader()) {
            return i;
        }
    }
    return -1;
}

QList<int> StudentListModel::rowsOf(const QSet<QString>& studentIds) const
{
    QList<int> rows;
    if (walkRowsFor(studentIds.size(), m_rows.size())) {
        for (int i = 0; i < m_rows.size(); ++i) {
            if (!m_rows[i].isHeader() && studentIds.contains(m_roster.id(m_rows[i].student))) {
                rows.append(i);
            }
        }
        return rows;
    }
    // Few students: their places in the roster, then one walk of the rows by place.
    std::vector<bool> chosen;
    // The set gives its ids in no useful order. Marking places first and walking the rows
    // afterwards yields the rows in list order, with one test per row instead of an id lookup.
    for (const QString& id : studentIds) {
        const std::optional<qsizetype> at = m_roster.indexOf(id);
        if (!at) {
            continue;
        }
        // The flags are made at the first id found, so an empty vector afterwards means that none
        // is in the roster and the walk can be skipped.
        if (chosen.empty()) {
            chosen.assign(std::size_t(m_roster.size()), false);
        }
        chosen[std::size_t(*at)] = true;
    }
    if (chosen.empty()) {
        return rows;
    }
    for (int i = 0; i < m_rows.size(); ++i) {
        const Row& row = m_rows[i];
        if (!row.isHeader() && row.student >= 0 && chosen[std::size_t(row.student)]) {
            rows.append(i);
        }
    }
    return rows;
}

std::optional<Student> StudentListModel::visibleStudent(const QString& studentId) const
{
    const std::optional<qsizetype> at = m_roster.indexOf(studentId);
    // m_visible follows the list order, not the roster's, so this is a linear search: fit for one
    // student, costly in a loop over many.
    if (at && m_visible.contains(*at)) {
        return m_roster.at(*at);
    }
    return std::nullopt;
}

int StudentListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: headers are ordinary rows, not parents, so a valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

Qt::ItemFlags StudentListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // A header stays enabled so that it can take clicks, but cannot be selected, which keeps the
    // selection to students.
    if (m_rows[index.row()].isHeader()) {
        return Qt::ItemIsEnabled;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QHash<int, QByteArray> StudentListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(IdRole, "id");
    names.insert(IsHeaderRole, "isHeader");
    return names;
}

QVariant StudentListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) {
        return {};
    }
    const Row& row = m_rows[index.row()];
    // These two roles mean the same for headers and students, so they are answered before the two
    // kinds part.
    switch (role) {
    case IsHeaderRole:
        return row.isHeader();
    case SearchingRole:
        return !m_search.isEmpty();
    default:
        break;
    }
    if (row.isHeader()) {
        const Header& header = m_headers[row.header];
        switch (role) {
        case Qt::DisplayRole:
        case SectionTitleRole:
            return header.title;
        case SectionKeyRole:
            return header.key;
        case CountLabelRole:
            // During a search a header shows its title alone.
            return m_search.isEmpty() ? QVariant(StudentTexts::studentCount(header.count)) : QVariant();
        case CollapsedRole:
            return m_search.isEmpty() && !m_expanded.contains(header.title);
        case Qt::ToolTipRole:
            // What a click does; a header folds nothing during a search.
            if (!m_search.isEmpty()) {
                return {};
            }
            return (m_expanded.contains(header.title) ? QStringLiteral("Replier ") : QStringLiteral("Afficher "))
                + header.title;
        case TestIdRole:
            return TestId::id(
                { QStringLiteral("students"), QStringLiteral("list"), QStringLiteral("group"), header.key });
        default:
            return {};
        }
    }
    return studentData(m_roster.at(row.student), role);
}

QVariant StudentListModel::studentData(const Student& s, int role) const
{
    switch (role) {
    case IdRole:
        return s.id;
    case Qt::DisplayRole:
        return Student::formatDisplayName(s.effectiveFirstName(), s.lastName, m_settings);
    case Qt::AccessibleTextRole: {
        QString text = Student::formatDisplayName(s.effectiveFirstName(), s.lastName, m_settings)
            + QStringLiteral(", code ") + s.internalCode;
        if (s.classGroup) {
            text += QStringLiteral(", ") + s.classGroup->displayName();
        }
        return text;
    }
    case InitialsRole:
        return s.initials();
    case PhotoPathRole:
        return s.photoPath ? QVariant(*s.photoPath) : QVariant();
    case CodeRole:
        return s.internalCode;
    // The group comes first, the branch alone is second best, and a student with neither gets an
    // empty value. The badge's colour follows the same order.
    case GroupBadgeRole:
        if (s.classGroup) {
            return s.classGroup->cohortLabel(s.branch);
        }
        if (s.branch) {
            return BranchCatalog::current().info(s.branch->number).code;
        }
        return {};
    case GroupBadgeColorRole:
        if (s.classGroup) {
            return Colours::badgeColor(s.classGroup->rawValue());
        }
        if (s.branch) {
            return Colours::fromHex(BranchCatalog::current().info(s.branch->number).color,
                Colours::fromHex(QStringLiteral("#8E8E93"), QColor(Qt::gray)));
        }
        return {};
    // Needs a group, unlike the badge itself: a student with only a branch has a badge but no
    // help. With both, the text is the branch's label, a dash and the group's name.
    case GroupBadgeHelpRole: {
        if (!s.classGroup) {
            return {};
        }
        QStringList parts;
        if (s.branch) {
            parts << BranchCatalog::current().info(s.branch->number).label;
        }
        parts << s.classGroup->displayName();
        return parts.join(QStringLiteral(" \u2014 "));
    }
    case HasGroupRole:
        return s.classGroup.has_value();
    case OutcomeRole:
        return int(m_students.outcome(s.id));
    case ArchivedRole:
        return s.isArchived;
    case AtRiskRole:
        return m_students.atRiskStudentIds().contains(s.id);
    case LocalOnlyRole:
        return m_students.localOnlyStudentIds().contains(s.id);
    case PathRole:
        return m_students.hasPAE(s.id);
    case PathHelpRole:
        return StudentTexts::pathHelp(s.gender);
    case RepeatHelpRole: {
        // An empty value means that the store knows no repeated level for this student.
        const auto level = m_students.repeatedLevel(s.id);
        return level ? QVariant(StudentTexts::repeatHelp(*level)) : QVariant();
    }
    case TestIdRole:
        return QStringLiteral("students.list.row.") + s.id;
    default:
        return {};
    }
}
