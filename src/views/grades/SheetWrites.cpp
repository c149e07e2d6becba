/*
 * Turns what a store write throws into a value, a line of text or a warning box, and looks up the
 * author's id.
 */
#include "views/grades/SheetWrites.h"

#include "platform/AppError.h"
#include "services/access/CurrentTeacher.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/MessageBoxes.h"

namespace SheetWrites {

// The error is caught here and returned as a value, so the caller's code after the await runs on
// success and failure alike. A null error means the write succeeded.
QCoro::Task<WriteFailure> failureOf(QCoro::Task<> write)
{
    WriteFailure failure;
    try {
        co_await std::move(write);
    } catch (...) {
        failure.error = std::current_exception();
    }
    co_return failure;
}

QString failureText(const QString& title, const std::exception_ptr& error)
{
    return title + QStringLiteral(" : ") + AppError::messageOf(error);
}

void reportElsewhere(QWidget* window, const QString& text)
{
    if (!window) {
        return;
    }
    MessageBoxes::Request request;
    request.title = FailureAlert::title();
    request.message = text;
    request.buttons = { { QStringLiteral("OK"), QMessageBox::RejectRole } };
    request.icon = QMessageBox::Warning;
    MessageBoxes::open(window, request, {});
}

// An empty id counts as no teacher.
std::optional<QString> authorId()
{
    const std::optional<QString> id = CurrentTeacher::id();
    if (id && !id->isEmpty()) {
        return id;
    }
    return std::nullopt;
}

} // namespace SheetWrites
