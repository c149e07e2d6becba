/*
 * Turns the sheet's shared state into a table. reset() lays out the student and group rows with
 * their lookups, and data() answers from those rows while reading the cell texts live from the
 * state. The sets telling which members differ from their group are recomputed after a typed text
 * too, since one text can change them. setData() writes to the state, refreshes the flags and then
 * announces the cell. showsValue() and isEditableCell() decide for drawing, flags and writing
 * alike, so what is drawn as a field is also what accepts a text.
 */
#include "views/grades/GradeGridModel.h"

#include <QApplication>

#include "models/grades/ScoreText.h"
#include "views/style/Colours.h"
#include "views/widgets/TestId.h"

using namespace EvaluationSheetRules;

namespace {

// The jury column counts even when the evaluation has no jury: the view hides it, and the score
// columns keep their numbers. columnKind() spells out the same three columns as cases 0 to 2, so
// both change together.
constexpr int kFixedColumns = 3; // name, comment, jury

} // namespace

// Keeps a reference to the state, so later changes in it are read without handing it over again.
// There are no rows until the first reset().
GradeGridModel::GradeGridModel(EvaluationSheetState& state, QObject* parent)
    : QAbstractTableModel(parent)
    , m_state(state)
{
}

// Walks the students in display order and starts a group wherever the group id changes. This
// relies on displayStudents() keeping the members of a group side by side: a group met twice would
// get two headers, and m_groupRows would keep the later one.
void GradeGridModel::reset(const Context& context)
{
    beginResetModel();
    m_context = context;
    // A copy, so the columns stay as they were laid out until the next reset, even if the state's
    // criteria change meanwhile. It is empty for a single score.
    m_criteria = isMulti() ? m_state.criteria : QList<EvaluationCriterion>();
    m_sorted = displayStudents(m_state);
    m_rows.clear();
    m_studentRows.clear();
    m_groupRows.clear();
    m_groupStudents.clear();
    const QHash<QString, int> numbers = groupDisplayNumbers(m_state);
    std::optional<QString> previousGroup;
    for (int i = 0; i < m_sorted.size(); ++i) {
        const Student& student = m_sorted[i];
        const auto it = m_state.studentGroupId.constFind(student.id);
        const std::optional<QString> group
            = it == m_state.studentGroupId.constEnd() ? std::nullopt : std::optional<QString>(*it);
        // Members are gathered even when their group has no display number, because computeFlags()
        // and the group totals go through this list.
        if (group) {
            m_groupStudents[*group].append(student);
        }
        // Students A and B in g1, then C without a group, give the rows header, A, B, C: the
        // header is row 0 and C is row 3. A group without a number gets its member rows but no
        // header, so rowOfGroup() answers -1 for it.
        if (group && group != previousGroup && numbers.contains(*group)) {
            Row header;
            header.kind = RowKind::GroupHeader;
            header.groupId = *group;
            header.groupNumber = numbers.value(*group);
            m_groupRows.insert(*group, static_cast<int>(m_rows.size()));
            m_rows.append(header);
        }
        Row row;
        // The position in m_sorted, not the row number: the two drift apart by one with each
        // header above.
        row.student = i;
        row.groupId = group.value_or(QString());
        row.groupNumber = group ? numbers.value(*group, 1) : 0;
        m_studentRows.insert(student.id, static_cast<int>(m_rows.size()));
        m_rows.append(row);
        previousGroup = group;
    }
    // A member row is the last of its group when no later member of it follows.
    QString following;
    // Goes upwards and passes over headers, so a member is compared with the next student row
    // below. With header g1, A, B, header g2, C: C meets an empty id and is last, B meets g2 and
    // is last, A meets g1 and is not.
    for (int r = static_cast<int>(m_rows.size()) - 1; r >= 0; --r) {
        Row& row = m_rows[r];
        if (row.kind != RowKind::Student) {
            continue;
        }
        row.lastOfGroup = !row.groupId.isEmpty() && row.groupId != following;
        following = row.groupId;
    }
    // Must come before endResetModel(), since views ask for data as soon as the reset is announced
    // and the answers depend on these sets.
    computeFlags();
    endResetModel();
}

// Fills two sets: the members whose own value differs from their group's, and the groups that have
// to show member values. One such member is enough for the whole group: if one of three differs,
// the rows of the other two show their value as well.
void GradeGridModel::computeFlags()
{
    m_individual.clear();
    m_groupsShowingIndividuals.clear();
    const EvaluationMode mode = m_context.evaluation.mode;
    for (auto it = m_groupStudents.constBegin(); it != m_groupStudents.constEnd(); ++it) {
        bool shows = false;
        for (const Student& member : *it) {
            if (isIndividual(m_state, *it, mode, member.id)) {
                m_individual.insert(member.id);
                shows = true;
            }
            // A member opened by hand makes the group show its values but does not enter
            // m_individual, so IndividualRole stays false until the value really differs.
            if (m_state.individualShown.contains(member.id)) {
                shows = true;
            }
        }
        if (shows) {
            m_groupsShowingIndividuals.insert(it.key());
        }
    }
}

// Announces the whole grid rather than one cell, because a single text can change a total, a jury
// blend, the group's field and whether other members' values show. Without rows there is no valid
// corner index to announce, hence the test.
void GradeGridModel::refreshValues()
{
    computeFlags();
    if (!m_rows.isEmpty()) {
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
}

// With two criteria, columns 3 and 4 are criteria and 5 is the total; with a single score, 3 is
// the score and 4 its tail. The range is not checked: a column past the end answers Total or Tail,
// so callers pass one below columnCount().
GradeGridModel::ColumnKind GradeGridModel::columnKind(int column) const
{
    switch (column) {
    case 0:
        return ColumnKind::Name;
    case 1:
        return ColumnKind::Comment;
    case 2:
        return ColumnKind::Jury;
    default:
        break;
    }
    if (!isMulti()) {
        return column == kFixedColumns ? ColumnKind::Score : ColumnKind::Tail;
    }
    return column - kFixedColumns < m_criteria.size() ? ColumnKind::Criterion : ColumnKind::Total;
}

// The empty answer has a meaning of its own further on: cellText() and setData() take it as the
// single score.
std::optional<QString> GradeGridModel::criterionAt(int column) const
{
    if (!isMulti() || columnKind(column) != ColumnKind::Criterion) {
        return std::nullopt;
    }
    return m_criteria.at(column - kFixedColumns).id;
}

// The criterion id counts for criterion columns and is ignored for other kinds. The answer is -1
// when the present mode lacks the kind, such as Score on a criteria sheet.
int GradeGridModel::columnOf(ColumnKind kind, const std::optional<QString>& criterionId) const
{
    for (int c = 0; c < columnCount(); ++c) {
        if (columnKind(c) == kind && (kind != ColumnKind::Criterion || criterionAt(c) == criterionId)) {
            return c;
        }
    }
    return -1;
}

int GradeGridModel::rowOfStudent(const QString& studentId) const
{
    return m_studentRows.value(studentId, -1);
}

int GradeGridModel::rowOfGroup(const QString& groupId) const
{
    return m_groupRows.value(groupId, -1);
}

GradeGridModel::RowKind GradeGridModel::rowKind(int row) const
{
    return m_rows.at(row).kind;
}

// The kind is tested first because a header's student index is -1 and must not reach m_sorted.
QString GradeGridModel::rowId(int row) const
{
    const Row& r = m_rows.at(row);
    return r.kind == RowKind::GroupHeader ? r.groupId : m_sorted.at(r.student).id;
}

// Without a criterion this looks for the score column, which a criteria sheet does not have, so
// the index is then invalid even for a known student.
QModelIndex GradeGridModel::studentCell(const QString& studentId, const std::optional<QString>& criterionId) const
{
    const int row = rowOfStudent(studentId);
    const int column = criterionId ? columnOf(ColumnKind::Criterion, criterionId) : columnOf(ColumnKind::Score);
    return row < 0 || column < 0 ? QModelIndex() : index(row, column);
}

QModelIndex GradeGridModel::groupCell(const QString& groupId, const std::optional<QString>& criterionId) const
{
    const int row = rowOfGroup(groupId);
    const int column = criterionId ? columnOf(ColumnKind::Criterion, criterionId) : columnOf(ColumnKind::Score);
    return row < 0 || column < 0 ? QModelIndex() : index(row, column);
}

// A valid parent is a cell, and cells of a flat table have no children.
int GradeGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int GradeGridModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid()) {
        return 0;
    }
    // A single score gives 3 + 2 = 5 columns; four criteria give 3 + 4 + 1 = 8, the last one being
    // the total.
    return kFixedColumns + (isMulti() ? static_cast<int>(m_criteria.size()) + 1 : 2);
}

// Judges the row alone, whatever the column. A member of a group whose values all agree shows
// nothing, as the header row carries the common value.
bool GradeGridModel::showsValue(const Row& row) const
{
    if (row.kind == RowKind::GroupHeader) {
        return true;
    }
    return row.groupId.isEmpty() || m_groupsShowingIndividuals.contains(row.groupId);
}

// Stricter than showsValue(): in a group where one member differs, the others' values are visible
// but stay read-only unless they differ too or were opened by hand. The right to grade is required
// in all cases.
bool GradeGridModel::isEditableCell(const Row& row, int column) const
{
    const ColumnKind kind = columnKind(column);
    if (!m_context.mayGrade || (kind != ColumnKind::Score && kind != ColumnKind::Criterion) || !showsValue(row)) {
        return false;
    }
    if (row.kind == RowKind::GroupHeader) {
        return true;
    }
    const QString& id = m_sorted.at(row.student).id;
    return row.groupId.isEmpty() || m_individual.contains(id) || m_state.individualShown.contains(id);
}

// A group's text is worked out from its members and its draft key, a student's is read from the
// state; a missing value becomes an empty text. Callers check showsValue() themselves when a
// hidden value must not appear.
QString GradeGridModel::cellText(const Row& row, int column) const
{
    const std::optional<QString> criterion = criterionAt(column);
    if (row.kind == RowKind::GroupHeader) {
        const auto it = m_groupStudents.constFind(row.groupId);
        return groupValueShown(
            m_state, it == m_groupStudents.constEnd() ? QList<Student>() : *it, row.groupId, criterion);
    }
    return memberValue(m_state, criterion, m_sorted.at(row.student).id).value_or(QString());
}

QString GradeGridModel::maxText() const
{
    return QStringLiteral("/ ") + ScoreText::display(m_context.evaluation.maxScore);
}

// Roles that describe the row are answered first, for any column; what is left goes to the name or
// to the value cells.
QVariant GradeGridModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return {};
    }
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case IdRole:
        return rowId(index.row());
    case RowKindRole:
        return static_cast<int>(row.kind);
    case GroupIdRole:
        return row.groupId;
    case GroupNumberRole:
        return row.groupNumber;
    case LastOfGroupRole:
        return row.lastOfGroup;
    case IdentifiersRole:
        return identifiers(index);
    case DividerRole: {
        Divider divider = Divider::None;
        // The last member of a group has no line. An ungrouped row has a full one unless a header
        // comes next, and the bounds test lets the very last row keep its line.
        if (row.kind == RowKind::Student && !row.lastOfGroup) {
            const bool beforeGroup
                = index.row() + 1 < m_rows.size() && m_rows.at(index.row() + 1).kind == RowKind::GroupHeader;
            divider = !row.groupId.isEmpty() ? Divider::Grouped : (beforeGroup ? Divider::None : Divider::Full);
        }
        return static_cast<int>(divider);
    }
    default:
        break;
    }
    if (columnKind(index.column()) == ColumnKind::Name) {
        return nameData(row, role);
    }
    return valueData(row, index.column(), role);
}

// Built by asking data() for the other roles, so an identifier appears under the same conditions
// as the thing it names. data() comes back here for IdentifiersRole alone, which is not asked for
// below, so the calls end.
QStringList GradeGridModel::identifiers(const QModelIndex& index) const
{
    const Row& row = m_rows.at(index.row());
    const int column = index.column();
    const auto has = [&](int role) { return data(index, role).toBool(); };
    QStringList ids;
    if (row.kind == RowKind::GroupHeader) {
        switch (columnKind(column)) {
        case ColumnKind::Name:
            ids.append(TestId::id({ QStringLiteral("grades.eval.group"), row.groupId }));
            break;
        case ColumnKind::Score:
        case ColumnKind::Criterion:
            ids.append(data(index, isEditableCell(row, column) ? EditorIdRole : ReadOnlyIdRole).toString());
            break;
        case ColumnKind::Total:
            ids.append(TestId::id({ QStringLiteral("grades.eval.group-total"), row.groupId }));
            break;
        default:
            break;
        }
        // Headers must leave here: the code below reads the student, and a header has none.
        return ids;
    }
    const QString student = m_sorted.at(row.student).id;
    switch (columnKind(column)) {
    case ColumnKind::Name:
        ids.append(TestId::id({ QStringLiteral("grades.eval.row"), student }));
        ids.append(TestId::id({ m_context.namesOpenRecords ? QStringLiteral("grades.eval.student-link")
                                                           : QStringLiteral("grades.eval.student-name"),
            student }));
        if (has(IndividualRole)) {
            ids.append(TestId::id({ QStringLiteral("grades.eval.individual"), student }));
        }
        break;
    case ColumnKind::Jury:
        if (!data(index, JuryLinesRole).toStringList().isEmpty()) {
            ids.append(TestId::id({ QStringLiteral("grades.eval.jury-score"), student }));
        }
        break;
    case ColumnKind::Score:
    case ColumnKind::Criterion:
        if (has(ShowsValueRole)) {
            ids.append(data(index, isEditableCell(row, column) ? EditorIdRole : ReadOnlyIdRole).toString());
            // criterionAt() is dereferenced without a test because a Criterion column always has
            // an id.
            if (columnKind(column) == ColumnKind::Criterion && has(AboveMaxRole)) {
                ids.append(TestId::id({ QStringLiteral("grades.eval.criterion-over"),
                    student + QLatin1Char(':') + *criterionAt(column) }));
            }
        }
        break;
    case ColumnKind::Tail:
        if (has(ShowsValueRole)) {
            if (has(AboveMaxRole)) {
                ids.append(TestId::id({ QStringLiteral("grades.eval.score-over"), student }));
            }
            ids.append(TestId::id({ QStringLiteral("grades.eval.score-max"), student }));
            if (!data(index, AuthorInitialsRole).toString().isEmpty()) {
                ids.append(TestId::id({ QStringLiteral("grades.eval.score-author"), student }));
            }
        }
        break;
    case ColumnKind::Total:
        // Asks showsValue() directly, as valueData() gives no answer to ShowsValueRole in the
        // total column.
        if (showsValue(row)) {
            ids.append(TestId::id({ QStringLiteral("grades.eval.total"), student }));
        }
        break;
    case ColumnKind::Comment:
        break;
    }
    return ids;
}

QVariant GradeGridModel::nameData(const Row& row, int role) const
{
    if (row.kind == RowKind::GroupHeader) {
        return {};
    }
    const Student& student = m_sorted.at(row.student);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return Student::formatDisplayName(student.effectiveFirstName(), student.lastName);
    case ArchivedRole:
        return student.isArchived;
    case InitialsRole:
        return student.initials();
    case PhotoPathRole:
        // An invalid variant tells that there is no photo, as opposed to an empty path.
        return student.photoPath ? QVariant(*student.photoPath) : QVariant();
    case IndividualRole:
        return m_individual.contains(student.id);
    default:
        return {};
    }
}

// Answers for the columns other than the name. An invalid variant means that the role has nothing
// to say in that cell.
QVariant GradeGridModel::valueData(const Row& row, int column, int role) const
{
    const ColumnKind kind = columnKind(column);
    const bool group = row.kind == RowKind::GroupHeader;
    const QString studentId = group ? QString() : m_sorted.at(row.student).id;
    const double maxScore = m_context.evaluation.maxScore;
    // Answered ahead of the column kinds so that the comment column, which has no case below,
    // gives it too.
    if (role == ArchivedRole) {
        return group ? false : m_sorted.at(row.student).isArchived;
    }
    switch (kind) {
    case ColumnKind::Jury: {
        if (role != JuryLinesRole || group || !m_context.jury) {
            return {};
        }
        const auto jury = m_state.juryScores.constFind(studentId);
        if (jury == m_state.juryScores.constEnd()) {
            return {};
        }
        // A jury grade of 14 reads "jury : 14.0 / 20". The blend line is added when juryBlend()
        // can give one from the jury grade and the student's score text, so the list has one or
        // two lines.
        QStringList lines { QString::asprintf("jury : %.1f / 20", *jury) };
        if (const auto blend = juryBlend(*jury, m_state.scores.value(studentId), maxScore)) {
            lines.append(QString::asprintf("≈ %.1f / 20", *blend));
        }
        return lines;
    }
    case ColumnKind::Score:
    case ColumnKind::Criterion: {
        const std::optional<QString> criterion = criterionAt(column);
        // The limit of this column: a criterion out of 5 in an evaluation out of 20 gives 5, and a
        // single score keeps 20.
        double bound = maxScore;
        for (const EvaluationCriterion& c : m_criteria) {
            if (criterion && c.id == *criterion) {
                bound = c.maxScore;
            }
        }
        switch (role) {
        // The same text for drawing and editing, so a field opens with what the cell was showing.
        case Qt::DisplayRole:
        case Qt::EditRole:
            return showsValue(row) ? cellText(row, column) : QString();
        case ShowsValueRole:
            return showsValue(row);
        case EditableRole:
            return isEditableCell(row, column);
        // False in the single score's own column, since no criterion is set there; the tail column
        // beside it reports that overflow.
        case AboveMaxRole:
            return !group && showsValue(row) && criterion && isAboveMaximum(cellText(row, column), bound);
        case ToneRole:
            return static_cast<int>(scoreTone(cellText(row, column), maxScore));
        case Qt::ToolTipRole:
            if (!group && criterion && showsValue(row) && isAboveMaximum(cellText(row, column), bound)) {
                return QStringLiteral("Dépasse le maximum (") + ScoreText::display(bound) + QStringLiteral(" pts)");
            }
            return {};
        case EditorIdRole:
        // For student s1 and criterion c1 the key is "s1:c1" and the first part
        // "grades.eval.criterion-score", with "-readonly" added for the text that cannot be
        // edited. Without a criterion the key is the plain id.
        case ReadOnlyIdRole: {
            const bool editor = role == EditorIdRole;
            QString first;
            QString key = group ? row.groupId : studentId;
            if (criterion) {
                key += QLatin1Char(':') + *criterion;
                first = group ? QStringLiteral("grades.eval.group-criterion-score")
                              : QStringLiteral("grades.eval.criterion-score");
            } else {
                first = group ? QStringLiteral("grades.eval.group-score") : QStringLiteral("grades.eval.score");
            }
            return TestId::id({ editor ? first : first + QStringLiteral("-readonly"), key });
        }
        default:
            return {};
        }
    }
    case ColumnKind::Tail: {
        // The tail describes the score in the column to its left, so it reads that text from the
        // state; a header has no score of its own here.
        const QString text = group ? QString() : m_state.scores.value(studentId);
        switch (role) {
        case ShowsValueRole:
            return showsValue(row);
        case MaxTextRole:
            return showsValue(row) ? maxText() : QVariant();
        case ToneRole:
            return static_cast<int>(group ? ScoreTone::Neutral : scoreTone(text, maxScore));
        case AboveMaxRole:
            return !group && showsValue(row) && isAboveMaximum(text, maxScore);
        case AuthorInitialsRole:
        case AuthorPhotoRole:
        case Qt::ToolTipRole: {
            if (group || !showsValue(row)) {
                return {};
            }
            // The overflow message comes before the author's name, as a cell has one tooltip.
            if (role == Qt::ToolTipRole && isAboveMaximum(text, maxScore)) {
                return QStringLiteral("La note dépasse le maximum (") + ScoreText::display(maxScore)
                    + QStringLiteral(")");
            }
            const auto author = m_state.gradeAuthors.constFind(studentId);
            // An emptied score names nobody, even if the state still holds its author.
            if (author == m_state.gradeAuthors.constEnd() || text.isEmpty()) {
                return {};
            }
            if (role == AuthorInitialsRole) {
                return author->initials;
            }
            if (role == AuthorPhotoRole) {
                return author->photoPath ? QVariant(*author->photoPath) : QVariant();
            }
            // The two author roles have returned by now, so this is the tooltip.
            return QStringLiteral("Note saisie par ") + author->name;
        }
        default:
            return {};
        }
    }
    case ColumnKind::Total: {
        if (!showsValue(row)) {
            return {};
        }
        // A group's total gives its text and a neutral tone; overflow and tooltip are reported on
        // student rows.
        if (group) {
            if (role == Qt::DisplayRole) {
                const auto it = m_groupStudents.constFind(row.groupId);
                const auto total = groupCriteriaTotal(
                    m_state, it == m_groupStudents.constEnd() ? QList<Student>() : *it, row.groupId);
                return total ? ScoreText::display(*total) : QStringLiteral("—");
            }
            if (role == ToneRole) {
                return static_cast<int>(ScoreTone::Neutral);
            }
            return {};
        }
        // Three outcomes: no text at all gives a dash, scores within their limits give the sum,
        // and a score over its limit gives an empty text with TotalOverflowRole set. With criteria
        // out of 5 and 10, the texts 4 and 5 show 9, while 4 and 11 show no sum.
        const CriteriaTotal total = criteriaTotal(m_state, studentId);
        switch (role) {
        case Qt::DisplayRole:
            if (!total.anyText) {
                return QStringLiteral("—");
            }
            return total.withinBounds ? ScoreText::display(total.sum) : QString();
        case TotalOverflowRole:
            return total.anyText && !total.withinBounds;
        case ToneRole:
            // scoreTone() takes a text, so the sum is turned back into one.
            return static_cast<int>(total.anyText && total.withinBounds
                    ? scoreTone(ScoreText::shortest(total.sum), maxScore)
                    : ScoreTone::Neutral);
        case Qt::ToolTipRole:
            if (total.anyText && !total.withinBounds) {
                return QStringLiteral("Une ou plusieurs notes dépassent leur maximum — total non enregistré");
            }
            return {};
        default:
            return {};
        }
    }
    default:
        return {};
    }
}

// Accepts the text as typed, without checking that it is a number or within its limit; overflow is
// shown through the roles instead. Read-only cells are refused here too, whatever the caller
// believed.
bool GradeGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return false;
    }
    const Row& row = m_rows.at(index.row());
    if (!isEditableCell(row, index.column())) {
        return false;
    }
    const QString text = value.toString();
    const std::optional<QString> criterion = criterionAt(index.column());
    if (row.kind == RowKind::GroupHeader) {
        // The draft of the group's field. No member's score is written here.
        m_state.groupDraft.insert(groupFieldKey(row.groupId, criterion), text);
    } else if (criterion) {
        // operator[] creates the criterion's entry when this is its first text.
        m_state.criterionScores[*criterion].insert(m_sorted.at(row.student).id, text);
    } else {
        m_state.scores.insert(m_sorted.at(row.student).id, text);
    }
    // The flags are refreshed before the signal, so a slot of cellTyped already reads the new
    // state. A slot may also call reset(), which rebuilds m_rows, so row must not be used after
    // the signal.
    refreshValues();
    Q_EMIT cellTyped(index);
    return true;
}

// The view's Tab order and its click handling look for ItemIsEditable, so a change here also moves
// where the cursor can stop.
Qt::ItemFlags GradeGridModel::flags(const QModelIndex& index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    if (isEditableCell(m_rows.at(index.row()), index.column())) {
        flags |= Qt::ItemIsEditable | Qt::ItemIsSelectable;
    }
    return flags;
}

QString GradeGridModel::criterionTitle(const QString& name)
{
    // At most two lines: a long name breaks at the space nearest its middle.
    const QString plain = name.simplified();
    // Short names stay whole, and so does a long single word, which has no space to break at.
    if (plain.size() <= 14 || !plain.contains(QLatin1Char(' '))) {
        return plain;
    }
    qsizetype best = -1;
    for (qsizetype at = plain.indexOf(QLatin1Char(' ')); at >= 0; at = plain.indexOf(QLatin1Char(' '), at + 1)) {
        // "Qualité du rendu final" has 22 characters, so its middle is 11; the spaces at 7, 10 and
        // 16 lie 4, 1 and 5 away, and the break falls at 10. On a tie the earlier space stays, as
        // the comparison is strict.
        if (best < 0 || std::abs(plain.size() / 2 - at) < std::abs(plain.size() / 2 - best)) {
            best = at;
        }
    }
    return plain.left(best) + QLatin1Char('\n') + plain.mid(best + 1);
}

// The view measures its column widths with this same font; a title drawn in another one could be
// cut.
QFont GradeGridModel::headerFont(ColumnKind kind)
{
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    if (kind == ColumnKind::Total) {
        font.setWeight(QFont::Medium);
    }
    return font;
}

QVariant GradeGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Everything below counts on a valid section, notably the reads of m_criteria at section -
    // kFixedColumns. Vertical headers get nothing.
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
        return {};
    }
    const ColumnKind kind = columnKind(section);
    // The titles in the caption size and the secondary colour.
    if (role == Qt::FontRole) {
        return headerFont(kind);
    }
    if (role == Qt::ForegroundRole) {
        return Colours::secondary();
    }
    if (role == Qt::ToolTipRole && kind == ColumnKind::Criterion) {
        const EvaluationCriterion& c = m_criteria.at(section - kFixedColumns);
        return c.name + QStringLiteral(" — ") + ScoreText::display(c.maxScore) + QStringLiteral(" pts");
    }
    if (role == Qt::TextAlignmentRole) {
        if (kind == ColumnKind::Score && m_context.evaluation.evalType == EvalType::Formal) {
            return int(Qt::AlignRight | Qt::AlignVCenter); // a final evaluation's "Note"
        }
        return kind == ColumnKind::Name ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    switch (kind) {
    case ColumnKind::Name:
        return QStringLiteral("Étudiant");
    case ColumnKind::Score:
        // The hint makes the title longer, and the view measures this very text to size the
        // column.
        if (m_context.evaluation.evalType == EvalType::Informal && m_context.mayGrade) {
            return QStringLiteral("Note  ↵ pour valider");
        }
        return QStringLiteral("Note");
    case ColumnKind::Criterion: {
        const EvaluationCriterion& c = m_criteria.at(section - kFixedColumns);
        // The name takes at most two lines and the scale one more, so a title has three lines at
        // most.
        return criterionTitle(c.name) + QStringLiteral("\n(") + ScoreText::display(c.maxScore)
            + QStringLiteral(" pts)");
    }
    case ColumnKind::Total:
        return QStringLiteral("Total");
    // The comment, jury and tail columns carry no title.
    default:
        return QString();
    }
}
