/*
 * Flattens the students' sections into a table of header and student rows and serves the score
 * texts to the view. Each row either carries a group or points into the student list, and that
 * list follows display order. Two maps keyed by student id hold the texts: one follows typing, the
 * other keeps the stored text and is left alone by typing. An edit made through the view updates
 * the typed text first and then announces the commit.
 */
#include "views/grades/JuryStudentModel.h"

#include "views/style/Colours.h"

JuryStudentModel::JuryStudentModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

// Replaces everything, including typed text not yet saved. A group of two followed by one student
// without a group gives four rows: a header (-1), then students 0, 1 and 2.
void JuryStudentModel::setContent(const QList<Student>& students, const QHash<QString, QString>& scores)
{
    beginResetModel();
    m_students.clear();
    m_rows.clear();
    for (const JuryScores::Section& section : JuryScores::sections(students)) {
        if (section.group) {
            m_rows.append(Row { section.group, -1 });
        }
        for (const Student& student : section.students) {
            m_rows.append(Row { std::nullopt, int(m_students.size()) });
            m_students.append(student);
        }
    }
    m_scores = scores;
    m_stored = scores;
    endResetModel();
    // Emitted after the reset has ended, so that listeners read a consistent model.
    Q_EMIT scoresChanged();
}

void JuryStudentModel::setEditable(bool editable)
{
    if (m_editable == editable) {
        return;
    }
    m_editable = editable;
    // An empty table has no last row: the range would end at row -1.
    if (!m_rows.isEmpty()) {
        Q_EMIT dataChanged(index(0, ScoreColumn), index(int(m_rows.size()) - 1, ScoreColumn));
    }
}

void JuryStudentModel::setTyped(const QString& studentId, const QString& text)
{
    // The contains() test tells a missing entry from an empty text, as value() gives an empty
    // string for both; an empty text for a student without an entry is therefore still recorded.
    if (m_scores.value(studentId) == text && m_scores.contains(studentId)) {
        return;
    }
    m_scores.insert(studentId, text);
    changed(studentId);
}

QStringList JuryStudentModel::order() const
{
    QStringList ids;
    for (const Student& student : m_students) {
        ids.append(student.id);
    }
    return ids;
}

int JuryStudentModel::rowOf(const QString& studentId) const
{
    for (int row = 0; row < m_rows.size(); ++row) {
        const int at = m_rows.at(row).student;
        // Header rows hold -1 and must be skipped before indexing the students.
        if (at >= 0 && m_students.at(at).id == studentId) {
            return row;
        }
    }
    return -1;
}

int JuryStudentModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int JuryStudentModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant JuryStudentModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return {};
    }
    const Row& row = m_rows.at(index.row());
    // Headers answer before the student lookup, because their student index of -1 isn't a valid
    // position.
    if (row.header) {
        if (role == IsHeaderRole) {
            return true;
        }
        if (role == Qt::DisplayRole && index.column() == NameColumn) {
            return row.header->shortName();
        }
        return {};
    }
    const Student& student = m_students.at(row.student);
    const QString text = m_scores.value(student.id);
    switch (role) {
    case IdRole:
        return student.id;
    case IsHeaderRole:
        return false;
    case TierRole:
        return int(JuryScores::tier(text));
    case InitialsRole:
        return student.initials();
    case Qt::DisplayRole:
        if (index.column() == NameColumn) {
            return student.displayName();
        }
        if (index.column() == ScoreColumn) {
            // The dash appears only when reading; an editable empty field stays empty, and
            // EditRole always gives the raw text.
            return text.isEmpty() && !m_editable ? QStringLiteral("—") : text;
        }
        return QStringLiteral("/ 20");
    case Qt::EditRole:
        return index.column() == ScoreColumn ? QVariant(text) : QVariant();
    case Qt::TextAlignmentRole:
        if (index.column() == ScoreColumn) {
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        }
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        // The "/ 20" beside the score takes its colour from the score's tier, so it has to be
        // repainted whenever the text changes.
        if (index.column() == MaxColumn) {
            switch (JuryScores::tier(text)) {
            case JuryScores::Tier::Good:
                return Colours::named(Colours::Named::Green);
            case JuryScores::Tier::Middle:
                return Colours::named(Colours::Named::Orange);
            case JuryScores::Tier::Low:
                return Colours::named(Colours::Named::Red);
            case JuryScores::Tier::None:
                return Colours::secondary();
            }
        }
        return {};
    default:
        return {};
    }
}

bool JuryStudentModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::EditRole || index.column() != ScoreColumn
        || !m_editable) {
        return false;
    }
    const Row& row = m_rows.at(index.row());
    if (row.header) {
        return false;
    }
    // A copy, because slots run by the signals below may replace the rows and students this
    // reference comes from.
    const QString id = m_students.at(row.student).id;
    setTyped(id, value.toString());
    // Sent even when the text is unchanged, and after setTyped(), so a listener reading scores()
    // finds the new text.
    Q_EMIT scoreCommitted(id);
    return true;
}

Qt::ItemFlags JuryStudentModel::flags(const QModelIndex& index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return Qt::NoItemFlags;
    }
    if (m_rows.at(index.row()).header) {
        // Enabled but not selectable, so a group header can't become part of the selection.
        return Qt::ItemIsEnabled;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == ScoreColumn && m_editable) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

void JuryStudentModel::changed(const QString& studentId)
{
    const int row = rowOf(studentId);
    if (row >= 0) {
        // The range runs through MaxColumn because its colour depends on the score. A student
        // without a row skips this, but scoresChanged is still sent.
        Q_EMIT dataChanged(index(row, ScoreColumn), index(row, MaxColumn));
    }
    Q_EMIT scoresChanged();
}
