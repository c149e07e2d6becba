#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "models/students/Student.h"
#include "views/grades/EvaluationSheetParts.h"

class EvaluationCommentsSection;
class EvaluationSheetFacts;
class EvaluationSheetReloads;
class FailureAlert;
class GradeGridModel;
class GradeGridView;
class GradesViewModel;
class GroupGradingHeader;
class QWidget;
class SheetTaskCounter;
struct EvaluationSheetState;

// The groups of the evaluation sheet: the header row of each group in the grid (its
// number, colour and name, its renaming and its removal), and grouping mode, in which
// the group board replaces the grid; leaving it removes the groups left empty, after
// asking when they carry a name or a comment.
class EvaluationGroupsSection : public QObject
{
    Q_OBJECT

public:
    // The group board of grouping mode; `onChanged` must be awaited after each change.
    using BoardMaker = std::function<QWidget*(
        const QString& evaluationId, const QList<Student>& students, std::function<QCoro::Task<>()> onChanged)>;

    // The sheet is the parent, the owner of the questions asked and the palette of the headers.
    EvaluationGroupsSection(const EvaluationSheetParts& parts,
        EvaluationCommentsSection& comments,
        FailureAlert& failure,
        BoardMaker boardMaker,
        QWidget& boardPage,
        QWidget& sheet);

    // The header of the group shown on `row`.
    void makeHeader(int row, const QString& groupId);
    void refreshHeaders();
    // The grid is made again: its headers go with it.
    void forgetHeaders();
    // Another evaluation is shown.
    void reset();

    bool isGroupingMode() const { return m_groupingMode; }
    void setGroupingMode(bool on);
    QCoro::Task<> finishGrouping();
    // Saves the name being typed, if any.
    void commitPendingRename();

Q_SIGNALS:
    void groupingModeChanged();

private:
    QCoro::Task<> deleteGroups(QStringList groupIds, bool endGrouping);
    void askToDeleteEmptyGroups(const QStringList& groupIds);
    void onRemoveGroupRequested(const QString& groupId);
    QCoro::Task<> removeGroup(QString groupId);
    void commitRename(const QString& groupId, const QString& text);
    QCoro::Task<> runRename(QString groupId, std::optional<QString> name);

    EvaluationSheetParts m_parts;
    EvaluationCommentsSection& m_comments;
    FailureAlert& m_failure;
    BoardMaker m_boardMaker;
    QWidget& m_boardPage;
    QWidget& m_sheet;

    bool m_groupingMode = false;
    std::optional<QString> m_renamingGroupId;
    QString m_renameText;
    QStringList m_emptyGroupsToConfirm;
    QPointer<QWidget> m_board;
    QHash<QString, QPointer<GroupGradingHeader>> m_groupHeaders;
};
