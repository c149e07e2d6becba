/*
 * Runs the application's update cycle: it reads a JSON feed, offers a newer build, downloads it,
 * checks its hash and Ed25519 signature, and hands the file to the desktop, at once or at quit.
 * start() must come first. From then on m_phase moves from idle through checking, offered,
 * downloading, ready and relaunching, and finishCycle() brings it back to idle. The callbacks that
 * advance a cycle carry the m_cycle number they were created under and do nothing once that number
 * has moved on. m_pendingAtQuit outlives its cycle and holds the update to install at exit.
 */
#include "platform/updates/UpdateFramework.h"

#include <memory>

#include <openssl/evp.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include "platform/BuildInfo.h"
#include "platform/Settings.h"

namespace {

// 1024 * 1024 is 1,048,576 bytes. check() aborts the feed's transfer as soon as the received count
// passes this.
constexpr qint64 kMaximumFeedBytes = 1024 * 1024;
// Qt restarts this 60-second limit whenever data moves, so it ends a stalled transfer but not a
// slow one that keeps progressing.
constexpr int kTransferTimeoutMs = 60 * 1000;

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool verifyEd25519(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey)
{
    // Raw Ed25519 keys are 32 bytes long and signatures 64. The key's length is passed to OpenSSL
    // as a constant below, so a shorter array must not get that far.
    if (publicKey.size() != 32 || signature.size() != 64) {
        return false;
    }
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(
            EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()), 32),
        &EVP_PKEY_free);
    if (!key) {
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 does its own hashing, so no digest is named here, and the whole message has to go
    // into a single EVP_DigestVerify call.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    // OpenSSL answers 1 for a valid signature, and 0 or a negative value otherwise. Comparing with
    // 1 keeps a negative error code from being taken for true.
    return EVP_DigestVerify(context.get(),
               reinterpret_cast<const unsigned char*>(signature.constData()),
               static_cast<size_t>(signature.size()),
               reinterpret_cast<const unsigned char*>(data.constData()),
               static_cast<size_t>(data.size()))
        == 1;
}

// A plain file name from the download address: letters, digits, ".", "_" and "-" only.
QString safeFileName(const QUrl& url)
{
    QString name = url.fileName();
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    // Without leading dots the name cannot be "." or ".." or a hidden file: "..app v2.deb" first
    // becomes "..app_v2.deb" and then "app_v2.deb". A name made of dots alone ends up empty and
    // takes the default below.
    while (name.startsWith(QLatin1Char('.'))) {
        name.remove(0, 1);
    }
    return name.isEmpty() ? QStringLiteral("quillbrook-update") : name;
}

} // namespace

UpdateFramework::UpdateFramework(
    UpdateUserDriver& driver, UpdateFrameworkDelegate* delegate, Dependencies dependencies, QObject* parent)
    : Updater(parent)
    , m_driver(driver)
    , m_delegate(delegate)
    , m_deps(std::move(dependencies))
{
    if (!m_deps.settings) {
        m_deps.settings = &Settings::shared();
    }
    // A build text that is not a number counts as 0, so a feed with a build of 1 or more is then
    // offered as newer.
    if (!m_deps.currentBuild) {
        bool ok = false;
        const qint64 build = BuildInfo::current().build().toLongLong(&ok);
        m_deps.currentBuild = ok ? build : 0;
    }
    if (!m_deps.publicKeyBase64) {
        m_deps.publicKeyBase64 = BuildInfo::updatePublicKey();
    }
    if (m_deps.downloadFolder.isEmpty()) {
        m_deps.downloadFolder
            = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/updates");
    }
    // This fallback reports failure, so without an openFile from the caller an installation ends
    // in installFailed.
    if (!m_deps.openFile) {
        // Handing a file to the desktop belongs to the interface layer, which passes it in.
        m_deps.openFile = [](const QUrl&) { return false; };
    }
    if (!m_deps.quit) {
        m_deps.quit = []() { QCoreApplication::quit(); };
    }
    // A manager created here is a child of this object and is destroyed with it. One that is
    // passed in is not reparented.
    m_network = m_deps.network ? m_deps.network : new QNetworkAccessManager(this);
    // Editing the feed address can make checking available or unavailable without a phase change,
    // so the flag is recomputed here too.
    connect(m_deps.settings, &Settings::changed, this, [this](const QString& key) {
        if (key == QLatin1String(feedSettingKey)) {
            refreshCanCheck();
        }
    });
}

UpdateFramework::~UpdateFramework() = default;

// Throws UpdateError when a non-empty feed address is not allowed. This happens before any state
// changes, so start() can be called again once the setting is corrected. An empty address is
// accepted and merely leaves checking unavailable. After a successful start, further calls do
// nothing.
void UpdateFramework::start()
{
    if (m_started) {
        return;
    }
    const QString feed = feedText();
    if (!feed.isEmpty() && !isAllowedAddress(QUrl(feed))) {
        throw UpdateError(UpdateError::invalidFeedAddress,
            QStringLiteral("l'adresse du flux de mises à jour doit commencer par https://."));
    }
    m_started = true;
    if (QCoreApplication::instance()) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &UpdateFramework::installAtQuit);
    }
    if (m_deps.automaticChecks) {
        m_schedule = new QTimer(this);
        m_schedule->setInterval(m_deps.checkInterval);
        connect(m_schedule, &QTimer::timeout, this, &UpdateFramework::checkForUpdatesInBackground);
        m_schedule->start();
        // The timer first fires after a full interval, so one check is queued separately. The zero
        // delay lets start() return before that check runs.
        QTimer::singleShot(0, this, &UpdateFramework::checkForUpdatesInBackground);
    }
    refreshCanCheck();
}

void UpdateFramework::checkForUpdatesByUser()
{
    check(true);
}

void UpdateFramework::checkForUpdatesInBackground()
{
    check(false);
}

// The one gate for the feed address, the download address and redirect targets. Plain http passes
// for a loopback host alone, which allows a feed served from the same machine.
bool UpdateFramework::isAllowedAddress(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(url.host()));
}

// Answers an offer only when each required field has the expected type and form. `notes` is
// optional and becomes an empty string when it is missing.
std::optional<UpdateOffer> UpdateFramework::parseFeed(const QByteArray& json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    UpdateOffer offer;
    const QJsonValue build = object.value(QLatin1String("build"));
    if (!object.value(QLatin1String("version")).isString() || !object.value(QLatin1String("url")).isString()
        || !object.value(QLatin1String("sha256")).isString() || !object.value(QLatin1String("signature")).isString()
        || !build.isDouble()) {
        return std::nullopt;
    }
    const double buildNumber = build.toDouble();
    // Whole numbers a double holds exactly; anything larger cannot be converted safely.
    constexpr double largestExact = 9007199254740992.0;
    // The range tests must come before the cast, because converting a double that does not fit
    // into qint64 is undefined. The last test refuses fractions: 42.5 is cast to 42 and no longer
    // compares equal, while 42.0 passes.
    if (buildNumber < 0 || buildNumber > largestExact
        || buildNumber != static_cast<double>(static_cast<qint64>(buildNumber))) {
        return std::nullopt;
    }
    offer.version = object.value(QLatin1String("version")).toString();
    offer.build = static_cast<qint64>(buildNumber);
    offer.url = QUrl(object.value(QLatin1String("url")).toString(), QUrl::StrictMode);
    // Lowered before the pattern is applied, so a digest written in capitals is accepted as well.
    offer.sha256 = object.value(QLatin1String("sha256")).toString().toLatin1().toLower();
    offer.notes = object.value(QLatin1String("notes")).toString();
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    // With this option a stray character makes decoding fail instead of being skipped, so a
    // damaged signature is refused with the feed, before anything is downloaded.
    const auto signature = QByteArray::fromBase64Encoding(
        object.value(QLatin1String("signature")).toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (offer.version.isEmpty() || !isAllowedAddress(offer.url)
        || !hex.match(QString::fromLatin1(offer.sha256)).hasMatch() || !signature || signature.decoded.size() != 64) {
        return std::nullopt;
    }
    offer.signature = signature.decoded;
    return offer;
}

// Both checks must pass. The signature is verified over the file's bytes themselves, not over the
// digest, and toHex() gives lower case, hence the lowering of the expected value.
bool UpdateFramework::isAuthentic(
    const QByteArray& data, const QByteArray& sha256Hex, const QByteArray& signature, const QByteArray& publicKey)
{
    const QByteArray digest = QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
    if (digest != sha256Hex.toLower()) {
        return false;
    }
    return verifyEd25519(data, signature, publicKey);
}

// A missing setting and one that holds only blanks both read as empty, which check() and
// refreshCanCheck() treat as no feed.
QString UpdateFramework::feedText() const
{
    return m_deps.settings->stringValue(QLatin1String(feedSettingKey)).value_or(QString()).trimmed();
}

// Phases change through here so that the availability of checking, which depends on the phase, is
// updated with them.
void UpdateFramework::setPhase(Phase phase)
{
    m_phase = phase;
    refreshCanCheck();
}

// Emits only when the value really changes. The address is tested for being empty, not for being
// allowed, so a user can still start a check on a bad address and be told why it fails.
void UpdateFramework::refreshCanCheck()
{
    const bool canCheck = m_started && m_phase == Phase::idle && !feedText().isEmpty();
    if (canCheck != m_canCheck) {
        m_canCheck = canCheck;
        Q_EMIT canCheckForUpdatesChanged(canCheck);
    }
}

QNetworkReply* UpdateFramework::get(const QUrl& url)
{
    QNetworkRequest request(url);
    // Under this policy Qt holds each redirect until redirectAllowed() is emitted, which the
    // handler below does only for an allowed address on the host first asked for.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(kTransferTimeoutMs);
    QNetworkReply* reply = m_network->get(request);
    reply->setParent(this);
    const QString host = url.host();
    connect(reply, &QNetworkReply::redirected, reply, [reply, url, host](const QUrl& target) {
        const QUrl resolved = url.resolved(target);
        if (isAllowedAddress(resolved) && resolved.host().compare(host, Qt::CaseInsensitive) == 0) {
            Q_EMIT reply->redirectAllowed();
        } else {
            // The abort makes the reply finish with an error, so a refused redirect takes the same
            // path as other network failures.
            reply->abort();
        }
    });
    return reply;
}

// Does nothing before start(), during a running cycle or without a feed. A bad address or the
// delegate's refusal also ends it early, and is shown only when the user asked for the check. No
// cycle has begun at those points, so finishCycle() is not called.
void UpdateFramework::check(bool userInitiated)
{
    if (!m_started || m_phase != Phase::idle) {
        return;
    }
    const QString feed = feedText();
    if (feed.isEmpty()) {
        return;
    }
    const QUrl url(feed);
    if (!isAllowedAddress(url)) {
        if (userInitiated) {
            m_driver.showUpdaterError(QStringLiteral("L'adresse du flux de mises à jour doit commencer par https://."));
        }
        return;
    }
    if (m_delegate) {
        try {
            m_delegate->mayPerformUpdateCheck();
        } catch (const UpdateError& refusal) {
            if (userInitiated) {
                m_driver.showUpdaterError(refusal.message());
            }
            return;
        }
    }
    m_userInitiated = userInitiated;
    // The callbacks of this cycle keep this number. finishCycle() increments the counter again, so
    // a late callback no longer matches.
    const quint64 cycle = ++m_cycle;
    setPhase(Phase::checking);
    QNetworkReply* reply = get(url);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaximumFeedBytes) {
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, cycle]() { onFeedFinished(reply, cycle); });
}

void UpdateFramework::onFeedFinished(QNetworkReply* reply, quint64 cycle)
{
    // Scheduled before the early returns, so that a reply from an outdated cycle is freed too.
    reply->deleteLater();
    if (cycle != m_cycle || m_phase != Phase::checking) {
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail(UpdateError(UpdateError::feedUnavailable,
                 QStringLiteral("Le flux de mises à jour n'a pas pu être lu : %1").arg(reply->errorString())),
            m_userInitiated);
        return;
    }
    const std::optional<UpdateOffer> offer = parseFeed(reply->read(kMaximumFeedBytes + 1));
    if (!offer) {
        fail(UpdateError(UpdateError::invalidFeed, QStringLiteral("Le flux de mises à jour est illisible.")),
            m_userInitiated);
        return;
    }
    // An equal build is not an update: with current build 120, a feed with 120 ends the cycle and
    // one with 121 makes an offer. A background check ends without a notice.
    if (offer->build <= *m_deps.currentBuild) {
        if (m_userInitiated) {
            m_driver.showUpdateNotFound();
        }
        finishCycle(std::nullopt);
        return;
    }
    m_offer = *offer;
    setPhase(Phase::offered);
    // The driver answers at a time of its own choosing. The QPointer covers an answer that comes
    // after this object is destroyed, and the cycle number covers one that belongs to an older
    // offer.
    QPointer<UpdateFramework> self(this);
    m_driver.showUpdateFound(m_offer, [self, cycle](bool download) {
        if (self) {
            self->onOfferAnswered(download, cycle);
        }
    });
}

void UpdateFramework::onOfferAnswered(bool download, quint64 cycle)
{
    if (cycle != m_cycle || m_phase != Phase::offered) {
        return;
    }
    if (!download) {
        finishCycle(std::nullopt);
        return;
    }
    const QString path = downloadPath(m_offer.url);
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (m_pendingAtQuit && m_pendingAtQuit->filePath == path) {
        m_pendingAtQuit.reset(); // its file is about to be replaced
    }
    QFile::remove(path);
    // Shared by the reply's handlers, because the file has to stay open after this method returns,
    // until the finished handler closes it.
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::WriteOnly)) {
        fail(UpdateError(UpdateError::downloadFailed,
                 QStringLiteral("Le téléchargement de la mise à jour a échoué : %1").arg(file->errorString())),
            true);
        return;
    }
    m_offer.filePath = path;
    setPhase(Phase::downloading);
    // A total of -1 means unknown size, the convention that QNetworkReply::downloadProgress
    // follows as well.
    m_driver.showDownloadProgress(0, -1);
    QNetworkReply* reply = get(m_offer.url);
    m_download = reply;
    connect(reply, &QNetworkReply::readyRead, reply, [reply, file]() { file->write(reply->readAll()); });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, cycle](qint64 received, qint64 total) {
        if (cycle == m_cycle) {
            m_driver.showDownloadProgress(received, total);
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, file, cycle]() {
        // Takes whatever the last readyRead left in the buffer. This must precede flush(), whose
        // result decides whether the file counts as written.
        file->write(reply->readAll());
        const bool written = file->flush() && file->error() == QFileDevice::NoError;
        file->close();
        if (!written && reply->error() == QNetworkReply::NoError) {
            // The write error travels to onDownloadFinished() as a property of the reply. It is
            // set only when the transfer itself succeeded, so a network error keeps its own text.
            reply->setProperty("qbWriteError", file->errorString());
        }
        onDownloadFinished(reply, cycle);
    });
}

void UpdateFramework::onDownloadFinished(QNetworkReply* reply, quint64 cycle)
{
    reply->deleteLater();
    // Cleared before anything below can reach finishCycle(), which would otherwise abort a reply
    // that has already finished.
    if (reply == m_download) {
        m_download = nullptr;
    }
    if (cycle != m_cycle || m_phase != Phase::downloading) {
        return;
    }
    const QString writeError = reply->property("qbWriteError").toString();
    if (reply->error() != QNetworkReply::NoError || !writeError.isEmpty()) {
        QFile::remove(m_offer.filePath);
        const QString reason = writeError.isEmpty() ? reply->errorString() : writeError;
        fail(UpdateError(UpdateError::downloadFailed,
                 QStringLiteral("Le téléchargement de la mise à jour a échoué : %1").arg(reason)),
            true);
        return;
    }
    if (m_delegate) {
        m_delegate->willExtractUpdate(m_offer);
    }
    // The delegate's code has just run. If the cycle ended during that call, m_offer must no
    // longer be verified or shown.
    if (cycle != m_cycle) {
        return;
    }
    verifyDownload();
}

// Reads the file back from disk, so the check covers what was actually written. Each failure
// deletes the file before it is reported, and only success moves the phase to ready.
void UpdateFramework::verifyDownload()
{
    const auto key = QByteArray::fromBase64Encoding(
        m_deps.publicKeyBase64.value_or(QByteArray()), QByteArray::AbortOnBase64DecodingErrors);
    // A missing key decodes to zero bytes, so it fails the 32-byte test in the same way as a
    // malformed one.
    if (!key || key.decoded.size() != 32) {
        QFile::remove(m_offer.filePath);
        fail(UpdateError(UpdateError::notAuthentic,
                 QStringLiteral("Cette version de Quillbrook ne contient pas de clé de vérification des mises "
                                "à jour : la mise à jour téléchargée a été supprimée.")),
            true);
        return;
    }
    QFile file(m_offer.filePath);
    const bool readable = file.open(QIODevice::ReadOnly);
    const QByteArray data = readable ? file.readAll() : QByteArray();
    file.close();
    if (!readable || !isAuthentic(data, m_offer.sha256, m_offer.signature, key.decoded)) {
        QFile::remove(m_offer.filePath);
        fail(UpdateError(UpdateError::notAuthentic,
                 QStringLiteral("La mise à jour téléchargée n'a pas passé la vérification de sa signature : "
                                "elle a été supprimée.")),
            true);
        return;
    }
    setPhase(Phase::ready);
    QPointer<UpdateFramework> self(this);
    const quint64 cycle = m_cycle;
    m_driver.showReadyToInstallAndRelaunch(m_offer, [self, cycle](UpdateChoice choice) {
        if (self) {
            self->onReadyAnswered(choice, cycle);
        }
    });
}

void UpdateFramework::onReadyAnswered(UpdateChoice choice, quint64 cycle)
{
    if (cycle != m_cycle || m_phase != Phase::ready) {
        return;
    }
    switch (choice) {
    case UpdateChoice::skip:
        QFile::remove(m_offer.filePath);
        finishCycle(std::nullopt);
        return;
    case UpdateChoice::later: {
        // Copied because the next offer overwrites m_offer, while the delegate's callback may run
        // long after this cycle.
        const UpdateOffer offer = m_offer;
        QPointer<UpdateFramework> self(this);
        finishCycle(std::nullopt);
        // A delegate that answers true takes over the installation and runs the callback when it
        // is ready. Otherwise the offer waits in m_pendingAtQuit for installAtQuit(). The callback
        // verifies the file again, as it has lain on disk since the first check.
        const bool takenOver = m_delegate && m_delegate->willInstallUpdateOnQuit(offer, [self, offer]() {
            if (self && self->stillAuthentic(offer) && self->m_deps.openFile(QUrl::fromLocalFile(offer.filePath))) {
                self->m_pendingAtQuit.reset();
                self->m_deps.quit();
            }
        });
        if (!takenOver) {
            m_pendingAtQuit = offer;
        }
        return;
    }
    case UpdateChoice::install:
        break;
    }
    setPhase(Phase::relaunching);
    // Should the relaunch be held, the file is still installed when the application quits.
    m_pendingAtQuit = m_offer;
    QPointer<UpdateFramework> self(this);
    // When the delegate answers true, the phase stays at relaunching until it runs the callback,
    // so no new check can start in the meantime.
    const bool postponed = m_delegate && m_delegate->shouldPostponeRelaunch(m_offer, [self, cycle]() {
        if (self) {
            self->installAndQuit(cycle);
        }
    });
    if (!postponed) {
        installAndQuit(cycle);
    }
}

void UpdateFramework::installAndQuit(quint64 cycle)
{
    if (cycle != m_cycle || m_phase != Phase::relaunching) {
        return;
    }
    if (!m_deps.openFile(QUrl::fromLocalFile(m_offer.filePath))) {
        // m_pendingAtQuit stays set on this path, so installAtQuit() tries the same file once more
        // when the application exits.
        fail(UpdateError(UpdateError::installFailed,
                 QStringLiteral("La mise à jour n'a pas pu être confiée au bureau pour son installation.")),
            true);
        return;
    }
    // Must be cleared before quit(): aboutToQuit runs installAtQuit(), which would otherwise open
    // the same file a second time.
    m_pendingAtQuit.reset();
    finishCycle(std::nullopt);
    m_deps.quit();
}

void UpdateFramework::installAtQuit()
{
    if (!m_pendingAtQuit) {
        return;
    }
    const UpdateOffer offer = *m_pendingAtQuit;
    // Cleared before the file is opened, so a further call finds nothing to install.
    m_pendingAtQuit.reset();
    if (stillAuthentic(offer)) {
        m_deps.openFile(QUrl::fromLocalFile(offer.filePath));
    }
}

// Repeats the check of verifyDownload() for a file kept past its cycle. A missing key or an
// unreadable file answers false, and here nothing is deleted or reported.
bool UpdateFramework::stillAuthentic(const UpdateOffer& offer) const
{
    const auto key = QByteArray::fromBase64Encoding(
        m_deps.publicKeyBase64.value_or(QByteArray()), QByteArray::AbortOnBase64DecodingErrors);
    QFile file(offer.filePath);
    if (!key || key.decoded.size() != 32 || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    return isAuthentic(file.readAll(), offer.sha256, offer.signature, key.decoded);
}

// The delegate hears of a failure twice: first through didAbortWithError(), then through
// didFinishUpdateCycle() with the same error. showToUser affects the driver's message alone.
void UpdateFramework::fail(const UpdateError& error, bool showToUser)
{
    if (showToUser) {
        m_driver.showUpdaterError(error.message());
    }
    if (m_delegate) {
        m_delegate->didAbortWithError(error);
    }
    finishCycle(error);
}

void UpdateFramework::finishCycle(const std::optional<UpdateError>& error)
{
    // Incremented before the abort below, because abort() emits finished() at once and
    // onDownloadFinished() must then find its cycle outdated instead of reporting a failed
    // download.
    ++m_cycle;
    if (m_download) {
        m_download->abort();
        m_download = nullptr;
    }
    // The phase is idle before the driver and the delegate are told, so a check they start in
    // response is not turned away as busy.
    setPhase(Phase::idle);
    m_driver.dismissUpdateInstallation();
    if (m_delegate) {
        m_delegate->didFinishUpdateCycle(error);
    }
}

// Addresses that end in the same file name share one path, which is why onOfferAnswered() compares
// paths before it replaces a file that is waiting for quit.
QString UpdateFramework::downloadPath(const QUrl& url) const
{
    return QDir(m_deps.downloadFolder).filePath(safeFileName(url));
}
