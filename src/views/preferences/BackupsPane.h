#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QWidget>

#include "services/backup/RestoreService.h"
#include "services/core/LoadGuard.h"
#include "views/preferences/PreferencesServices.h"

class QButtonGroup;
class QLabel;
class QPushButton;
class QSpinBox;

// The "Sauvegardes" pane: the schedule of automatic backups, the backup folder,
// the number of copies kept, a backup on demand and the start of a restore.
class BackupsPane : public QWidget
{
    Q_OBJECT

public:
    explicit BackupsPane(const PreferencesServices& services, QWidget* parent = nullptr);

    struct ScheduleChoice
    {
        const char* title; // UTF-8
        const char* raw;
    };
    static const QList<ScheduleChoice>& scheduleChoices();

    const std::optional<QString>& folderPath() const { return m_folderPath; }
    const std::optional<QString>& status() const { return m_status; }
    bool isPreparingRestore() const { return m_preparing; }
    bool isBackingUp() const { return m_running; }

    // Fills the folder path from the remembered folder (left unchanged when none resolves).
    void refreshPath();
    void chooseBackupFolder();
    QCoro::Task<> runBackup();
    void chooseRestoreFile();

Q_SIGNALS:
    // A manual backup or a restore preparation ended (tests).
    void backupFinished();
    void restorePrepared();

private:
    QCoro::Task<> prepareRestore(QString file, LoadGuard::Ticket ticket);
    void showState();
    void showStoredSettings();
    void onSettingChanged(const QString& key);

    PreferencesServices m_services;
    std::optional<QString> m_folderPath;
    // The remembered folder when it no longer exists: named, so that another is chosen.
    std::optional<QString> m_missingFolder;
    std::optional<QString> m_status;
    std::optional<QString> m_keptNote;
    std::optional<QString> m_restoreError;
    std::optional<RestoreCandidate> m_candidate;
    bool m_preparing = false;
    bool m_running = false;
    bool m_applying = false;

    QButtonGroup* m_schedule = nullptr;
    QLabel* m_path = nullptr;
    QPushButton* m_choose = nullptr;
    QSpinBox* m_copies = nullptr;
    QPushButton* m_run = nullptr;
    QLabel* m_statusLabel = nullptr;
    QLabel* m_keptLabel = nullptr;
    QPushButton* m_restore = nullptr;
    QWidget* m_runningIndicator = nullptr;
    QWidget* m_verifying = nullptr;
    QLabel* m_stepLabel = nullptr;
    QLabel* m_restoreErrorLabel = nullptr;
    QLabel* m_restoreFooter = nullptr;
};
