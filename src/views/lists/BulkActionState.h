#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QSet>
#include <QString>

// What a list's bulk actions have pending: a confirmation to ask, a report to
// show, records waiting to be linked to the server. Each is an independent
// switch observed by BulkActionPresentation. Nothing is disabled while an
// operation runs; each operation reports when it finishes.
class BulkActionState : public QObject
{
    Q_OBJECT

public:
    // An operation that may report a short text (shown to the user) or nothing.
    using Operation = std::function<QCoro::Task<std::optional<QString>>()>;
    using Action = std::function<QCoro::Task<>()>;

    struct Confirmation
    {
        QString id; // a new identity for every confirmation built
        QString title;
        QString message;
        QString actionLabel; // "Supprimer" for deletions
        Action action;
    };

    struct LinkRequest
    {
        QString id; // a new identity for every request
        QSet<QString> recordIds;
        std::optional<QString> courseId;
    };

    explicit BulkActionState(QObject* parent = nullptr);

    // Builds a confirmation with a fresh identity.
    static Confirmation makeConfirmation(
        const QString& title, const QString& message, const QString& actionLabel, Action action);
    // `recordIds`: record keys ("students:<id>", "courses:<id>").
    static LinkRequest makeLinkRequest(const QSet<QString>& recordIds);
    // The request to link a course's kept work (no records).
    static LinkRequest makeCourseWorkRequest(const QString& courseId);

    const std::optional<Confirmation>& confirmation() const { return m_confirmation; }
    const std::optional<QString>& message() const { return m_message; }
    const std::optional<LinkRequest>& linkRequest() const { return m_linkRequest; }

    void setConfirmation(std::optional<Confirmation> confirmation);
    void setMessage(std::optional<QString> message);
    void setLinkRequest(std::optional<LinkRequest> request);

    // Starts `operation` and returns at once. When it finishes, a returned text
    // becomes the message; nothing leaves the message as it is; a failure
    // becomes "L'opération a échoué : " followed by the error's description.
    void run(Operation operation);

Q_SIGNALS:
    void confirmationChanged();
    void messageChanged();
    void linkRequestChanged();
    // Emitted when an operation started by run has finished, reported or not.
    void operationFinished();

private:
    QCoro::Task<> perform(Operation operation);

    std::optional<Confirmation> m_confirmation;
    std::optional<QString> m_message;
    std::optional<LinkRequest> m_linkRequest;
};
