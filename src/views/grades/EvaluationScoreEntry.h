#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include "models/grades/Evaluation.h"
#include "services/core/LoadGuard.h"
#include "views/grades/EvaluationSheetParts.h"
#include "views/grades/EvaluationSheetState.h"

class EvaluationCommentsSection;
class EvaluationSheetFacts;
class EvaluationSheetReloads;
class GradeGridModel;
class GradeGridView;
class GradesViewModel;
class QModelIndex;
class QPoint;
class QWidget;
class SheetTaskCounter;

// The score entry of the evaluation sheet: the typed score, criterion score or group
// value is saved when its cell is left, a student of a group may be given a grade of
// their own and take back the group's one (from the row's menu), and entering a
// student's cell shows their own grade.
class EvaluationScoreEntry : public QObject
{
    Q_OBJECT

public:
    // The sheet is the parent and the owner of the row's menu.
    EvaluationScoreEntry(const EvaluationSheetParts& parts, EvaluationCommentsSection& comments, QWidget& sheet);

    void onCellEntered(const QModelIndex& index);
    void onCellLeft(const QModelIndex& index);
    // Escape: nothing is saved; a score or criterion cell shows again what is stored (or
    // being saved), whatever it held when entered, a group's field the group's value.
    void onCellCancelled(const QModelIndex& index);
    void onContextMenu(const QPoint& position);

private:
    void saveScore(const QString& studentId);
    void saveCriterionScore(const QString& criterionId, const QString& studentId);
    void commitGroupField(const QString& key);
    QCoro::Task<> runSaveScore(QString evaluationId, QString studentId, QString typed, std::optional<QString> author);
    QCoro::Task<> runSaveCriterion(
        Evaluation evaluation, QString criterionId, QString studentId, QString typed, std::optional<QString> author);
    QCoro::Task<> runGroupWrites(Evaluation evaluation,
        EvaluationSheetRules::GroupCommit commit,
        std::optional<QString> author,
        QHash<QString, QString> beforeScores,
        QHash<QString, QHash<QString, QString>> beforeCriteria);
    QCoro::Task<> runTakeGroupGrade(Evaluation evaluation,
        QString studentId,
        QList<QPair<std::optional<QString>, double>> writes,
        std::optional<QString> author,
        QHash<QString, QString> beforeScores,
        QHash<QString, QHash<QString, QString>> beforeCriteria);
    void showIndividual(const QString& studentId);
    void takeGroupGrade(const QString& studentId, const QString& groupId);

    EvaluationSheetParts m_parts;
    EvaluationCommentsSection& m_comments;
    QWidget& m_sheet;
};
