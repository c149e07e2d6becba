#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QHash>
#include <QList>
#include <QObject>
#include <QUrl>

#include "services/invitations/InvitationOpenRequest.h"

// The backup file opened from outside the application that waits to be offered for
// restore. The root view takes it (sets it back to none). GUI thread only; urlChanged
// is emitted only when the value really changes.
class BackupOpenRequest : public QObject
{
    Q_OBJECT

public:
    explicit BackupOpenRequest(QObject* parent = nullptr);

    static BackupOpenRequest& shared();

    const std::optional<QUrl>& url() const { return m_url; }
    void setUrl(const std::optional<QUrl>& url);

Q_SIGNALS:
    void urlChanged();

private:
    std::optional<QUrl> m_url;
};

// Whether a main window is open: an opened link or file creates a new main window
// only while none is. GUI thread only; the signal is emitted only on a real change.
class WindowPresence : public QObject
{
    Q_OBJECT

public:
    explicit WindowPresence(QObject* parent = nullptr);

    static WindowPresence& shared();

    bool mainWindowOpen() const { return m_mainWindowOpen; }
    void setMainWindowOpen(bool open);

Q_SIGNALS:
    void mainWindowOpenChanged();

private:
    bool m_mainWindowOpen = false;
};

// Receives the links and files that the system asks the application to open, drops a
// URL already accepted less than 2 seconds ago, and leaves the first invitation link
// and the first backup file of a call in their request holders. Other URLs are
// ignored. GUI thread only.
class ExternalOpen
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::chrono::milliseconds repeatWindow { 2000 };

    // The monotonic clock of the running application.
    static std::chrono::steady_clock::time_point steadyNow() { return std::chrono::steady_clock::now(); }

    explicit ExternalOpen(InvitationOpenRequest& invitations = InvitationOpenRequest::shared(),
        BackupOpenRequest& backups = BackupOpenRequest::shared(),
        Clock clock = &ExternalOpen::steadyNow);

    // The handler the application uses, feeding the shared holders.
    static ExternalOpen& shared();

    void handle(const QList<QUrl>& urls);

    // The lower-cased extension of the URL's last path segment, empty when it has none.
    static QString pathExtension(const QUrl& url);

private:
    InvitationOpenRequest& m_invitations;
    BackupOpenRequest& m_backups;
    Clock m_clock;
    QHash<QUrl, std::chrono::steady_clock::time_point> m_recent;
};
