#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QGroupBox>
#include <QUrl>

#include "services/invitations/InvitationAnswers.h"

class FailureAlert;
class MyComputersModel;
class QLabel;
class QPushButton;
class QVBoxLayout;
class Settings;
class SyncService;

// "Mes ordinateurs" in the synchronisation pane: the computers of the teacher's
// account with their revocation, and the creation of an invitation for another
// computer (its link, code and expiry, a copy of the link, a mail of it). It shows only
// on a synchronised computer joined to the configured server whose key the server does
// not refuse as an old one. It reloads the list when shown, after every round and after
// every change of the synchronisation settings.
class MyComputersSection : public QGroupBox
{
    Q_OBJECT

public:
    // `openUrl` hands a mailto address to the desktop; false when nothing opened it.
    using UrlOpener = std::function<bool(const QUrl&)>;

    MyComputersSection(MyComputersModel& model,
        SyncService& sync,
        Settings& settings,
        UrlOpener openUrl = {},
        QWidget* parent = nullptr);

    // The texts of the section.
    static QString detail(const AccountDevice& device);
    static QString revokeTitle(const std::optional<AccountDevice>& device);
    static QString revokeMessage(const std::optional<AccountDevice>& device);
    // The part of a link before "invite.php"; the whole link without it.
    static QString serverOfLink(const QString& link);
    // The code in groups of four when it is one, else as received.
    static QString shownCode(const QString& code);
    static QString mailBody(const CreatedInvitation& invitation);
    static std::optional<QUrl> mailAddress(const QString& recipient, const CreatedInvitation& invitation);

    const std::optional<CreatedInvitation>& created() const { return m_created; }
    bool copied() const { return m_copied; }
    bool creating() const { return m_creating; }
    FailureAlert& failureAlert() { return *m_failure; }

    // Reads the key, then loads the list for the current settings.
    QCoro::Task<> reload();
    QCoro::Task<> create();
    QCoro::Task<> revoke(AccountDevice device);
    QCoro::Task<> mail(CreatedInvitation invitation);
    void copyLink();
    // Asks to revoke a computer (the confirmation dialog).
    void askRevoke(const AccountDevice& device);

private:
    void refresh();
    void rebuildRows();
    void rebuildBlock();
    QString apiKey() const { return m_apiKey; }

    MyComputersModel& m_model;
    SyncService& m_sync;
    Settings& m_settings;
    UrlOpener m_openUrl;
    QString m_apiKey;
    FailureAlert* m_failure = nullptr;

    std::optional<CreatedInvitation> m_created;
    bool m_creating = false;
    bool m_copied = false;

    QWidget* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QLabel* m_loadError = nullptr;
    QWidget* m_spinner = nullptr;
    QPushButton* m_add = nullptr;
    QWidget* m_block = nullptr;
    QLabel* m_blockIntro = nullptr;
    QLabel* m_blockLink = nullptr;
    QLabel* m_blockCode = nullptr;
    QLabel* m_blockExpiry = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_mail = nullptr;
};
