#pragma once

#include <exception>

#include <qcoro/qcorotask.h>

#include <QString>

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
    // Shows the failure over the sheet, then loads the whole sheet again.
    virtual QCoro::Task<> report(std::exception_ptr error, QString title) = 0;
};
