/*
 * Answers the secret store's asynchronous calls from a hash in memory, keyed by service and
 * account together. A test sets the lock and the refusals beforehand, and the calls look at them
 * while they run, so what a test changes during a held write still decides its result. item() and
 * setItem() reach the same hash directly, past the lock, the refusals and the counters.
 */
#include "support/MemorySecretStore.h"

#include <qcoro/qcorotimer.h>

namespace {

template <typename Result> Result failure(int code, const QString& detail)
{
    Result result;
    result.status = SecretStore::Status::failed;
    result.code = code;
    result.detail = detail;
    return result;
}

} // namespace

QCoro::Task<SecretStore::ReadResult> MemorySecretStore::read(QString service, QString account)
{
    ++m_reads;
    // The one-shot refusal comes before the lock check, so it is spent even when the store is
    // locked. The code is copied out first because reset() empties the optional.
    if (m_nextReadFailure) {
        const int code = *m_nextReadFailure;
        m_nextReadFailure.reset();
        co_return failure<ReadResult>(code, m_readDetail);
    }
    if (m_locked) {
        ReadResult locked = failure<ReadResult>(lockedCode, QStringLiteral("collection locked"));
        locked.locked = true;
        co_return locked;
    }
    ReadResult result;
    const std::optional<QByteArray> found = item(service, account);
    if (!found) {
        result.status = Status::notFound;
        result.detail = QStringLiteral("no such item");
        co_return result;
    }
    result.status = Status::ok;
    result.data = *found;
    co_return result;
}

QCoro::Task<SecretStore::WriteResult> MemorySecretStore::write(QString service, QString account, QByteArray data)
{
    ++m_writes;
    // Polls every 10 ms without blocking the event loop. The lock and the refusal are checked
    // after the wait, so their values at release count, not those at the call.
    while (m_writesHeld) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    }
    if (m_locked) {
        co_return failure<WriteResult>(lockedCode, QStringLiteral("collection locked"));
    }
    if (m_writeFailure) {
        co_return failure<WriteResult>(*m_writeFailure, m_writeDetail);
    }
    setItem(service, account, data);
    WriteResult result;
    result.status = Status::ok;
    co_return result;
}

QCoro::Task<SecretStore::WriteResult> MemorySecretStore::remove(QString service, QString account)
{
    // Removal looks neither at the lock nor at held writes, and is not counted in m_writes.
    if (m_writeFailure) {
        co_return failure<WriteResult>(*m_writeFailure, m_writeDetail);
    }
    WriteResult result;
    result.status = m_items.remove(Key(service, account)) > 0 ? Status::ok : Status::notFound;
    co_return result;
}

QCoro::Task<SecretStore::WriteResult> MemorySecretStore::unlock(QString, QString)
{
    ++m_unlocks;
    // An unlock that opens the store clears the lock until setLocked() sets it again; a store that
    // is not locked answers ok.
    if (m_unlockOpens) {
        m_locked = false;
    }
    if (m_locked) {
        co_return failure<WriteResult>(lockedCode, QStringLiteral("unlock dismissed"));
    }
    WriteResult result;
    result.status = Status::ok;
    co_return result;
}

void MemorySecretStore::setLocked(bool locked, bool unlockOpens)
{
    m_locked = locked;
    m_unlockOpens = unlockOpens;
}

std::optional<QByteArray> MemorySecretStore::item(const QString& service, const QString& account) const
{
    const auto found = m_items.constFind(Key(service, account));
    if (found == m_items.constEnd()) {
        return std::nullopt;
    }
    return found.value();
}

void MemorySecretStore::setItem(const QString& service, const QString& account, const QByteArray& data)
{
    m_items.insert(Key(service, account), data);
}

void MemorySecretStore::failNextRead(int code, const QString& detail)
{
    m_nextReadFailure = code;
    m_readDetail = detail;
}

void MemorySecretStore::failWrites(std::optional<int> code, const QString& detail)
{
    m_writeFailure = code;
    m_writeDetail = detail;
}
