#pragma once

#include <optional>

#include <QObject>
#include <QString>

#include "services/invitations/InvitationLink.h"

// The invitation opened from outside the application and not yet taken, the French
// message of the last opening that held no invitation, and the one-shot request that
// the main window opens on the timetable. GUI thread only. Each change signal is
// emitted only when the value really changes.
class InvitationOpenRequest : public QObject
{
    Q_OBJECT

public:
    // Tests build their own; the application uses shared().
    explicit InvitationOpenRequest(QObject* parent = nullptr);

    static InvitationOpenRequest& shared();

    const std::optional<InvitationLink>& link() const { return m_link; }
    void setLink(const std::optional<InvitationLink>& link);

    const std::optional<QString>& error() const { return m_error; }
    void setError(const std::optional<QString>& error);

    bool startOnSchedule() const { return m_startOnSchedule; }
    void setStartOnSchedule(bool startOnSchedule);

    // Reads the text of an opened link: an invitation replaces the waiting one and
    // clears the message; anything else leaves the waiting link and sets the message.
    void open(const QString& text);

Q_SIGNALS:
    void linkChanged();
    void errorChanged();
    void startOnScheduleChanged();

private:
    std::optional<InvitationLink> m_link;
    std::optional<QString> m_error;
    bool m_startOnSchedule = false;
};
