/*
 * Holds the caller identity in memory, signals its changes and mirrors it in the sync_state table
 * and the settings. restore() loads it, forget() drops it and raises the pending flag, and adopt()
 * or remember() lowers that flag again. Memory changes before the matching database write, whose
 * failure is swallowed.
 */
#include "services/sync/SyncCaller.h"

#include <QPointer>
#include <QTimer>

#include "db/Database.h"
#include "services/access/CurrentTeacher.h"

namespace {

const QString personalTeacherKey = QStringLiteral("app.personalTeacherId");

} // namespace

SyncCaller::SyncCaller(Settings& settings, QueueSource queue, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_queue(std::move(queue))
{
}

void SyncCaller::setTeacherId(const std::optional<QString>& id)
{
    // No id and an empty id are different values here, so going from one to the other signals too.
    if (m_teacherId != id) {
        m_teacherId = id;
        Q_EMIT teacherIdChanged();
    }
}

void SyncCaller::setPending(bool pending)
{
    if (m_pending != pending) {
        m_pending = pending;
        Q_EMIT pendingChanged();
    }
}

void SyncCaller::restore(const std::optional<QString>& teacherId, bool pending)
{
    setTeacherId(teacherId);
    setPending(pending);
}

QCoro::Task<> SyncCaller::forget()
{
    setTeacherId(std::nullopt);
    setPending(true);
    Q_EMIT identityChanged();
    try {
        co_await m_queue().write([](Database& db) {
            db.execute(
                QStringLiteral("DELETE FROM sync_state WHERE key IN ('caller_teacher_id', 'caller_permissions')"));
            db.execute(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('caller_pending', '1')"));
        });
    } catch (...) {
    }
}

QCoro::Task<> SyncCaller::clearPending()
{
    setPending(false);
    try {
        co_await m_queue().write(
            [](Database& db) { db.execute(QStringLiteral("DELETE FROM sync_state WHERE key = 'caller_pending'")); });
    } catch (...) {
    }
}

void SyncCaller::adopt(const std::optional<QString>& teacherId)
{
    setTeacherId(teacherId);
    if (m_pending) {
        setPending(false);
        // The flag is already down; only its stored row is left for the event loop to delete. With
        // this object as context, the timer is dropped if the object dies first.
        QTimer::singleShot(0, this, [this]() { clearPending(); });
    }
    if (teacherId && !teacherId->isEmpty()) {
        m_settings.setString(personalTeacherKey, *teacherId);
    }
    Q_EMIT identityChanged();
}

QCoro::Task<> SyncCaller::remember()
{
    // The object may be destroyed during either wait, so the pointer is tested again after each
    // one. A failed read throws to the awaiting caller before anything has changed.
    QPointer<SyncCaller> self(this);
    const std::optional<QString> id
        = co_await m_queue().read([](Database& db) { return CurrentTeacher::callerId(db); });
    if (!self) {
        co_return;
    }
    setTeacherId(id);
    if (m_pending) {
        co_await clearPending();
    }
    if (self && id && m_settings.stringValue(personalTeacherKey) != *id) {
        m_settings.setString(personalTeacherKey, *id);
    }
}
