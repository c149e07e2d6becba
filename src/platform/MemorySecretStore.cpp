/*
 * Keeps secrets in memory under a service and account pair, and answers with the same result types
 * as the keychain store. Failures can be arranged beforehand: a read failure serves one read,
 * whereas a write failure lasts until it is changed and covers removals too. item and setItem
 * reach the entries directly, past the counters and the arranged failures.
 */
#include "platform/MemorySecretStore.h"

QCoro::Task<SecretStore::ReadResult> MemorySecretStore::read(QString service, QString account)
{
    // Raised before any outcome is known, so failed reads and reads of a missing item count as
    // well.
    ++m_reads;
    ReadResult result;
    if (m_nextReadFailure) {
        result.status = Status::failed;
        result.code = *m_nextReadFailure;
        result.detail = m_readDetail;
        // Used up here; the next read looks at the stored items again.
        m_nextReadFailure.reset();
        co_return result;
    }
    const auto found = m_items.constFind(Key(service, account));
    if (found == m_items.constEnd()) {
        result.status = Status::notFound;
        result.detail = QStringLiteral("no such item");
        co_return result;
    }
    result.status = Status::ok;
    result.data = found.value();
    co_return result;
}

QCoro::Task<SecretStore::WriteResult> MemorySecretStore::write(QString service, QString account, QByteArray data)
{
    ++m_writes;
    WriteResult result;
    // Tested before the insertion, so a failed write leaves an existing item as it was.
    if (m_writeFailure) {
        result.status = Status::failed;
        result.code = *m_writeFailure;
        result.detail = m_writeDetail;
        co_return result;
    }
    m_items.insert(Key(service, account), data);
    result.status = Status::ok;
    co_return result;
}

QCoro::Task<SecretStore::WriteResult> MemorySecretStore::remove(QString service, QString account)
{
    WriteResult result;
    if (m_writeFailure) {
        result.status = Status::failed;
        result.code = *m_writeFailure;
        result.detail = m_writeDetail;
        co_return result;
    }
    // The container returns how many entries it removed; 0 means there was no such item.
    result.status = m_items.remove(Key(service, account)) > 0 ? Status::ok : Status::notFound;
    co_return result;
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
    // Passing nullopt ends the failures, and writes and removals work again.
    m_writeFailure = code;
    m_writeDetail = detail;
}
