/*
 * Holds three independent pending values, each announced by its own signal when set, and runs
 * operations whose outcome becomes the message. run() starts perform(), which awaits the
 * operation, stores a report or failure through setMessage() and then emits operationFinished.
 */
#include "views/lists/BulkActionState.h"

#include <exception>

#include <QPointer>

#include "platform/Uuid.h"
#include "views/lists/BulkText.h"

BulkActionState::BulkActionState(QObject* parent)
    : QObject(parent)
{
}

BulkActionState::Confirmation BulkActionState::makeConfirmation(
    const QString& title, const QString& message, const QString& actionLabel, Action action)
{
    return Confirmation { Uuid::generate(), title, message, actionLabel, std::move(action) };
}

BulkActionState::LinkRequest BulkActionState::makeLinkRequest(const QSet<QString>& recordIds)
{
    return LinkRequest { Uuid::generate(), recordIds, std::nullopt };
}

BulkActionState::LinkRequest BulkActionState::makeCourseWorkRequest(const QString& courseId)
{
    return LinkRequest { Uuid::generate(), {}, courseId };
}

void BulkActionState::setConfirmation(std::optional<Confirmation> confirmation)
{
    // Only clearing what is already empty is silent. Two confirmations are not compared, so
    // setting one always emits.
    if (!confirmation && !m_confirmation) {
        return;
    }
    m_confirmation = std::move(confirmation);
    Q_EMIT confirmationChanged();
}

void BulkActionState::setMessage(std::optional<QString> message)
{
    // Setting the text already held emits nothing.
    if (message == m_message) {
        return;
    }
    m_message = std::move(message);
    Q_EMIT messageChanged();
}

void BulkActionState::setLinkRequest(std::optional<LinkRequest> request)
{
    if (!request && !m_linkRequest) {
        return;
    }
    m_linkRequest = std::move(request);
    Q_EMIT linkRequestChanged();
}

void BulkActionState::run(Operation operation)
{
    // Not awaited by anyone: the coroutine frame lives until the operation ends.
    perform(std::move(operation));
}

// `operation` lives in the coroutine frame, so what it captures stays valid until it ends. The
// exception is kept and handled after the `self` check, since this object may be gone by then.
QCoro::Task<> BulkActionState::perform(Operation operation)
{
    const QPointer<BulkActionState> self(this);
    std::optional<QString> report;
    std::exception_ptr failure;
    try {
        report = co_await operation();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return; // the owning window closed meanwhile
    }
    if (failure) {
        setMessage(BulkText::failureReport(failure));
    } else if (report) {
        setMessage(*report);
    }
    Q_EMIT operationFinished();
}
