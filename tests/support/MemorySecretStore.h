#pragma once

#include <optional>

#include <QHash>
#include <QPair>

#include "platform/secrets/SecretStore.h"

// A secret store held in memory, for tests. It can be told to fail the next
// read or every write, and holds any bytes (also bytes that are not UTF-8).
class MemorySecretStore : public SecretStore
{
public:
    QCoro::Task<ReadResult> read(QString service, QString account) override;
    QCoro::Task<WriteResult> write(QString service, QString account, QByteArray data) override;
    QCoro::Task<WriteResult> remove(QString service, QString account) override;
    QCoro::Task<WriteResult> unlock(QString service, QString account) override;

    // The code of reads and writes refused while the store is locked.
    static constexpr int lockedCode = 4;

    // Direct access, without going through the asynchronous calls.
    std::optional<QByteArray> item(const QString& service, const QString& account) const;
    void setItem(const QString& service, const QString& account, const QByteArray& data);

    // The next read fails with this code (once).
    void failNextRead(int code, const QString& detail = QStringLiteral("read refused"));
    // Every write (and remove) fails with this code until cleared with nullopt.
    void failWrites(std::optional<int> code, const QString& detail = QStringLiteral("write refused"));

    // While locked, reads and writes fail as locked; unlock() opens the store only
    // when `unlockOpens` (the user answered the unlock dialogue).
    void setLocked(bool locked, bool unlockOpens = false);

    // While held, writes wait without answering (a store that asks for its password).
    void holdWrites(bool held) { m_writesHeld = held; }

    int readCount() const { return m_reads; }
    int unlockCount() const { return m_unlocks; }
    int writeCount() const { return m_writes; }

private:
    using Key = QPair<QString, QString>;
    QHash<Key, QByteArray> m_items;
    std::optional<int> m_nextReadFailure;
    QString m_readDetail;
    std::optional<int> m_writeFailure;
    QString m_writeDetail;
    bool m_locked = false;
    bool m_unlockOpens = false;
    bool m_writesHeld = false;
    int m_reads = 0;
    int m_unlocks = 0;
    int m_writes = 0;
};
