#include "services/backup/BackupActivity.h"

#include <utility>

BackupActivity& BackupActivity::shared()
{
    static BackupActivity* instance = new BackupActivity;
    return *instance;
}

BackupActivity::BackupActivity(QObject* parent)
    : QObject(parent)
{
}

BackupActivity::Hold::Hold(BackupActivity* activity)
    : m_activity(activity)
{
    if (m_activity && ++m_activity->m_running == 1) {
        Q_EMIT m_activity->runningChanged(true);
    }
}

BackupActivity::Hold::Hold(Hold&& other) noexcept
    : m_activity(std::exchange(other.m_activity, nullptr))
{
}

BackupActivity::Hold::~Hold()
{
    if (m_activity && --m_activity->m_running == 0) {
        Q_EMIT m_activity->runningChanged(false);
    }
}
