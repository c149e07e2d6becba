/*
 * Runs the update framework from the feed check to the hand-over of the package against a loopback
 * HTTP server, with recorders in place of the user interface and the application's delegate. The
 * fixture publishes a feed and a package, signs with a key pair generated for the test, and builds
 * a framework whose file opening and quitting are captured instead of carried out. A completed
 * check raises the delegate's cycle counter, after which the tests look at what was requested,
 * offered, opened or reported. The feed and its setting have to be in place before the framework
 * is built, because building it also starts it.
 */
#include <memory>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "platform/Settings.h"
#include "platform/updates/UpdateFramework.h"
#include "support/TestSupport.h"

namespace {

// A loopback HTTP server answering GET requests from a table of paths.
class LoopbackServer : public QObject
{
public:
    LoopbackServer()
    {
        // Port 0 lets the system pick a free port, so parallel runs do not collide; url() asks the
        // server for the number it got.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this]() {
            // One newConnection signal may stand for several waiting sockets, hence the loop. The
            // socket is also the context of the inner connection, so the lambda goes away with it.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket]() { answer(socket); });
            }
        });
    }

    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

    // Path to response body. A path that is absent here is answered with 404.
    QMap<QString, QByteArray> bodies;
    // Paths in order of arrival, including those answered with 404, so a test can prove that a
    // request was not made.
    QStringList requested;

private:
    // Collects a request until its blank line has arrived, since TCP may deliver it in several
    // pieces. The path is the second word of the request line: "GET /feed.json HTTP/1.1" gives
    // "/feed.json".
    void answer(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n")) {
            return;
        }
        const QString path = QString::fromLatin1(buffer.split(' ').value(1));
        requested.append(path);
        // Looked up apart from the body, because value() returns an empty array both for an
        // unknown path and for an empty body.
        const bool known = bodies.contains(path);
        const QByteArray body = bodies.value(path);
        socket->write((known ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") + QByteArray("Content-Length: ")
            + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Closes only once the written bytes have been sent, so the body is not cut short.
        socket->disconnectFromHost();
        // The local reference points into this map and must not be used after the entry is gone.
        m_buffers.remove(socket);
    }

    QTcpServer m_server;
    QMap<QTcpSocket*, QByteArray> m_buffers;
};

// A new key pair per object. The public half goes to the framework as base64 text and the private
// half signs what the feed announces, so no key has to be stored with the tests.
struct Ed25519Key
{
    Ed25519Key()
        : key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free)
    {
    }

    QByteArray publicKeyBase64() const
    {
        // A raw Ed25519 public key has 32 bytes. The length goes in as the size of the buffer and
        // comes back as the number of bytes written.
        unsigned char raw[32];
        size_t length = sizeof raw;
        EVP_PKEY_get_raw_public_key(key.get(), raw, &length);
        return QByteArray(reinterpret_cast<const char*>(raw), static_cast<int>(length)).toBase64();
    }

    QByteArray sign(const QByteArray& data) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        // Ed25519 does its own hashing, so the digest argument must stay null and the whole
        // message is signed in the single EVP_DigestSign call.
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get());
        // An Ed25519 signature is 64 bytes long.
        unsigned char signature[64];
        size_t length = sizeof signature;
        EVP_DigestSign(context.get(),
            signature,
            &length,
            reinterpret_cast<const unsigned char*>(data.constData()),
            static_cast<size_t>(data.size()));
        return QByteArray(reinterpret_cast<const char*>(signature), static_cast<int>(length));
    }

    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key;
};

// Answers every prompt at once from its preset fields, so a check runs through without a user, and
// keeps the offers and messages it was given.
class RecordingDriver : public UpdateUserDriver
{
public:
    void showUpdateFound(const UpdateOffer& offer, std::function<void(bool)> reply) override
    {
        offered.append(offer);
        reply(download);
    }
    void showUpdateNotFound() override { ++notFound; }
    void showDownloadProgress(qint64, qint64) override { }
    void showReadyToInstallAndRelaunch(const UpdateOffer& offer, std::function<void(UpdateChoice)> reply) override
    {
        ready.append(offer);
        reply(choice);
    }
    void showUpdaterError(const QString& message) override { errors.append(message); }
    void dismissUpdateInstallation() override { }

    // The preset answers, to be changed before the check starts. By default both the download and
    // the installation are accepted.
    bool download = true;
    UpdateChoice choice = UpdateChoice::install;
    QList<UpdateOffer> offered;
    QList<UpdateOffer> ready;
    QStringList errors;
    int notFound = 0;
};

class RecordingDelegate : public UpdateFrameworkDelegate
{
public:
    void mayPerformUpdateCheck() override
    {
        // Throwing is how the delegate refuses a check; returning normally permits it.
        if (refuse) {
            throw UpdateError(UpdateError::checkRefused, QStringLiteral("Refusé."));
        }
    }
    void didAbortWithError(const UpdateError& error) override { abortCodes.append(error.code()); }
    void didFinishUpdateCycle(const std::optional<UpdateError>&) override { ++cycles; }
    bool willInstallUpdateOnQuit(const UpdateOffer&, std::function<void()> now) override
    {
        // Keeps the callback instead of running it, so a test chooses the moment of the
        // installation and can change the file before it.
        installNow = std::move(now);
        return true;
    }

    bool refuse = false;
    std::function<void()> installNow;
    QList<int> abortCodes;
    // Finished cycles; runUserCheck() waits for this to leave zero.
    int cycles = 0;
};

// 19 bytes repeated 200 times, which makes a package of 3800 bytes.
const QByteArray kPackage = QByteArray("quillbrook package ").repeated(200);

class UpdateFrameworkTest : public ::testing::Test
{
protected:
    // The served package is always the genuine one. Digest and signature are passed in separately
    // so that a test can announce values that do not match it. The digest comes as hex text, the
    // signature as raw bytes that are encoded to base64 here.
    void publishFeed(qint64 build, const QByteArray& sha256, const QByteArray& signature)
    {
        const QJsonObject feed {
            { "version", "0.2.0" },
            { "build", build },
            { "url", server.url(QStringLiteral("/quillbrook-0.2.0.deb")) },
            { "sha256", QString::fromLatin1(sha256) },
            { "signature", QString::fromLatin1(signature.toBase64()) },
            { "notes", "Corrections." },
        };
        server.bodies.insert(QStringLiteral("/feed.json"), QJsonDocument(feed).toJson());
        server.bodies.insert(QStringLiteral("/quillbrook-0.2.0.deb"), kPackage);
        settings.setString(
            QString::fromLatin1(UpdateFramework::feedSettingKey), server.url(QStringLiteral("/feed.json")));
    }

    // Builds and starts a framework that believes it is build 57, so a feed with 58 is newer and
    // one with 57 is not. A missing key is passed on as an empty one. The framework points to
    // members of the fixture, so the test must let go of it before the fixture ends, as a local
    // variable does.
    std::unique_ptr<UpdateFramework> makeFramework(std::optional<QByteArray> publicKey)
    {
        UpdateFramework::Dependencies deps;
        deps.settings = &settings;
        deps.currentBuild = 57;
        deps.publicKeyBase64 = publicKey.value_or(QByteArray());
        deps.downloadFolder = downloads.path();
        // Records the file and reports success without opening anything on the desktop.
        deps.openFile = [this](const QUrl& url) {
            opened.append(url.toLocalFile());
            return true;
        };
        deps.quit = [this]() { ++quits; };
        // Without automatic checks, the requests the server sees come from the calls a test makes.
        deps.automaticChecks = false;
        auto framework = std::make_unique<UpdateFramework>(driver, &delegate, deps);
        framework->start();
        return framework;
    }

    // Good for one check per fixture: the counter is never reset, so a second call would find it
    // above zero and return at once. A timeout is recorded as a failure but returns from this
    // helper only, not from the test.
    void runUserCheck(UpdateFramework& framework)
    {
        framework.checkForUpdatesByUser();
        ASSERT_TRUE(TestSupport::waitUntil([this]() { return delegate.cycles > 0; }));
    }

    static QByteArray sha256Of(const QByteArray& data)
    {
        return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
    }

    Settings settings;
    LoopbackServer server;
    QTemporaryDir downloads;
    Ed25519Key key;
    RecordingDriver driver;
    RecordingDelegate delegate;
    QStringList opened;
    int quits = 0;
};

TEST_F(UpdateFrameworkTest, NewerBuildIsOfferedWithItsNotes)
{
    publishFeed(58, sha256Of(kPackage), key.sign(kPackage));
    // The offer is declined, so the feed must stay the one path requested, and the framework must
    // be ready for another check afterwards.
    driver.download = false;
    auto framework = makeFramework(key.publicKeyBase64());

    runUserCheck(*framework);

    ASSERT_EQ(driver.offered.size(), 1);
    EXPECT_EQ(driver.offered[0].version, QStringLiteral("0.2.0"));
    EXPECT_EQ(driver.offered[0].notes, QStringLiteral("Corrections."));
    EXPECT_EQ(server.requested, QStringList { QStringLiteral("/feed.json") });
    EXPECT_TRUE(framework->canCheckForUpdates());
}

TEST_F(UpdateFrameworkTest, SameBuildIsNotOffered)
{
    // 57 equals the running build. An equal number must be reported as no update, without fetching
    // the package.
    publishFeed(57, sha256Of(kPackage), key.sign(kPackage));
    auto framework = makeFramework(key.publicKeyBase64());

    runUserCheck(*framework);

    EXPECT_TRUE(driver.offered.isEmpty());
    EXPECT_EQ(driver.notFound, 1);
    EXPECT_EQ(server.requested, QStringList { QStringLiteral("/feed.json") });
}

// One way of publishing an update and whether it may be installed. The name becomes the suffix of
// the test name.
struct VerificationCase
{
    const char* name;
    bool wrongSignature;
    bool wrongDigest;
    bool withKey;
    bool installed;
};

class UpdateVerification : public UpdateFrameworkTest, public ::testing::WithParamInterface<VerificationCase>
{
};

// Signs or hashes other bytes than the ones served, then follows the whole path. The package is
// fetched in every case, even without a key, so the refusal comes after the download and has to
// clean up after it.
TEST_P(UpdateVerification, OnlyAnAuthenticFileIsHandedToTheDesktop)
{
    const VerificationCase& c = GetParam();
    const QByteArray signed_ = c.wrongSignature ? QByteArray("another package") : kPackage;
    const QByteArray digest = c.wrongDigest ? sha256Of("another package") : sha256Of(kPackage);
    publishFeed(58, digest, key.sign(signed_));
    auto framework = makeFramework(c.withKey ? std::optional(key.publicKeyBase64()) : std::nullopt);

    runUserCheck(*framework);

    EXPECT_TRUE(server.requested.contains(QStringLiteral("/quillbrook-0.2.0.deb")));
    // Listed after the cycle has ended: a refused download must leave no file in the folder.
    const QStringList kept = QDir(downloads.path()).entryList(QDir::Files);
    if (c.installed) {
        EXPECT_EQ(driver.ready.size(), 1);
        EXPECT_EQ(opened, QStringList { QDir(downloads.path()).filePath(QStringLiteral("quillbrook-0.2.0.deb")) });
        EXPECT_EQ(quits, 1);
        EXPECT_TRUE(delegate.abortCodes.isEmpty());
    } else {
        EXPECT_TRUE(driver.ready.isEmpty());
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_EQ(quits, 0);
        EXPECT_TRUE(kept.isEmpty()) << qPrintable(kept.join(','));
        // A bad signature, a bad digest and a missing key all end in the same code, reported once
        // to the delegate and once to the user.
        EXPECT_EQ(delegate.abortCodes, QList<int> { UpdateError::notAuthentic });
        ASSERT_EQ(driver.errors.size(), 1);
    }
}

// Each refused case breaks one condition and keeps the others right: "badSignature" has a correct
// digest, "wrongSha256" a correct signature, and "noKey" has both correct but nothing to check
// them with. This shows that no single check can stand in for another.
INSTANTIATE_TEST_SUITE_P(Cases,
    UpdateVerification,
    ::testing::Values(VerificationCase { "authentic", false, false, true, true },
        VerificationCase { "badSignature", true, false, true, false },
        VerificationCase { "wrongSha256", false, true, true, false },
        VerificationCase { "noKey", false, false, false, false }),
    [](const ::testing::TestParamInfo<VerificationCase>& info) { return std::string(info.param.name); });

// An update left for later is installed only if its file is still the verified one.
TEST_F(UpdateFrameworkTest, UpdateLeftForLaterIsVerifiedAgainBeforeItIsInstalled)
{
    publishFeed(58, sha256Of(kPackage), key.sign(kPackage));
    driver.choice = UpdateChoice::later;
    auto framework = makeFramework(key.publicKeyBase64());
    runUserCheck(*framework);
    // With the choice "later" the check ends without installing, and the delegate holds the
    // callback that would do it.
    ASSERT_TRUE(delegate.installNow);
    const QString file = QDir(downloads.path()).filePath(QStringLiteral("quillbrook-0.2.0.deb"));

    QFile replaced(file);
    ASSERT_TRUE(replaced.open(QIODevice::WriteOnly | QIODevice::Truncate));
    replaced.write("partly downloaded");
    replaced.close();
    // The file passed its check when it was downloaded but has changed since, so the callback must
    // open nothing.
    delegate.installNow();
    EXPECT_TRUE(opened.isEmpty());

    ASSERT_TRUE(replaced.open(QIODevice::WriteOnly | QIODevice::Truncate));
    replaced.write(kPackage);
    replaced.close();
    // With the genuine bytes back, the same callback works: the earlier refusal did not use it up.
    delegate.installNow();
    EXPECT_EQ(opened, QStringList{file});
}

TEST_F(UpdateFrameworkTest, RefusedPermissionStopsTheCheckBeforeAnyRequest)
{
    publishFeed(58, sha256Of(kPackage), key.sign(kPackage));
    delegate.refuse = true;
    auto framework = makeFramework(key.publicKeyBase64());

    // runUserCheck() cannot be used here, because a refused check does not finish a cycle and the
    // wait would time out.
    framework->checkForUpdatesByUser();
    QCoreApplication::processEvents();

    EXPECT_EQ(driver.errors, QStringList { QStringLiteral("Refusé.") });
    // Nothing is expected to happen, so the test gives a stray request 200 milliseconds to reach
    // the server before it concludes that there was none.
    EXPECT_FALSE(
        TestSupport::waitUntil([this]() { return !server.requested.isEmpty(); }, std::chrono::milliseconds(200)));
    EXPECT_EQ(delegate.cycles, 0);
}

TEST_F(UpdateFrameworkTest, EmptyFeedSettingMakesNoRequestAtAll)
{
    publishFeed(58, sha256Of(kPackage), key.sign(kPackage));
    // publishFeed() has just written the address, so it must be emptied after that call and before
    // the framework starts.
    settings.setString(QString::fromLatin1(UpdateFramework::feedSettingKey), QString());
    auto framework = makeFramework(key.publicKeyBase64());

    framework->checkForUpdatesByUser();
    framework->checkForUpdatesInBackground();

    EXPECT_FALSE(framework->canCheckForUpdates());
    EXPECT_FALSE(
        TestSupport::waitUntil([this]() { return !server.requested.isEmpty(); }, std::chrono::milliseconds(200)));
}

TEST(UpdateFrameworkAddress, HttpsOnlyExceptLoopback)
{
    const struct
    {
        const char* url;
        bool allowed;
    } cases[] = {
        { "https://updates.example.org/feed.json", true },
        { "http://updates.example.org/feed.json", false },
        { "http://127.0.0.1:8080/feed.json", true },
        { "http://localhost/feed.json", true },
        { "ftp://updates.example.org/feed.json", false },
        { "file:///tmp/feed.json", false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateFramework::isAllowedAddress(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;
    }
}

TEST(UpdateFrameworkStart, NonHttpsFeedFailsToStart)
{
    Settings settings;
    settings.setString(QString::fromLatin1(UpdateFramework::feedSettingKey), QStringLiteral("http://example.org/f"));
    RecordingDriver driver;
    UpdateFramework::Dependencies deps;
    deps.settings = &settings;
    deps.automaticChecks = false;
    UpdateFramework framework(driver, nullptr, deps);
    // The address is plain http to a host that is not loopback, so start() throws instead of
    // leaving the error to the first check, and checks stay unavailable.
    EXPECT_THROW(framework.start(), UpdateError);
    EXPECT_FALSE(framework.canCheckForUpdates());
}

} // namespace
