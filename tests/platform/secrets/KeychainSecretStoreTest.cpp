/*
 * Tests the keychain-backed secret store against a real secret service by starting this test
 * binary a second time inside a private keyring session. The outer test launches the script with
 * its own executable and a filter; the environment flag marks the child, where the inner tests
 * run. Without the flag the inner tests skip themselves, so they do not write into the keyring of
 * the person running the suite. The outer test then judges the child by its exit status, its exit
 * code and its printed summary.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "platform/Uuid.h"
#include "platform/secrets/SecretStore.h"
#include "support/PrivateKeyring.h"
#include "support/TestSupport.h"

namespace {

// Set by the outer test for the run inside the private keyring session.
constexpr const char* insideKeyringFlag = "QB_INSIDE_PRIVATE_KEYRING";

TEST(KeychainSecretStore, WorksAgainstARealSecretService)
{
    // The child's filter already leaves this test out; the skip also keeps it from launching
    // itself again when the flag is set without that filter.
    if (qEnvironmentVariableIsSet(insideKeyringFlag)) {
        GTEST_SKIP() << "this is the outer run";
    }
    const QString root = TestSupport::sourceTree();
    const QString script = QDir(root).absoluteFilePath(QStringLiteral("scripts/with-keyring"));
    ASSERT_TRUE(QFileInfo(script).isExecutable()) << script.toStdString();

    QProcess process;
    process.setProcessEnvironment(PrivateKeyring::insideEnvironment(insideKeyringFlag));
    // Merging puts the child's stderr into the output that the failure messages below print.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(script,
        { QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=KeychainSecretStoreInside.*") });
    ASSERT_TRUE(process.waitForStarted()) << process.errorString().toStdString();
    process.waitForFinished(150000);
    const QString output = QString::fromUtf8(process.readAll());
    // An exit code means something only after a normal exit, so a crash is ruled out first.
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << "the private gnome-keyring session failed (are dbus and gnome-keyring "
                                        "installed? see scripts/install-deps):\n"
                                     << output.toStdString();
    // A run whose tests were all skipped also exits with 0. gtest counts skipped tests apart from
    // passed ones, so this line proves that both inner tests really ran; the number must follow
    // the count of KeychainSecretStoreInside tests.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 2 tests"))) << output.toStdString();
}

TEST(KeychainSecretStoreInside, WriteReadOverwriteAndMissing)
{
    if (!qEnvironmentVariableIsSet(insideKeyringFlag)) {
        GTEST_SKIP() << "runs only inside scripts/with-keyring";
    }
    KeychainSecretStore store;
    const QString service = QStringLiteral("org.quillbrook.tests");
    // A fresh account per run makes the first read a true miss, whatever earlier runs left behind.
    const QString account = Uuid::generate();

    const SecretStore::ReadResult missing = TestSupport::await(store.read(service, account));
    EXPECT_EQ(missing.status, SecretStore::Status::notFound) << missing.detail.toStdString();

    const SecretStore::WriteResult first = TestSupport::await(store.write(service, account, "premier:valeur"));
    ASSERT_TRUE(first.ok()) << first.code << " " << first.detail.toStdString();
    const SecretStore::ReadResult readFirst = TestSupport::await(store.read(service, account));
    ASSERT_TRUE(readFirst.ok()) << readFirst.detail.toStdString();
    EXPECT_EQ(readFirst.data, QByteArray("premier:valeur"));

    // Overwriting replaces the value; any bytes are kept as they are.
    const QByteArray binary("\xff\x00second\xc3", 9);
    // The nine bytes are 0xff, a zero, the six letters of "second" and 0xc3. They are not valid
    // UTF-8 and hold a zero, so a detour through text or a C string would alter or cut them.
    ASSERT_TRUE(TestSupport::await(store.write(service, account, binary)).ok());
    const SecretStore::ReadResult readSecond = TestSupport::await(store.read(service, account));
    ASSERT_TRUE(readSecond.ok());
    EXPECT_EQ(readSecond.data, binary);

    EXPECT_TRUE(TestSupport::await(store.remove(service, account)).ok());
    EXPECT_EQ(TestSupport::await(store.read(service, account)).status, SecretStore::Status::notFound);
}

// A locked collection whose unlock dialogue cannot be shown: the keychain library
// answers "not found" for the stored item as for a missing one; the store says locked
// for both, unlock() fails while nobody can answer, and once the collection is open
// again every answer is the real one.
TEST(KeychainSecretStoreInside, LockedCollectionIsNeverEmpty)
{
    if (!qEnvironmentVariableIsSet(insideKeyringFlag)) {
        GTEST_SKIP() << "runs only inside scripts/with-keyring";
    }
    KeychainSecretStore store;
    const QString service = QStringLiteral("org.quillbrook.tests");
    const QString stored = Uuid::generate();
    const QString missing = Uuid::generate();
    ASSERT_TRUE(TestSupport::await(store.write(service, stored, "sel:empreinte")).ok());
    ASSERT_TRUE(PrivateKeyring::lockLogin());

    // One account exists and the other does not, yet both must give the same locked failure: while
    // the collection is closed, absence cannot be known.
    for (const QString& account : { stored, missing }) {
        const SecretStore::ReadResult read = TestSupport::await(store.read(service, account));
        EXPECT_EQ(read.status, SecretStore::Status::failed) << read.detail.toStdString();
        EXPECT_TRUE(read.locked);
        EXPECT_EQ(read.code, KeychainSecretStore::lockedCode);
    }
    // The failed unlock must also leave the collection as it was, still locked.
    EXPECT_FALSE(TestSupport::await(store.unlock(service, stored)).ok());
    EXPECT_EQ(PrivateKeyring::loginLocked(), true);

    // Opened from outside the store this time; the stored value must have survived, and the absent
    // account is notFound again instead of failed.
    ASSERT_TRUE(PrivateKeyring::unlockLogin());
    EXPECT_TRUE(TestSupport::await(store.unlock(service, stored)).ok());
    const SecretStore::ReadResult read = TestSupport::await(store.read(service, stored));
    ASSERT_TRUE(read.ok()) << read.detail.toStdString();
    EXPECT_EQ(read.data, QByteArray("sel:empreinte"));
    EXPECT_EQ(TestSupport::await(store.read(service, missing)).status, SecretStore::Status::notFound);
    EXPECT_TRUE(TestSupport::await(store.remove(service, stored)).ok());
}

} // namespace
