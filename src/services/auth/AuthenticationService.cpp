/*
 * Runs the master-password lock: it keeps one of three states, backed by a single secret-store
 * item and an inactivity timer. initialize() picks the state from the store's answer; setup,
 * unlocking and a reset move it to unlocked and arm the timer, whose timeout calls lock().
 * Password checks go through isCurrentPassword(), which hashes the candidate with the stored salt,
 * and new passwords through storeNewPassword(), which draws a fresh salt. resetPassword() asks for
 * no old password but needs a recent confirmIdentityWithSystem(), the two being linked by
 * m_systemCheckAt. Failures reach the caller as exceptions from the awaited task.
 */
#include "services/auth/AuthenticationService.h"

#include <climits>

#include <QCryptographicHash>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

#include "models/common/TextRules.h"
#include "platform/SecureRandom.h"
#include "platform/Settings.h"
#include "platform/SettingsKeys.h"
#include "platform/auth/BiometricAuthenticator.h"
#include "platform/auth/OwnerAuthenticator.h"
#include "platform/secrets/SecretStore.h"

namespace {

const QString autoLockTimeoutKey = SettingsKeys::autoLockTimeout;
const QString biometricReason = QStringLiteral("Déverrouillez Quillbrook pour accéder à vos données.");
const QString systemCheckReason
    = QStringLiteral("Confirmez votre identité pour choisir un nouveau mot de passe Quillbrook.");
constexpr int saltByteCount = 32;
// Without a secret service on the session bus the password cannot be kept anywhere:
// say so, and what brings one.
const QString keyringUnreachable
    = QStringLiteral("Le trousseau de clés du système est injoignable (code %1) : le mot de passe de Quillbrook "
                     "ne peut pas y être gardé. Ouvrez Quillbrook dans une session de bureau dont le trousseau de "
                     "clés (GNOME Keyring ou KWallet) est démarré, puis réessayez.");
// What to do when the keyring is out of reach, after a failed read.
const QString keyringRemedy = QStringLiteral(" Ouvrez Quillbrook dans une session de bureau dont le trousseau de clés "
                                             "(GNOME Keyring ou KWallet) est démarré, puis réessayez.");
// Status of the keychainError reported when no secure random bytes can be had.
constexpr int randomFailureStatus = -1;

// A single-shot QTimer living on the main thread.
class QtLockTimer : public LockTimer
{
public:
    QtLockTimer() { m_timer.setSingleShot(true); }

    void start(double seconds, std::function<void()> onTimeout) override
    {
        // The old connection must go before the new one is made, or a restart would leave both
        // callbacks attached and run them both at the timeout.
        m_timer.stop();
        QObject::disconnect(m_connection);
        m_connection = QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(onTimeout));
        // QTimer takes an int of milliseconds, and converting a larger double to int is undefined,
        // hence the cap. 900 s gives 900000 ms; 3000000 s would give 3000000000 and is held at
        // INT_MAX, about 24.8 days.
        const double ms = seconds * 1000.0;
        m_timer.start(ms >= double(INT_MAX) ? INT_MAX : int(ms));
    }

    void stop() override
    {
        m_timer.stop();
        QObject::disconnect(m_connection);
    }

    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    QMetaObject::Connection m_connection;
};

// Compares two texts without stopping at the first difference.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b)
{
    // The computed hash is 64 digits long, so this exit is taken when the stored field has some
    // other length.
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // A differing byte sets bits that later equal bytes cannot clear: 'a' ^ 'b' is 0x61 ^ 0x62
        // = 0x03, and the result stays non-zero to the end.
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

// Splits at the first ":" that follows a non-empty field, dropping empty fields.
QStringList splitStoredValue(const QString& text)
{
    QStringList fields;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char(':')) {
            continue;
        }
        // An empty field is skipped and the search goes on; a filled one ends it, and the rest is
        // kept whole. So ":a:b:c" gives "a" and "b:c", "abc:" gives "abc" alone, and an empty text
        // gives no field.
        const bool appended = i > start;
        if (appended) {
            fields.append(text.mid(start, i - start));
        }
        start = i + 1;
        if (appended) {
            break;
        }
    }
    if (start < text.size()) {
        fields.append(text.mid(start));
    }
    return fields;
}

std::optional<QString> decodeUtf8(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end of the bytes an error instead of something to
    // be continued by a later call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy object; the conversion to QString does the work, so hasError() has
    // to be asked after this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

// Holds what setSharedDependencies() was given until shared() moves it out. Being a function-local
// static, it is built on first use, whatever the initialisation order of other globals.
AuthenticationService::Dependencies& pendingSharedDependencies()
{
    static AuthenticationService::Dependencies dependencies;
    return dependencies;
}

bool& sharedCreated()
{
    static bool created = false;
    return created;
}

} // namespace

AuthError::AuthError(Kind kind, int status)
    : AppError(describe(kind, status))
    , m_kind(kind)
    , m_status(status)
{
}

QString AuthError::describe(Kind kind, int status)
{
    switch (kind) {
    case Kind::keychainError:
        if (KeychainSecretStore::meansUnreachable(status)) {
            return keyringUnreachable.arg(status);
        }
        return QStringLiteral("Erreur de sécurité (code %1).").arg(status);
    case Kind::passwordTooShort:
        return QStringLiteral("Le mot de passe doit contenir au moins 6 caractères.");
    case Kind::noPasswordSet:
        return QStringLiteral("Aucun mot de passe configuré.");
    case Kind::wrongPassword:
        return QStringLiteral("Mot de passe incorrect.");
    case Kind::invalidStoredPassword:
        return QStringLiteral("Données d'authentification corrompues.");
    case Kind::biometricsUnavailable:
        return QStringLiteral("Les données biométriques ne sont pas disponibles sur cet appareil.");
    case Kind::noSystemPassword:
        return QStringLiteral(
            "Aucun mot de passe Linux n'est défini : la récupération est impossible sur cet ordinateur.");
    case Kind::systemCheckUnavailable:
        return QStringLiteral("L'identité ne peut pas être vérifiée sur cet ordinateur.");
    case Kind::systemCheckCancelled:
        return QStringLiteral("Vérification annulée.");
    case Kind::systemCheckFailed:
        return QStringLiteral("L'identité n'a pas pu être vérifiée.");
    case Kind::systemCheckRequired:
        return QStringLiteral("Confirmez d'abord votre identité.");
    }
    // The switch has no default, so the compiler can warn when a new Kind lacks a text; this line
    // serves values outside the enum.
    return QString();
}

// The advice about starting a keyring is added only for codes that mean the store is unreachable.
// The detail stays out of the displayed text.
SecretStoreUnavailableError::SecretStoreUnavailableError(int status, const QString& detail)
    : AppError(QStringLiteral("Le trousseau de clés du système est inaccessible (code %1) : "
                              "le mot de passe de Quillbrook ne peut pas être lu.")
                   .arg(status)
        + (KeychainSecretStore::meansUnreachable(status) ? keyringRemedy : QString()))
    , m_status(status)
    , m_detail(detail)
{
}

AuthenticationService& AuthenticationService::shared()
{
    // A static local is initialised once, even with several threads calling. The instance is never
    // deleted, so its destructor does not run at exit.
    static AuthenticationService* instance = []() {
        sharedCreated() = true;
        return new AuthenticationService(std::move(pendingSharedDependencies()));
    }();
    return *instance;
}

void AuthenticationService::setSharedDependencies(Dependencies dependencies)
{
    if (sharedCreated()) {
        qWarning("AuthenticationService: dependencies given after the shared instance was made; ignored");
        return;
    }
    pendingSharedDependencies() = std::move(dependencies);
}

AuthenticationService::AuthenticationService(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    // Each dependency left empty gets its default here, which is why the other methods use them
    // without a null check. The settings object is not owned: one passed by the caller must
    // outlive the service.
    if (!m_deps.secrets) {
        m_deps.secrets = SecretStore::shared();
    }
    if (!m_deps.owner) {
        // Without a prompt the check cannot ask for anything: it reports itself unavailable.
        m_deps.owner = std::make_shared<PamOwnerAuthenticator>(PamOwnerAuthenticator::PasswordPrompt());
    }
    if (!m_deps.biometrics) {
        m_deps.biometrics = std::make_shared<UnavailableBiometricAuthenticator>();
    }
    if (!m_deps.settings) {
        m_deps.settings = &Settings::shared();
    }
    if (!m_deps.now) {
        m_deps.now = []() { return QDateTime::currentDateTimeUtc(); };
    }
    if (!m_deps.random) {
        m_deps.random = &SecureRandom::fill;
    }
    if (!m_deps.timer) {
        m_deps.timer = std::make_shared<QtLockTimer>();
    }
}

AuthenticationService::~AuthenticationService()
{
    // The timer is shared and may outlive the service, so it is stopped rather than left to fire.
    m_deps.timer->stop();
}

QCoro::Task<> AuthenticationService::initialize()
{
    const bool available = m_deps.biometrics->isAvailable();
    const QString type = m_deps.biometrics->biometryType();
    // Both fields are set before the single signal, so a listener never reads a new type with an
    // old availability.
    if (available != m_biometricsAvailable || type != m_biometryType) {
        m_biometricsAvailable = available;
        m_biometryType = type;
        Q_EMIT biometricsChanged();
    }

    const QString service = QString::fromLatin1(keychainService);
    const QString account = QString::fromLatin1(keychainAccount);
    if (m_storeUnreadable) {
        // Trying again: ask the store to open first (the desktop's unlock dialogue of a
        // locked keyring); whatever it answers, the read below decides.
        co_await m_deps.secrets->unlock(service, account);
    }
    const SecretStore::ReadResult read = co_await m_deps.secrets->read(service, account);
    if (read.status == SecretStore::Status::failed) {
        // A locked or refusing store is not an empty one: stay on the lock screen.
        m_storeUnreadable = true;
        throw SecretStoreUnavailableError(read.code, read.detail);
    }
    m_storeUnreadable = false;

    // A whole number is tried first, then a real cut towards zero: 90.7 becomes 90, and 0.5
    // becomes 0, which turns the auto-lock off. With neither, the present delay stays, 900 s
    // unless it was changed.
    if (const auto seconds = m_deps.settings->intValue(autoLockTimeoutKey)) {
        m_inactivityTimeout = double(*seconds);
    } else if (const auto real = m_deps.settings->doubleValue(autoLockTimeoutKey)) {
        m_inactivityTimeout = double(qint64(*real));
    }

    // The state starts as locked, so a first call that finds an item emits no authStateChanged.
    setState(read.status == SecretStore::Status::ok ? AuthState::locked : AuthState::needsSetup);
}

QCoro::Task<> AuthenticationService::setupPassword(QString password)
{
    if (TextRules::graphemeCount(password) < minimumPasswordLength) {
        throw AuthError(AuthError::Kind::passwordTooShort);
    }
    // A failed write throws here, before the state change is queued, so the lock does not open on
    // a password that was not stored.
    co_await storeNewPassword(password);
    setStateLater(AuthState::unlocked, true);
}

QCoro::Task<> AuthenticationService::unlockWithPassword(QString password)
{
    const bool right = co_await isCurrentPassword(password);
    // A wrong password is reported twice: as authError for display and as an exception for the
    // caller. Other failures, such as noPasswordSet, come straight out of isCurrentPassword() and
    // leave authError as it was.
    if (!right) {
        setAuthError(AuthError::describe(AuthError::Kind::wrongPassword));
        throw AuthError(AuthError::Kind::wrongPassword);
    }
    setAuthError(std::nullopt);
    setStateLater(AuthState::unlocked, true);
}

QCoro::Task<> AuthenticationService::unlockWithBiometrics()
{
    if (!m_deps.biometrics->isAvailable()) {
        throw AuthError(AuthError::Kind::biometricsUnavailable);
    }
    const bool recognised = co_await m_deps.biometrics->evaluate(biometricReason);
    // A refusal ends the task normally with nothing changed, so callers must look at authState()
    // rather than take completion for success.
    if (!recognised) {
        co_return;
    }
    setAuthError(std::nullopt);
    setState(AuthState::unlocked);
    startInactivityTimer();
}

void AuthenticationService::lock()
{
    // The timer stops at once while the state changes on a later pass of the event loop. Input
    // arriving in between cannot rearm it, because noteUserActivity() wants an active timer.
    m_deps.timer->stop();
    setStateLater(AuthState::locked, false);
}

QCoro::Task<> AuthenticationService::changePassword(QString current, QString newPassword)
{
    // The current password is checked before the new one's length, so when both are bad the caller
    // gets wrongPassword. The lock state is not touched.
    const bool right = co_await isCurrentPassword(current);
    if (!right) {
        throw AuthError(AuthError::Kind::wrongPassword);
    }
    if (TextRules::graphemeCount(newPassword) < minimumPasswordLength) {
        throw AuthError(AuthError::Kind::passwordTooShort);
    }
    co_await storeNewPassword(newPassword);
}

QCoro::Task<> AuthenticationService::confirmIdentityWithSystem()
{
    // An earlier confirmation is dropped before asking again, so a cancelled or failed check
    // leaves none to use.
    m_systemCheckAt.reset();
    OwnerCheck check = OwnerCheck::failed;
    try {
        check = co_await m_deps.owner->confirm(systemCheckReason);
    } catch (const AuthError&) {
        throw;
    } catch (...) {
        throw AuthError(AuthError::Kind::systemCheckFailed);
    }
    switch (check) {
    case OwnerCheck::confirmed:
        // The validity runs from the answer, so time spent at the prompt does not count against
        // it.
        m_systemCheckAt = m_deps.now();
        co_return;
    case OwnerCheck::cancelled:
        throw AuthError(AuthError::Kind::systemCheckCancelled);
    case OwnerCheck::noSystemPassword:
        throw AuthError(AuthError::Kind::noSystemPassword);
    case OwnerCheck::unavailable:
        throw AuthError(AuthError::Kind::systemCheckUnavailable);
    case OwnerCheck::failed:
        break;
    }
    throw AuthError(AuthError::Kind::systemCheckFailed);
}

QCoro::Task<> AuthenticationService::resetPassword(QString newPassword)
{
    if (!m_systemCheckAt) {
        m_systemCheckAt.reset();
        throw AuthError(AuthError::Kind::systemCheckRequired);
    }
    const qint64 elapsedMs = m_systemCheckAt->msecsTo(m_deps.now());
    // The limit itself is already too late: 299999 ms after the check passes, 300000 ms is refused
    // and the confirmation is discarded.
    if (elapsedMs >= qint64(systemCheckValiditySeconds) * 1000) {
        m_systemCheckAt.reset();
        throw AuthError(AuthError::Kind::systemCheckRequired);
    }
    // A short password leaves the confirmation in place, so another can be tried within the same
    // 300 seconds.
    if (TextRules::graphemeCount(newPassword) < minimumPasswordLength) {
        throw AuthError(AuthError::Kind::passwordTooShort);
    }
    co_await storeNewPassword(newPassword);
    // Cleared only once the write has succeeded: a failed write can be retried, while a completed
    // reset uses the confirmation up.
    m_systemCheckAt.reset();
    setAuthError(std::nullopt);
    setState(AuthState::unlocked);
    startInactivityTimer();
}

void AuthenticationService::startInactivityTimer()
{
    m_deps.timer->stop();
    // Written as a negated comparison so that NaN is refused along with zero and negative delays;
    // the timer then stays stopped.
    if (!(m_inactivityTimeout > 0)) {
        return;
    }
    // The callback belongs to a timer that may outlive the service; the QPointer turns null when
    // the service is destroyed.
    QPointer<AuthenticationService> self(this);
    m_deps.timer->start(m_inactivityTimeout, [self]() {
        if (self) {
            self->lock();
        }
    });
}

void AuthenticationService::noteUserActivity()
{
    if (m_state == AuthState::unlocked && m_deps.timer->isActive()) {
        startInactivityTimer();
    }
}

void AuthenticationService::setInactivityTimeout(double seconds)
{
    // A delay already running keeps its old length until the next startInactivityTimer(). The
    // value is not written to the settings.
    m_inactivityTimeout = seconds;
}

QString AuthenticationService::hashPassword(const QString& password, const QString& salt)
{
    // The salt goes in as its Base64 text, not as decoded bytes. Changing the order, the encoding
    // or the digest would make existing stored hashes stop matching.
    const QByteArray digest = QCryptographicHash::hash((salt + password).toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex());
}

bool AuthenticationService::inactivityTimerRunning() const
{
    return m_deps.timer->isActive();
}

QCoro::Task<AuthenticationService::StoredItem> AuthenticationService::loadPasswordHash()
{
    const SecretStore::ReadResult read
        = co_await m_deps.secrets->read(QString::fromLatin1(keychainService), QString::fromLatin1(keychainAccount));
    StoredItem item;
    switch (read.status) {
    case SecretStore::Status::notFound:
        co_return item;
    case SecretStore::Status::failed:
        // Thrown rather than returned as a missing item, so that an unreadable store is not
        // mistaken for one without a password.
        throw AuthError(AuthError::Kind::keychainError, read.code);
    case SecretStore::Status::ok:
        break;
    }
    item.exists = true;
    // Bytes that are not UTF-8 leave exists true and the text absent, which isCurrentPassword()
    // reports as invalidStoredPassword.
    item.text = decodeUtf8(read.data);
    co_return item;
}

// The candidate is taken by value because it is used after the co_await, when a reference to the
// caller's string could be dangling.
QCoro::Task<bool> AuthenticationService::isCurrentPassword(QString candidate)
{
    const StoredItem item = co_await loadPasswordHash();
    if (!item.exists) {
        throw AuthError(AuthError::Kind::noPasswordSet);
    }
    const QStringList fields = item.text ? splitStoredValue(*item.text) : QStringList();
    if (fields.size() != 2) {
        throw AuthError(AuthError::Kind::invalidStoredPassword);
    }
    const QByteArray computed = hashPassword(candidate, fields[0]).toLatin1();
    co_return constantTimeEquals(computed, fields[1].toUtf8());
}

QCoro::Task<> AuthenticationService::storeNewPassword(QString password)
{
    QByteArray saltBytes;
    // A short fill counts as a failure too. Nothing has been written yet, so the previous password
    // remains.
    if (!m_deps.random(saltBytes, saltByteCount) || saltBytes.size() != saltByteCount) {
        throw AuthError(AuthError::Kind::keychainError, randomFailureStatus);
    }
    // The Base64 alphabet has no ":", so the first colon of the value always ends the salt. The
    // whole value is 44 + 1 + 64 = 109 characters.
    const QString salt = QString::fromLatin1(saltBytes.toBase64());
    const QString value = salt + QLatin1Char(':') + hashPassword(password, salt);
    const SecretStore::WriteResult written = co_await m_deps.secrets->write(
        QString::fromLatin1(keychainService), QString::fromLatin1(keychainAccount), value.toUtf8());
    if (!written.ok()) {
        throw AuthError(AuthError::Kind::keychainError, written.code);
    }
}

void AuthenticationService::setState(AuthState state)
{
    if (m_state == state) {
        return;
    }
    m_state = state;
    Q_EMIT authStateChanged(state);
}

void AuthenticationService::setStateLater(AuthState state, bool startTimer)
{
    // The change waits for the event loop, so the caller's task can finish first. With this as
    // context object, the call is dropped if the service is destroyed before it runs.
    QTimer::singleShot(0, this, [this, state, startTimer]() {
        setState(state);
        if (startTimer) {
            startInactivityTimer();
        }
    });
}

void AuthenticationService::setAuthError(std::optional<QString> error)
{
    // Two equal texts count as no change, so a second wrong password in a row emits no signal.
    if (m_authError == error) {
        return;
    }
    m_authError = std::move(error);
    Q_EMIT authErrorChanged();
}
