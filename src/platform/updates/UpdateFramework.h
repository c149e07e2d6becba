#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include "platform/AppError.h"

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class Settings;

// A failure of the update process, in the error domain "org.quillbrook.updates".
class UpdateError : public AppError
{
public:
    enum Code {
        checkRefused = 1,
        invalidFeedAddress = 2,
        feedUnavailable = 3,
        invalidFeed = 4,
        downloadFailed = 5,
        notAuthentic = 6,
        installFailed = 7,
    };

    static constexpr const char* domain = "org.quillbrook.updates";

    UpdateError(int code, const QString& message)
        : AppError(message)
        , m_code(code)
    {
    }

    int code() const { return m_code; }

private:
    int m_code;
};

// A newer version announced by the feed. `filePath` is set once it is downloaded.
struct UpdateOffer
{
    QString version;
    qint64 build = 0;
    QUrl url;
    QByteArray sha256; // lower-case hex
    QByteArray signature; // raw 64 bytes
    QString notes;
    QString filePath;
};

// The user's answer to "the update is ready": install it now (the application quits),
// skip this download, or install it when the application quits.
enum class UpdateChoice { install, skip, later };

// Everything the user sees of an update; the views implement it.
class UpdateUserDriver
{
public:
    virtual ~UpdateUserDriver() = default;

    // A newer version, with its notes: reply(true) downloads it, reply(false) leaves it.
    virtual void showUpdateFound(const UpdateOffer& offer, std::function<void(bool download)> reply) = 0;
    // A check that the user started found nothing newer.
    virtual void showUpdateNotFound() = 0;
    // `total` is -1 while unknown.
    virtual void showDownloadProgress(qint64 received, qint64 total) = 0;
    // The downloaded file is verified and may be installed.
    virtual void showReadyToInstallAndRelaunch(const UpdateOffer& offer, std::function<void(UpdateChoice)> reply) = 0;
    virtual void showUpdaterError(const QString& message) = 0;
    // The update session is over: progress windows close.
    virtual void dismissUpdateInstallation() = 0;
};

// The questions and notices of the update process for the application.
class UpdateFrameworkDelegate
{
public:
    virtual ~UpdateFrameworkDelegate() = default;

    // Asked before every check, started by the user or by the schedule; throws an
    // UpdateError to refuse it.
    virtual void mayPerformUpdateCheck() { }
    // The downloaded file is about to be unpacked and verified.
    virtual void willExtractUpdate(const UpdateOffer&) { }
    // Asked before the file is handed over for installation and the application quits.
    // True postpones it: the delegate calls `relaunch` later to go on, or never.
    virtual bool shouldPostponeRelaunch(const UpdateOffer&, std::function<void()> relaunch)
    {
        Q_UNUSED(relaunch);
        return false;
    }
    virtual void didAbortWithError(const UpdateError&) { }
    // Every session that passed the permission question ends here.
    virtual void didFinishUpdateCycle(const std::optional<UpdateError>&) { }
    // A verified update will be installed when the application quits. True takes the
    // installation over (`installNow` installs at once); false leaves it to the quit.
    virtual bool willInstallUpdateOnQuit(const UpdateOffer&, std::function<void()> installNow)
    {
        Q_UNUSED(installNow);
        return false;
    }
};

// The updater as the application drives it.
class Updater : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts the schedule of automatic checks; throws UpdateError when it cannot run.
    virtual void start() = 0;
    virtual bool canCheckForUpdates() const = 0;
    virtual void checkForUpdatesByUser() = 0;

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);
};

// What the update framework needs from outside; tests replace any of it.
struct UpdateFrameworkDependencies
{
    Settings* settings = nullptr; // default: Settings::shared()
    QNetworkAccessManager* network = nullptr; // default: one of its own
    std::optional<qint64> currentBuild; // default: the running build's number
    std::optional<QByteArray> publicKeyBase64; // default: the build's key
    QString downloadFolder; // default: the cache folder + "/updates"
    std::function<bool(const QUrl&)> openFile; // hands the file to the desktop; default: refuses
    std::function<void()> quit; // default: QCoreApplication::quit
    bool automaticChecks = true;
    std::chrono::milliseconds checkInterval = std::chrono::hours(24);
};

// Our software updater. It reads a JSON feed at the address of the setting
// "updates.feedURL" (empty: no checks at all):
//     {"version": "0.2.0", "build": 57, "url": "https://…/file", "sha256": "<hex>",
//      "signature": "<Base64 Ed25519 signature of the file>", "notes": "…"}
// offers a build newer than the running one, downloads it, checks its SHA-256 and its
// signature against the build's public key, then hands the file to the desktop for
// installation and quits. HTTPS only (plain HTTP to loopback only); redirects stay on
// the same host. A file that fails verification is deleted.
class UpdateFramework : public Updater
{
    Q_OBJECT

public:
    static constexpr const char* feedSettingKey = "updates.feedURL";

    using Dependencies = UpdateFrameworkDependencies;

    // `driver` and `delegate` are not owned and must outlive the framework.
    UpdateFramework(UpdateUserDriver& driver,
        UpdateFrameworkDelegate* delegate,
        Dependencies dependencies = {},
        QObject* parent = nullptr);
    ~UpdateFramework() override;

    void start() override;
    bool canCheckForUpdates() const override { return m_canCheck; }
    void checkForUpdatesByUser() override;
    void checkForUpdatesInBackground();

    // https, or http to a loopback address.
    static bool isAllowedAddress(const QUrl& url);
    // The feed's offer, or none when a field is missing or malformed.
    static std::optional<UpdateOffer> parseFeed(const QByteArray& json);
    // The file's SHA-256 equals `sha256Hex` and `signature` is its Ed25519 signature
    // by `publicKey` (32 raw bytes).
    static bool isAuthentic(
        const QByteArray& data, const QByteArray& sha256Hex, const QByteArray& signature, const QByteArray& publicKey);

private:
    enum class Phase { idle, checking, offered, downloading, ready, relaunching };

    void check(bool userInitiated);
    QNetworkReply* get(const QUrl& url);
    void onFeedFinished(QNetworkReply* reply, quint64 cycle);
    void onOfferAnswered(bool download, quint64 cycle);
    void onDownloadFinished(QNetworkReply* reply, quint64 cycle);
    void verifyDownload();
    void onReadyAnswered(UpdateChoice choice, quint64 cycle);
    void installAndQuit(quint64 cycle);
    void fail(const UpdateError& error, bool showToUser);
    void finishCycle(const std::optional<UpdateError>& error);
    void installAtQuit();
    // The offer's file is still the one that passed verification (a later download may
    // have replaced or removed it).
    bool stillAuthentic(const UpdateOffer& offer) const;
    void setPhase(Phase phase);
    void refreshCanCheck();
    QString feedText() const;
    QString downloadPath(const QUrl& url) const;

    UpdateUserDriver& m_driver;
    UpdateFrameworkDelegate* m_delegate;
    Dependencies m_deps;
    QNetworkAccessManager* m_network = nullptr;
    QTimer* m_schedule = nullptr;
    bool m_started = false;
    bool m_canCheck = false;
    bool m_userInitiated = false;
    Phase m_phase = Phase::idle;
    quint64 m_cycle = 0;
    UpdateOffer m_offer;
    QNetworkReply* m_download = nullptr;
    std::optional<UpdateOffer> m_pendingAtQuit;
};
