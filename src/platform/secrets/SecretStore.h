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
        // A failure because the store is locked: unlock() may open it.
        bool locked = false;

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
    // Asks the store to open what keeps the item locked (the desktop's unlock
    // dialogue); ok when nothing is left locked. A store that never locks answers ok.
    virtual QCoro::Task<WriteResult> unlock(QString service, QString account);
};

// The desktop's Secret Service (gnome-keyring, KWallet, ...) through QtKeychain.
// There is no plain-text fallback: without a secret service every call fails.
// "Not found" is answered only when the service is reachable and nothing that could
// hold the item is locked: the keychain library reports an item in a locked
// collection whose unlock dialogue was dismissed (or could not be shown) as missing.
class KeychainSecretStore : public SecretStore
{
public:
    // The store's code of a read refused because the collection is locked.
    static constexpr int lockedCode = 4;
    // The store's code when no secret service answers.
    static constexpr int unreachableCode = 5;
    // The keychain library's code of a failure it cannot name, which is what it reports
    // when the session bus holds no secret service.
    static constexpr int otherErrorCode = 7;

    // Whether a failure's code says that no secret service could be reached.
    static constexpr bool meansUnreachable(int code) { return code == unreachableCode || code == otherErrorCode; }

    QCoro::Task<ReadResult> read(QString service, QString account) override;
    QCoro::Task<WriteResult> write(QString service, QString account, QByteArray data) override;
    QCoro::Task<WriteResult> remove(QString service, QString account) override;
    QCoro::Task<WriteResult> unlock(QString service, QString account) override;
};
