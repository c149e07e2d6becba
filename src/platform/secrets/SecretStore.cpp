#include "platform/secrets/SecretStore.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include "platform/secrets/SecretServiceBus.h"

namespace {

SecretStore::Status statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return SecretStore::Status::ok;
    case QKeychain::EntryNotFound:
        return SecretStore::Status::notFound;
    default:
        return SecretStore::Status::failed;
    }
}

// Runs a job prepared for `account` to its end, never falling back to a plain-text
// file, and answers its status, with the store's own code and text on a failure.
// The caller keeps the job, to read what it found.
template <typename Result> QCoro::Task<Result> run(QKeychain::Job* job, QString account)
{
    job->setInsecureFallback(false);
    job->setKey(account);
    job->setAutoDelete(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    Result result;
    result.status = statusOf(job->error());
    if (!result.ok()) {
        result.code = int(job->error());
        result.detail = job->errorString();
    }
    co_return result;
}

} // namespace

QCoro::Task<SecretStore::WriteResult> SecretStore::unlock(QString, QString)
{
    WriteResult result;
    result.status = Status::ok;
    co_return result;
}

std::shared_ptr<SecretStore> SecretStore::shared()
{
    static const std::shared_ptr<SecretStore> instance = std::make_shared<KeychainSecretStore>();
    return instance;
}

QCoro::Task<SecretStore::ReadResult> KeychainSecretStore::read(QString service, QString account)
{
    std::unique_ptr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(service));
    ReadResult result = co_await run<ReadResult>(job.get(), account);
    if (result.ok()) {
        result.data = job->binaryData();
    } else if (result.status == Status::notFound) {
        // Only a store that is reachable and open may say that no such item exists.
        switch (co_await SecretServiceBus::state(service, account)) {
        case SecretServiceBus::State::open:
            break;
        case SecretServiceBus::State::locked:
            result.status = Status::failed;
            result.code = lockedCode;
            result.detail = QStringLiteral("the secret service collection is locked");
            result.locked = true;
            break;
        case SecretServiceBus::State::unreachable:
            result.status = Status::failed;
            result.code = unreachableCode;
            result.detail = QStringLiteral("the secret service does not answer on the session bus");
            break;
        }
    }
    co_return result;
}

QCoro::Task<SecretStore::WriteResult> KeychainSecretStore::write(QString service, QString account, QByteArray data)
{
    // The secret service stores an item with the same attributes in place of
    // the existing one, so no moment exists without an item.
    std::unique_ptr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(service));
    job->setBinaryData(data);
    WriteResult result = co_await run<WriteResult>(job.get(), account);
    if (!result.ok()) {
        result.status = Status::failed; // a write has no "not found"
    }
    co_return result;
}

QCoro::Task<SecretStore::WriteResult> KeychainSecretStore::remove(QString service, QString account)
{
    std::unique_ptr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(service));
    co_return co_await run<WriteResult>(job.get(), account);
}

QCoro::Task<SecretStore::WriteResult> KeychainSecretStore::unlock(QString service, QString account)
{
    // The unlock dialogue waits for the user; past this the caller reads again anyway.
    constexpr std::chrono::minutes promptTimeout(5);
    WriteResult result;
    if (co_await SecretServiceBus::unlock(service, account, promptTimeout)) {
        result.status = Status::ok;
    } else {
        result.status = Status::failed;
        result.code = lockedCode;
        result.detail = QStringLiteral("the secret service collection stays locked");
    }
    co_return result;
}
