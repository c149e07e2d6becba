#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QUrl>

#include "app/RootServices.h"
#include "services/backup/RestoreService.h"

class BackupOpenRequest;
class QWidget;

// A backup file opened from the desktop. Once the application is ready it is checked
// away from the GUI thread; then its restore sheet, or why it cannot be restored, is
// shown over the host. One of each is on screen at a time: a newer file replaces the
// waiting one and is shown when the one on screen goes away.
class OpenedBackup : public QObject
{
    Q_OBJECT

public:
    // `ready` says whether a file may be taken now (start-up done, unlocked, database open).
    OpenedBackup(QWidget* host, BackupOpenRequest& request, const RootServices& services, std::function<bool()> ready);

    // Takes the waiting file, if any, when ready and no other is on screen.
    void offer();
    // Checks a file chosen in the application (any backup form: .qbbackup, .zip or a
    // database), unless a candidate is already on screen.
    void prepareChosen(const QUrl& file);
    bool isPreparing() const { return m_preparing; }

Q_SIGNALS:
    // A file is being checked (true), or the check has ended (false).
    void preparingChanged(bool preparing);

private:
    QCoro::Task<> prepareTask(QUrl file);
    void presentPending();

    QWidget* m_host;
    BackupOpenRequest& m_request;
    std::shared_ptr<RestorePreparer> m_restore;
    std::function<void(QWidget* parent, const RestoreCandidate& candidate, std::function<void()> closed)>
        m_presentRestoreSheet;
    std::function<bool()> m_ready;

    std::optional<RestoreCandidate> m_candidate;
    std::optional<QString> m_error;
    bool m_sheetShown = false;
    bool m_errorShown = false;
    bool m_preparing = false;
};
