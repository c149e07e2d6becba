#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include "platform/Settings.h"
#include "services/core/QueueSource.h"

// The caller identity the server reports for this device's key: the teacher it names
// and whether a replaced key waits for the server to report the caller again. Kept in
// the database's sync state; the sync service forwards its signals as its own.
class SyncCaller : public QObject
{
    Q_OBJECT

public:
    SyncCaller(Settings& settings, QueueSource queue, QObject* parent = nullptr);

    // The caller's teacher id as the server last reported it; none while it named none.
    const std::optional<QString>& teacherId() const { return m_teacherId; }
    // True from a replacement of the device key until the server reports the caller again.
    bool pending() const { return m_pending; }

    // The identity read from the database at start-up.
    void restore(const std::optional<QString>& teacherId, bool pending);
    // Forgets the identity until the server reports it again.
    QCoro::Task<> forget();
    // Takes the identity the server reported outside a round.
    void adopt(const std::optional<QString>& teacherId);
    // Takes the identity a pull wrote into the database.
    QCoro::Task<> remember();

Q_SIGNALS:
    void teacherIdChanged();
    void pendingChanged();
    // What the screens show may have changed.
    void identityChanged();

private:
    void setTeacherId(const std::optional<QString>& id);
    void setPending(bool pending);
    QCoro::Task<> clearPending();

    Settings& m_settings;
    QueueSource m_queue;
    std::optional<QString> m_teacherId;
    bool m_pending = false;
};
