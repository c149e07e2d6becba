#pragma once

#include <exception>

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QSet>
#include <QString>

#include "models/grades/Evaluation.h"

// The loads of the evaluation sheet that its parts start again once they have written.
// The sheet runs them: they fill its state and refresh what it shows.
class EvaluationSheetReloads
{
public:
    virtual ~EvaluationSheetReloads() = default;

    // The comments of the grades and of the groups, and the groups' names.
    virtual QCoro::Task<> reloadComments() = 0;
    // The students' groups; the grid is made again.
    virtual QCoro::Task<> reloadGroupMapping() = 0;
    // The grid shows the state's values again (with its footer, bubbles and headers).
    virtual void refreshGridValues() = 0;
    // The grades, criterion grades and authors after writes for several cells: the cell
    // being typed in keeps what the user changed since `before...`, unless it was one of
    // the cells written (the students in `excluding`).
    virtual QCoro::Task<> reloadGrades(QHash<QString, QString> beforeScores,
        QHash<QString, QHash<QString, QString>> beforeCriteria,
        QSet<QString> excluding)
        = 0;
    // The students' scores (the totals of their criteria) after a criterion score was saved.
    virtual QCoro::Task<> refreshScores(Evaluation evaluation) = 0;
    // Shows the failure over the sheet, then loads the whole sheet again.
    virtual QCoro::Task<> report(std::exception_ptr error, QString title) = 0;
};
