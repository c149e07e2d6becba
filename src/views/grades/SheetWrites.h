#pragma once

#include <exception>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QString>

class QWidget;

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

// A failure of a write that ended after the sheet moved on (to another evaluation or
// jury session, or the sheet is gone): said in an "Action impossible" box over the
// window it was typed in, without reloading what the sheet shows now. Nothing when
// that window is gone too.
void reportElsewhere(QWidget* window, const QString& text);

// The teacher signed in, recorded as the author of a grade (none when unknown).
std::optional<QString> authorId();

} // namespace SheetWrites
