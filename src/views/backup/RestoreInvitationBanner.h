#pragma once

#include "views/backup/BackupBannerFrame.h"

class QPushButton;

// After a restore of a backup that was joined to a server, says that an invitation
// is needed to synchronise again and offers to use one ("backup.restore-banner.use").
// `domain` is how the server is named to the user.
class RestoreInvitationBanner : public BackupBannerFrame
{
    Q_OBJECT

public:
    explicit RestoreInvitationBanner(const QString& domain, QWidget* parent = nullptr);

    QString domain() const { return m_domain; }
    QPushButton* useButton() const { return m_use; }

    static QString messageFor(const QString& domain);
    static QString useTitleFor(const QString& domain);

Q_SIGNALS:
    void useRequested();
    void dismissRequested();

private:
    QString m_domain;
    QPushButton* m_use;
};
