#pragma once

#include <optional>

#include <QAbstractTableModel>
#include <QFont>
#include <QHash>
#include <QList>
#include <QString>

#include "models/grades/Evaluation.h"
#include "views/grades/EvaluationSheetState.h"

// The rows of the evaluation sheet's grid: one per student in display order, with a
// group header row above the first member of each numbered group. The columns are
// the name, the comment bubble, the jury grade, then the score and its scale (single
// score) or one column per criterion and the total (criteria). Typing writes the cell
// text into the sheet's state, and nowhere else; the sheet saves it when the cell is
// left. The state belongs to the sheet and outlives the model.
class GradeGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1, // student id, or group id on a group row
        RowKindRole, // RowKind
        GroupIdRole,
        GroupNumberRole, // the group's display number, 0 outside groups
        LastOfGroupRole,
        ArchivedRole,
        InitialsRole,
        PhotoPathRole,
        IndividualRole, // a member whose value differs from the group's
        ShowsValueRole, // the cell holds a value (score area or group field)
        EditableRole,
        ToneRole, // EvaluationSheetRules::ScoreTone
        AboveMaxRole,
        MaxTextRole, // "/ 20"
        JuryLinesRole, // QStringList: the jury grade and the blend
        AuthorInitialsRole,
        AuthorPhotoRole,
        TotalOverflowRole,
        EditorIdRole, // the identifier of the cell's text field
        ReadOnlyIdRole,
        // QStringList: the identifiers of what the cell shows ("grades.eval.row.<id>",
        // "grades.eval.score-max.<id>", ...), for tests and assistive tools; computed
        // when asked, so that drawing the grid never pays for them.
        IdentifiersRole,
        DividerRole, // Divider: the line under a student's row
    };

    enum class Divider {
        None, // the last of a group (its footer follows) or a row before a group
        Full, // under an ungrouped row
        Grouped, // under a member row, fainter, inset on both sides
    };

    enum class RowKind {
        Student,
        GroupHeader,
    };

    enum class ColumnKind {
        Name,
        Comment,
        Jury,
        Score,
        Tail,
        Criterion,
        Total,
    };

    struct Context
    {
        Evaluation evaluation;
        bool mayGrade = false;
        bool jury = false; // a final evaluation: it has a jury column
        bool namesOpenRecords = false; // a name is a button that opens the student's record
    };

    explicit GradeGridModel(EvaluationSheetState& state, QObject* parent = nullptr);

    // A criterion's name as its column title shows it: on at most two lines.
    static QString criterionTitle(const QString& name);
    // The column header's text font: the caption size of the application's font, in
    // medium weight for "Total".
    static QFont headerFont(ColumnKind kind);

    // Rebuilds the rows (students, groups, criteria or rights changed).
    void reset(const Context& context);
    // The cell texts or the comments changed: every cell is drawn again.
    void refreshValues();

    const Context& context() const { return m_context; }
    bool isMulti() const { return m_context.evaluation.mode == EvaluationMode::Multi; }
    const QList<Student>& sorted() const { return m_sorted; }

    ColumnKind columnKind(int column) const;
    // The criterion of a criterion column; none for other columns.
    std::optional<QString> criterionAt(int column) const;
    int columnOf(ColumnKind kind, const std::optional<QString>& criterionId = std::nullopt) const;
    int rowOfStudent(const QString& studentId) const;
    int rowOfGroup(const QString& groupId) const;
    RowKind rowKind(int row) const;
    QString rowId(int row) const;
    // The cell a student or a group field stands in (invalid when there is none).
    QModelIndex studentCell(const QString& studentId, const std::optional<QString>& criterionId) const;
    QModelIndex groupCell(const QString& groupId, const std::optional<QString>& criterionId) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    // A cell text was typed (the live total, blend and colours follow).
    void cellTyped(const QModelIndex& index);

private:
    QStringList identifiers(const QModelIndex& index) const;
    struct Row
    {
        RowKind kind = RowKind::Student;
        int student = -1; // index in m_sorted
        QString groupId;
        int groupNumber = 0;
        bool lastOfGroup = false;
    };

    void computeFlags();
    bool showsValue(const Row& row) const;
    bool isEditableCell(const Row& row, int column) const;
    QString cellText(const Row& row, int column) const;
    QString maxText() const;
    QVariant nameData(const Row& row, int role) const;
    QVariant valueData(const Row& row, int column, int role) const;

    EvaluationSheetState& m_state;
    Context m_context;
    QList<EvaluationCriterion> m_criteria; // the columns, as of the last reset
    QList<Student> m_sorted;
    QList<Row> m_rows;
    QHash<QString, int> m_studentRows;
    QHash<QString, int> m_groupRows;
    QHash<QString, QList<Student>> m_groupStudents; // members in display order
    QSet<QString> m_individual;
    QSet<QString> m_groupsShowingIndividuals;
};
