#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QStringList>

#include "services/backup/RestoreService.h"

class QGridLayout;
class QLabel;
class QPushButton;
class QWidget;

// The recap shown before a backup is restored: what the computer holds now against
// what the backup holds, short notes on what the restore does, and the restore itself
// after a confirmation that the application will quit and reopen. The candidate's work
// folder is removed when the sheet goes away without a restore under way.
class RestoreBackupSheet : public QDialog
{
    Q_OBJECT

public:
    RestoreBackupSheet(RestoreCandidate candidate, RestoreEnvironment environment, QWidget* parent = nullptr);
    ~RestoreBackupSheet() override;

    const RestoreCandidate& candidate() const { return m_candidate; }
    const std::optional<RestoreCounts>& current() const { return m_current; }
    bool noSafetyBackup() const { return m_noSafetyBackup; }
    bool isRestoring() const { return m_restoring; }
    const std::optional<QString>& errorText() const { return m_errorText; }

    // The texts of the sheet, from the candidate and what is known of the computer.
    static QString subtitle(const RestoreCandidate& candidate);
    static QStringList notes(const RestoreCandidate& candidate, const QString& currentServer, bool noSafetyBackup);
    static QString confirmationMessage(bool noSafetyBackup, bool includesFiles);
    // The error line of a failed restore.
    static QString failureText(const std::exception& error);
    // The technical words shown apart below it (a full disk's), if any.
    static std::optional<QString> failureDetail(const std::exception& error);

    // "Restaurer…": the confirmation alert; "Restaurer et relancer" starts the restore.
    void askConfirmation();
    QCoro::Task<> restore();

    void reject() override;

Q_SIGNALS:
    // The current counts and the safety-backup check are known (tests).
    void loaded();
    // A restore ended in failure (tests).
    void restoreFailed();

private:
    QCoro::Task<> load();
    void showState();
    void fillComparison();

    RestoreCandidate m_candidate;
    RestoreEnvironment m_environment;
    std::optional<RestoreCounts> m_current;
    bool m_noSafetyBackup = false;
    bool m_restoring = false;
    bool m_committed = false;
    std::optional<QString> m_errorText;

    QGridLayout* m_grid = nullptr;
    QWidget* m_notes = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_errorDetail = nullptr;
    QWidget* m_spacer = nullptr;
    QWidget* m_progress = nullptr;
    QLabel* m_progressText = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
};
