/*
 * Passes an opened text through InvitationRules::parse() and shares the outcome between the link
 * and error setters.
 */
#include "services/invitations/InvitationOpenRequest.h"

#include "services/invitations/InvitationRules.h"

InvitationOpenRequest::InvitationOpenRequest(QObject* parent)
    : QObject(parent)
{
}

InvitationOpenRequest& InvitationOpenRequest::shared()
{
    static InvitationOpenRequest instance;
    return instance;
}

void InvitationOpenRequest::setLink(const std::optional<InvitationLink>& link)
{
    if (m_link == link) {
        return;
    }
    m_link = link;
    Q_EMIT linkChanged();
}

void InvitationOpenRequest::setError(const std::optional<QString>& error)
{
    if (m_error == error) {
        return;
    }
    m_error = error;
    Q_EMIT errorChanged();
}

void InvitationOpenRequest::setStartOnSchedule(bool startOnSchedule)
{
    if (m_startOnSchedule == startOnSchedule) {
        return;
    }
    m_startOnSchedule = startOnSchedule;
    Q_EMIT startOnScheduleChanged();
}

void InvitationOpenRequest::open(const QString& text)
{
    try {
        const InvitationLink link = InvitationRules::parse(text);
        // parse() throws before this point, so a bad text cannot touch the waiting link. Opening
        // the same invitation twice emits nothing the second time, unless a message has to be
        // cleared.
        setLink(link);
        setError(std::nullopt);
    } catch (const InvitationLinkError& failure) {
        setError(failure.message());
    }
}
