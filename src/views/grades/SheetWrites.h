#pragma once

#include <exception>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QString>

// What the parts of the evaluation sheet share when they write through the grades store.
namespace SheetWrites {

// What a store write threw, if anything (a task cannot hand back an exception_ptr
// itself: it holds one of its own).
struct WriteFailure
{
    std::exception_ptr error;
};

// Awaits a store write and hands back what it threw; the caller then looks whether the
// sheet is still there before it reports.
QCoro::Task<WriteFailure> failureOf(QCoro::Task<> write);

// The line shown in the failure alert: what was not done, then why.
QString failureText(const QString& title, const std::exception_ptr& error);

// The teacher signed in, recorded as the author of a grade (none when unknown).
std::optional<QString> authorId();

} // namespace SheetWrites
