#include "app/EndOfRun.h"

#include <QCoreApplication>
#include <QDir>

#include "app/BackupQuitNotice.h"
#include "platform/TerminationSignals.h"
#include "services/backup/BackupActivity.h"
#include "services/backup/BackupService.h"
#include "services/backup/RestoreService.h"
#include "services/core/DatabaseService.h"

EndOfRun::EndOfRun(std::function<void()> quit, BackupActivity* backups, QObject* parent)
    : QObject(parent)
    , m_quit(std::move(quit))
    , m_backups(backups ? *backups : BackupActivity::shared())
{
    if (!m_quit) {
        m_quit = []() { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); };
    }
    connect(&m_backups, &BackupActivity::runningChanged, this, &EndOfRun::onBackupsRunningChanged);
}

EndOfRun::~EndOfRun()
{
    delete m_notice.data();
}

QWidget* EndOfRun::notice() const
{
    return m_notice.data();
}

void EndOfRun::request()
{
    if (m_waiting) {
        return;
    }
    if (m_backups.isRunning()) {
        m_waiting = true;
        if (!m_notice) {
            m_notice = new BackupQuitNotice;
            m_notice->setAttribute(Qt::WA_DeleteOnClose);
        }
        m_notice->show();
        m_notice->raise();
        return;
    }
    m_quit();
}

void EndOfRun::onBackupsRunningChanged(bool running)
{
    if (running || !m_waiting) {
        return;
    }
    m_waiting = false;
    if (m_notice) {
        m_notice->hide();
        m_notice->deleteLater();
    }
    request();
}

void EndOfRun::watchTerminationSignals()
{
    if (!m_signals) {
        m_signals = std::make_unique<TerminationSignals>();
        connect(m_signals.get(), &TerminationSignals::received, this, &EndOfRun::request);
    }
}

void EndOfRun::finish(DatabaseService& database, const QString& dataFolder)
{
    try {
        database.close();
    } catch (const std::exception& error) {
        qWarning("database: not closed at the end of the run: %s", error.what());
    }
    for (const QString& folder : { BackupService::workFolder(dataFolder), RestoreService::workFolder(dataFolder) }) {
        QDir().rmdir(folder);
    }
}
