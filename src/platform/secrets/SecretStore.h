#pragma once

#include <memory>

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

// A keyed store of small secrets (service + account -> bytes), kept by the
// desktop's secret service in production and in memory in tests. Every call
// answers with a status instead of throwing, so callers decide what a failure means.
class SecretStore
{
public:
    enum class Status { ok, notFound, failed };

    struct ReadResult
    {
        Status status = Status::failed;
        QByteArray data;
        // The store's own error code and text when status is not ok.
        int code = 0;
        QString detail;

        bool ok() const { return status == Status::ok; }
    };

    struct WriteResult
    {
        Status status = Status::failed;
        int code = 0;
        QString detail;

        bool ok() const { return status == Status::ok; }
    };

    virtual ~SecretStore() = default;

    // The process-wide store over the desktop's secret service.
    static std::shared_ptr<SecretStore> shared();

    virtual QCoro::Task<ReadResult> read(QString service, QString account) = 0;
    // Stores `data` under the key, replacing any existing item in a single store
    // operation: a failed write leaves the previous item as it was.
    virtual QCoro::Task<WriteResult> write(QString service, QString account, QByteArray data) = 0;
    // Deletes the item; a missing item answers notFound.
    virtual QCoro::Task<WriteResult> remove(QString service, QString account) = 0;
};

// The desktop's Secret Service (gnome-keyring, KWallet, ...) through QtKeychain.
// There is no plain-text fallback: without a secret service every call fails.
class KeychainSecretStore : public SecretStore
{
public:
    QCoro::Task<ReadResult> read(QString service, QString account) override;
    QCoro::Task<WriteResult> write(QString service, QString account, QByteArray data) override;
    QCoro::Task<WriteResult> remove(QString service, QString account) override;
};
