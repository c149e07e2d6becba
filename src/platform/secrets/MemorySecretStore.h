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

    // Direct access, without going through the asynchronous calls.
    std::optional<QByteArray> item(const QString& service, const QString& account) const;
    void setItem(const QString& service, const QString& account, const QByteArray& data);

    // The next read fails with this code (once).
    void failNextRead(int code, const QString& detail = QStringLiteral("read refused"));
    // Every write (and remove) fails with this code until cleared with nullopt.
    void failWrites(std::optional<int> code, const QString& detail = QStringLiteral("write refused"));

    int readCount() const { return m_reads; }
    int writeCount() const { return m_writes; }

private:
    using Key = QPair<QString, QString>;
    QHash<Key, QByteArray> m_items;
    std::optional<int> m_nextReadFailure;
    QString m_readDetail;
    std::optional<int> m_writeFailure;
    QString m_writeDetail;
    int m_reads = 0;
    int m_writes = 0;
};
