#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QWidget>

#include "platform/Settings.h"

class AppNotifications;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class SyncService;

// The "Synchronisation" pane of the settings window: the server address, the device
// key (kept only in the secret store), the switch with its enable check, the state of
// the sync service with a button that runs a round, the protocol hold, the permission
// for self-signed certificates and the approval of a server certificate.
class SyncPane : public QWidget
{
    Q_OBJECT

public:
    SyncPane(SyncService& sync, Settings& settings, AppNotifications& notifications, QWidget* parent = nullptr);

    // The enable check run when the switch is turned on (the sync service decides).
    QCoro::Task<> requestEnableSync();
    // Places a section of another area just before "Connexion".
    void insertSection(QWidget* section);
    // The message of the last failed enable check.
    const std::optional<QString>& joinCheckFailure() const { return m_joinCheckFailure; }

Q_SIGNALS:
    // The database holds data that must first be joined to the server (the join sheet).
    void joinRequested();
    // "Utiliser une invitation…" was clicked (the invitation sheet).
    void invitationRequested();
    // The pane came on screen.
    void shown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    bool synchronised() const;
    QCoro::Task<> loadKey();
    QCoro::Task<> storeKey(QString key);
    QCoro::Task<> runRound();
    void addressEdited(const QString& text);
    void serverURLChanged();
    void setJoinCheckFailure(const std::optional<QString>& message);

    SyncService& m_sync;
    Settings& m_settings;
    AppNotifications& m_notifications; // asked to check for updates
    std::optional<QString> m_joinCheckFailure;
    bool m_refreshing = false;

    QCheckBox* m_enabled = nullptr;
    QLabel* m_modeIcon = nullptr;
    QLabel* m_mode = nullptr;
    QPushButton* m_run = nullptr;
    QPushButton* m_stop = nullptr;
    QLabel* m_statusIcon = nullptr;
    QLabel* m_status = nullptr;
    QWidget* m_statusRow = nullptr;
    QWidget* m_holdRow = nullptr;
    QLabel* m_hold = nullptr;
    QPushButton* m_holdUpdate = nullptr;
    QLabel* m_explanation = nullptr;
    QLabel* m_joinFailure = nullptr;
    QLineEdit* m_address = nullptr;
    QLineEdit* m_key = nullptr;
    QToolButton* m_showKey = nullptr;
    QCheckBox* m_selfSigned = nullptr;
    QWidget* m_certificateRow = nullptr;
    QLabel* m_certificate = nullptr;
    QWidget* m_connection = nullptr;
    QPushButton* m_approve = nullptr;
};
