/*
 * Reads, writes and removes secrets in the system keychain through QtKeychain jobs. Each operation
 * is a coroutine that prepares a job, awaits it through runJob, then translates the job's error
 * into a status. The coroutine owns its job by unique_ptr, and results are read from the job
 * before it goes out of scope.
 */
#include "platform/SecretStore.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace {

// Runs a prepared job to its end and hands it back for its result.
QCoro::Task<> runJob(QKeychain::Job* job)
{
    // A job deletes itself after finishing by default; that would leave the awaiting caller
    // reading its result from freed memory, and its unique_ptr deleting it twice.
    job->setAutoDelete(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}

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

} // namespace

std::shared_ptr<SecretStore> SecretStore::shared()
{
    // Created on the first call and shared by all callers until the program ends.
    static const std::shared_ptr<SecretStore> instance = std::make_shared<KeychainSecretStore>();
    return instance;
}

QCoro::Task<SecretStore::ReadResult> KeychainSecretStore::read(QString service, QString account)
{
    std::unique_ptr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(service));
    // Without a usable keychain the job fails instead of falling back to plain-text storage.
    job->setInsecureFallback(false);
    job->setKey(account);
    co_await runJob(job.get());
    ReadResult result;
    result.status = statusOf(job->error());
    if (result.ok()) {
        result.data = job->binaryData();
    } else {
        result.code = int(job->error());
        result.detail = job->errorString();
    }
    co_return result;
}

QCoro::Task<SecretStore::WriteResult> KeychainSecretStore::write(QString service, QString account, QByteArray data)
{
    // The secret service stores an item with the same attributes in place of
    // the existing one, so no moment exists without an item.
    std::unique_ptr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(service));
    job->setInsecureFallback(false);
    job->setKey(account);
    job->setBinaryData(data);
    co_await runJob(job.get());
    WriteResult result;
    result.status = statusOf(job->error());
    if (!result.ok()) {
        // Overrides notFound, which has no meaning for a write: callers get either ok or failed.
        result.status = Status::failed;
        result.code = int(job->error());
        result.detail = job->errorString();
    }
    co_return result;
}

QCoro::Task<SecretStore::WriteResult> KeychainSecretStore::remove(QString service, QString account)
{
    std::unique_ptr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(service));
    job->setInsecureFallback(false);
    job->setKey(account);
    co_await runJob(job.get());
    WriteResult result;
    result.status = statusOf(job->error());
    // A missing item keeps the status notFound here, so a caller can tell it from a real failure;
    // code and detail are filled in both cases.
    if (!result.ok()) {
        result.code = int(job->error());
        result.detail = job->errorString();
    }
    co_return result;
}
