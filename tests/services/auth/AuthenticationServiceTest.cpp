/*
 * Tests the service that guards the application with a password, covering setup, unlocking,
 * locking, password change, recovery and its error texts. The service runs on fakes for the secret
 * store, owner check, biometrics, timer, clock and random source, and the tests script these or
 * inspect them afterwards. Password operations finish before the state changes: the new state is
 * applied on the next event-loop turn, so most tests await the call and then run turnEventLoop().
 * Biometric unlocking and a password reset are exceptions and take effect at once.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSignalSpy>

#include "platform/Settings.h"
#include "platform/auth/BiometricAuthenticator.h"
#include "services/auth/AuthenticationService.h"
#include "support/FakeOwnerAuthenticator.h"
#include "support/MemorySecretStore.h"
#include "support/TestSupport.h"

namespace {

using Kind = AuthError::Kind;

// The same pair of names that the service uses for its item, so a test can read the stored value
// or replace it directly in the store.
const QString service = QString::fromLatin1(AuthenticationService::keychainService);
const QString account = QString::fromLatin1(AuthenticationService::keychainAccount);

// A timer that does not run on its own: it records how it was started, and the test decides when
// it expires. stop() clears only the flag and keeps the callback, which lets a test fire it after
// the service is gone.
class FakeLockTimer : public LockTimer
{
public:
    void start(double seconds, std::function<void()> onTimeout) override
    {
        ++starts;
        lastSeconds = seconds;
        active = true;
        callback = std::move(onTimeout);
    }
    void stop() override { active = false; }
    bool isActive() const override { return active; }

    void fire()
    {
        ASSERT_TRUE(active);
        // Cleared before the callback, as for a one-shot timer that has expired. If the callback
        // starts the timer again, the flag then stays true.
        active = false;
        callback();
    }

    bool active = false;
    int starts = 0;
    double lastSeconds = 0;
    std::function<void()> callback;
};

// evaluate() answers whatever `available` says, so a refusal for missing biometrics has to come
// from the service and not from this fake.
class FakeBiometrics : public BiometricAuthenticator
{
public:
    bool isAvailable() override { return available; }
    QString biometryType() override { return available ? QStringLiteral("touchID") : QString(); }
    QCoro::Task<bool> evaluate(QString) override { co_return recognised; }

    bool available = false;
    bool recognised = true;
};

// Runs queued calls (the state changes posted for the next event-loop turn).
void turnEventLoop()
{
    // The state changes are queued calls and run only when events are delivered. The repeated
    // processing gives a chance to work that an earlier pass has queued.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Returns the kind of the AuthError thrown by the call. Another type of exception passes through
// and fails the test.
Kind kindOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const AuthError& error) {
        return error.kind();
    }
    // The value returned below is only a filler. The failure recorded here keeps a test that
    // expects keychainError from passing when nothing was thrown.
    ADD_FAILURE() << "no AuthError thrown";
    return Kind::keychainError;
}

// Builds the service on fakes that the test also holds, so both sides see the same store, timer
// and settings. The member initialisers run before the constructor body, which is why the fakes
// already exist when they are handed over.
class AuthenticationServiceTest : public ::testing::Test
{
protected:
    AuthenticationServiceTest()
    {
        AuthenticationService::Dependencies deps;
        deps.secrets = store;
        deps.owner = owner;
        deps.biometrics = biometrics;
        deps.settings = &settings;
        // The clock is read at each call, so a test moves time forward simply by changing `now`.
        deps.now = [this]() { return now; };
        deps.random = [this](QByteArray& bytes, int count) {
            if (randomFails) {
                return false;
            }
            bytes = QByteArray(count, '\0');
            for (int i = 0; i < count; ++i) {
                // Predictable bytes that differ from call to call: with seed 1 they start 31, 38,
                // 45. The seed grows after each success, so two setups in one test get different
                // salts.
                bytes[i] = char((randomSeed * 31 + i * 7) & 0xff);
            }
            ++randomSeed;
            return true;
        };
        deps.timer = timer;
        auth = std::make_unique<AuthenticationService>(deps);
    }

    // No value means that there is no item, while an empty byte array means that an item exists
    // with nothing in it. The service treats these two cases differently.
    std::optional<QByteArray> stored() const { return store->item(service, account); }

    void setupAndSettle(const QString& password)
    {
        // Awaiting the setup stores the password, but the application opens only with the
        // event-loop turn that follows.
        TestSupport::await(auth->setupPassword(password));
        turnEventLoop();
    }

    void unlockAndSettle(const QString& password)
    {
        TestSupport::await(auth->unlockWithPassword(password));
        turnEventLoop();
    }

    // A password item stored earlier, and the application locked on it.
    void startLockedWith(const QString& password)
    {
        setupAndSettle(password);
        auth->lock();
        turnEventLoop();
        // A failed ASSERT in a helper leaves only the helper, so the calling test would still go
        // on after the failure is recorded.
        ASSERT_EQ(auth->authState(), AuthState::locked);
    }

    std::shared_ptr<MemorySecretStore> store = std::make_shared<MemorySecretStore>();
    std::shared_ptr<FakeOwnerAuthenticator> owner = std::make_shared<FakeOwnerAuthenticator>();
    std::shared_ptr<FakeBiometrics> biometrics = std::make_shared<FakeBiometrics>();
    std::shared_ptr<FakeLockTimer> timer = std::make_shared<FakeLockTimer>();
    Settings settings;
    QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC);
    bool randomFails = false;
    int randomSeed = 1;
    // Declared last and therefore destroyed first, so the settings pointer and the two callbacks
    // that capture the fixture stay valid for the whole life of the service.
    std::unique_ptr<AuthenticationService> auth;
};

// ---- initialisation ----------------------------------------------------------

struct InitCase
{
    const char* name;
    std::function<void(MemorySecretStore&)> prepare;
    std::optional<AuthState> expected; // nullopt: the read failure is thrown
};

class InitializeTest : public AuthenticationServiceTest, public ::testing::WithParamInterface<InitCase>
{
};

TEST_P(InitializeTest, StateFollowsWhatTheStoreAnswers)
{
    // The service starts locked, before anything has been read, and only an answer from the store
    // may move it from there.
    ASSERT_EQ(auth->authState(), AuthState::locked);
    GetParam().prepare(*store);
    if (GetParam().expected) {
        TestSupport::await(auth->initialize());
        EXPECT_EQ(auth->authState(), *GetParam().expected);
    } else {
        EXPECT_THROW(TestSupport::await(auth->initialize()), SecretStoreUnavailableError);
        EXPECT_EQ(auth->authState(), AuthState::locked);
    }
}

// Only a missing item leads to needsSetup. An item that is not UTF-8, is empty or has the wrong
// shape still counts as a password that was set, so the application stays locked. A refused read
// is thrown as an error whether or not an item exists, because the service cannot tell which is
// true.
INSTANTIATE_TEST_SUITE_P(Store,
    InitializeTest,
    ::testing::Values(InitCase { "Empty", [](MemorySecretStore&) {}, AuthState::needsSetup },
        InitCase {
            "ItemPresent", [](MemorySecretStore& s) { s.setItem(service, account, "abc:def"); }, AuthState::locked },
        InitCase { "NotUtf8",
            [](MemorySecretStore& s) { s.setItem(service, account, QByteArray("\xff\xfe:\xc3", 4)); },
            AuthState::locked },
        InitCase {
            "EmptyItem", [](MemorySecretStore& s) { s.setItem(service, account, QByteArray()); }, AuthState::locked },
        InitCase { "ReadRefused", [](MemorySecretStore& s) { s.failNextRead(4); }, std::nullopt },
        InitCase { "ReadRefusedWithItem",
            [](MemorySecretStore& s) {
                s.setItem(service, account, "abc:def");
                s.failNextRead(5);
            },
            std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AuthenticationServiceTest, FailedReadKeepsAnOpenApplicationAsItWasAndCarriesTheCode)
{
    setupAndSettle(QStringLiteral("secret1"));
    ASSERT_EQ(auth->authState(), AuthState::unlocked);
    // The application is open when the read fails. The error must carry the store's code 5 and
    // leave the state alone, since the failure says nothing about the password.
    store->failNextRead(5, QStringLiteral("No keyring daemon"));
    try {
        TestSupport::await(auth->initialize());
        FAIL() << "no error";
    } catch (const SecretStoreUnavailableError& error) {
        EXPECT_EQ(error.status(), 5);
        // Out of reach: the message says what brings the keyring.
        EXPECT_EQ(error.message(),
            QStringLiteral(
                "Le trousseau de clés du système est inaccessible (code 5) : le mot de passe de Quillbrook ne "
                "peut pas être lu. Ouvrez Quillbrook dans une session de bureau dont le trousseau de clés "
                "(GNOME Keyring ou KWallet) est démarré, puis réessayez."));
    }
    // Code 4 gets the short text without the advice about the desktop session, so the advice
    // depends on the code and is not part of each message.
    EXPECT_EQ(SecretStoreUnavailableError(4, QString()).message(),
        QStringLiteral(
            "Le trousseau de clés du système est inaccessible (code 4) : le mot de passe de Quillbrook ne peut "
            "pas être lu."));
    EXPECT_EQ(auth->authState(), AuthState::unlocked);
    // A retry that reads the item locks, as every initialisation does.
    TestSupport::await(auth->initialize());
    EXPECT_EQ(auth->authState(), AuthState::locked);
}

// A locked keyring is never an empty one: the lock stays shut, and the retry asks
// the store to unlock before it reads again (the first read never does).
TEST_F(AuthenticationServiceTest, LockedStoreKeepsTheLockShutAndTheRetryAsksToUnlock)
{
    // Both cases must look the same while the store is locked. Only the read that succeeds may
    // tell a stored password from an empty store, and so choose between locked and needsSetup.
    for (const bool stored : { true, false }) {
        SCOPED_TRACE(stored ? "password stored" : "nothing stored");
        auto locked = std::make_shared<MemorySecretStore>();
        if (stored) {
            locked->setItem(service, account, "abc:def");
        }
        locked->setLocked(true);
        // A separate service on its own locked store. The owner check, biometrics, clock and
        // random source are left unset because initialisation is the only operation used here.
        AuthenticationService::Dependencies deps;
        deps.secrets = locked;
        deps.settings = &settings;
        deps.timer = std::make_shared<FakeLockTimer>();
        AuthenticationService lock(deps);
        QSignalSpy changes(&lock, &AuthenticationService::authStateChanged);

        EXPECT_THROW(TestSupport::await(lock.initialize()), SecretStoreUnavailableError);
        // The first failure must not bring up an unlock request. The count goes from 0 to 1 on the
        // second attempt and to 2 on the third, when the request is granted.
        EXPECT_EQ(locked->unlockCount(), 0);
        // The unlock dialogue dismissed: still shut.
        EXPECT_THROW(TestSupport::await(lock.initialize()), SecretStoreUnavailableError);
        EXPECT_EQ(locked->unlockCount(), 1);
        EXPECT_EQ(lock.authState(), AuthState::locked);
        EXPECT_EQ(changes.count(), 0);

        // Answered: the read tells the truth.
        locked->setLocked(true, true);
        TestSupport::await(lock.initialize());
        EXPECT_EQ(locked->unlockCount(), 2);
        EXPECT_EQ(lock.authState(), stored ? AuthState::locked : AuthState::needsSetup);
        TestSupport::await(lock.initialize());
        EXPECT_EQ(locked->unlockCount(), 2) << "a successful read asks nothing more";
    }
}

TEST_F(AuthenticationServiceTest, InitializeReadsTheAutoLockSetting)
{
    TestSupport::await(auth->initialize());
    // Without a stored preference the timeout is 900 seconds. The preference is read again at each
    // initialisation, so the 60 stored afterwards takes effect with the second call.
    EXPECT_EQ(auth->inactivityTimeout(), 900);
    settings.setInt(QStringLiteral("preferences.security.autoLockTimeout"), 60);
    TestSupport::await(auth->initialize());
    EXPECT_EQ(auth->inactivityTimeout(), 60);
}

// ---- the password rule -------------------------------------------------------

struct LengthCase
{
    const char* name;
    QString password;
    bool accepted;
};

// Each case gets a new fixture, so the store is empty at the start and a refused password must
// leave it that way.
class PasswordLengthTest : public AuthenticationServiceTest, public ::testing::WithParamInterface<LengthCase>
{
};

TEST_P(PasswordLengthTest, CountsPerceivedCharacters)
{
    const LengthCase& c = GetParam();
    if (c.accepted) {
        setupAndSettle(c.password);
        EXPECT_EQ(auth->authState(), AuthState::unlocked);
        EXPECT_TRUE(stored().has_value());
    } else {
        // The length is checked before anything is written: the call throws and no item appears.
        EXPECT_EQ(kindOf([&] { TestSupport::await(auth->setupPassword(c.password)); }), Kind::passwordTooShort);
        EXPECT_FALSE(stored().has_value());
    }
}

// The minimum is six characters. Leading and trailing spaces are kept, so two spaces, "ab" and two
// more spaces make exactly 6 and pass.
INSTANTIATE_TEST_SUITE_P(Rule,
    PasswordLengthTest,
    ::testing::Values(LengthCase { "FiveLetters", QStringLiteral("abcde"), false },
        LengthCase { "SixLetters", QStringLiteral("abcdef"), true },
        LengthCase { "SixAccented", QStringLiteral("éèàùôî"), true },
        // Five letters with combining accents: ten code units, five characters.
        LengthCase { "FiveCombined", QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301"), false },
        LengthCase { "SpacesCount", QStringLiteral("  ab  "), true }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the stored value --------------------------------------------------------

TEST_F(AuthenticationServiceTest, StoredValueHasSaltColonLowerHexHash)
{
    setupAndSettle(QStringLiteral("motdepasse"));
    const QString value = QString::fromUtf8(*stored());
    // 44 characters of salt, one colon and 64 hexadecimal digits make 109. The salt is the Base64
    // text of 32 bytes, which always ends with a single "=".
    EXPECT_EQ(value.size(), 109);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9+/]{43}=:[0-9a-f]{64}$")).match(value).hasMatch())
        << value.toStdString();
    const QString salt = value.left(44);
    // Position 44 holds the colon, so the hash starts at 45. Recomputing it from the salt text and
    // the password must give the same digits.
    EXPECT_EQ(value.mid(45), AuthenticationService::hashPassword(QStringLiteral("motdepasse"), salt));
}

TEST_F(AuthenticationServiceTest, KnownHashOfSaltTextAndPassword)
{
    // SHA-256 of the UTF-8 text "c2FsdA==abc": the salt text comes first, as typed.
    EXPECT_EQ(AuthenticationService::hashPassword(QStringLiteral("abc"), QStringLiteral("c2FsdA==")),
        QStringLiteral("6dfb7fad6f59c66c57b329473710af3f01b121d6a287fae49767d6f874d4296e"));
}

TEST_F(AuthenticationServiceTest, TwoSetupsStoreDifferentValuesThatBothVerify)
{
    const QString password = QStringLiteral("même-mot");
    setupAndSettle(password);
    const QByteArray first = *stored();
    // A second setup is accepted while a password exists and replaces the item. The new salt makes
    // the value differ although the password is the same.
    setupAndSettle(password);
    const QByteArray second = *stored();
    EXPECT_NE(first, second);
    for (const QByteArray& value : { first, second }) {
        // Puts each value back in turn. Both must open, so checking a password uses the salt found
        // in the item and nothing remembered from the last setup.
        store->setItem(service, account, value);
        auth->lock();
        turnEventLoop();
        unlockAndSettle(password);
        EXPECT_EQ(auth->authState(), AuthState::unlocked);
    }
}

// `alter` receives the valid item and returns the damaged one; `expected` is the error that
// unlocking must then report.
struct StoredCase
{
    const char* name;
    std::function<QByteArray(const QByteArray& good)> alter;
    Kind expected;
};

class StoredValueTest : public AuthenticationServiceTest, public ::testing::WithParamInterface<StoredCase>
{
};

TEST_P(StoredValueTest, DamagedValuesNeverUnlock)
{
    startLockedWith(QStringLiteral("secret1"));
    // The item is replaced after the lock, so unlocking has to read the store again instead of
    // relying on a value kept in memory.
    store->setItem(service, account, GetParam().alter(*stored()));
    EXPECT_EQ(
        kindOf([&] { TestSupport::await(auth->unlockWithPassword(QStringLiteral("secret1"))); }), GetParam().expected);
    // Run before the state is checked, so that an unlock queued by mistake would show.
    turnEventLoop();
    EXPECT_EQ(auth->authState(), AuthState::locked);
}

// The cut at 44 and 45 follows the layout of the item: salt, colon, hash. An upper-case hash still
// has a valid shape and simply does not match, which gives wrongPassword. A missing part, a
// missing colon or invalid UTF-8 makes the item unreadable and gives invalidStoredPassword.
INSTANTIATE_TEST_SUITE_P(Damage,
    StoredValueTest,
    ::testing::Values(StoredCase { "UpperCaseHash",
                          [](const QByteArray& v) { return v.left(45) + v.mid(45).toUpper(); },
                          Kind::wrongPassword },
        StoredCase { "LeadingColon", [](const QByteArray& v) { return ":" + v.mid(45); }, Kind::invalidStoredPassword },
        StoredCase { "TrailingColon", [](const QByteArray& v) { return v.left(45); }, Kind::invalidStoredPassword },
        StoredCase {
            "NoColon", [](const QByteArray& v) { return v.left(44) + v.mid(45); }, Kind::invalidStoredPassword },
        StoredCase { "Empty", [](const QByteArray&) { return QByteArray(); }, Kind::invalidStoredPassword },
        StoredCase { "NotUtf8",
            [](const QByteArray& v) { return v.left(44) + "\xff:" + v.mid(45); },
            Kind::invalidStoredPassword }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- unlocking and locking ---------------------------------------------------

TEST_F(AuthenticationServiceTest, WrongPasswordSetsTheMessageAndTheRightOneClearsIt)
{
    startLockedWith(QStringLiteral("secret1"));
    EXPECT_EQ(
        kindOf([&] { TestSupport::await(auth->unlockWithPassword(QStringLiteral("secret2"))); }), Kind::wrongPassword);
    turnEventLoop();
    EXPECT_EQ(auth->authState(), AuthState::locked);
    EXPECT_EQ(auth->authError(), QStringLiteral("Mot de passe incorrect."));

    TestSupport::await(auth->unlockWithPassword(QStringLiteral("secret1")));
    // The error text disappears as soon as the call ends, one turn before the state changes.
    EXPECT_EQ(auth->authError(), std::nullopt);
    EXPECT_EQ(auth->authState(), AuthState::locked) << "the state changes on the next event-loop turn";
    turnEventLoop();
    EXPECT_EQ(auth->authState(), AuthState::unlocked);
    EXPECT_TRUE(auth->inactivityTimerRunning());
}

TEST_F(AuthenticationServiceTest, UnlockWithoutAnyItemSaysNoPassword)
{
    EXPECT_EQ(
        kindOf([&] { TestSupport::await(auth->unlockWithPassword(QStringLiteral("secret1"))); }), Kind::noPasswordSet);
    // The failure is thrown to the caller only. The shown message stays empty, unlike after a
    // wrong password.
    EXPECT_EQ(auth->authError(), std::nullopt);
}

TEST_F(AuthenticationServiceTest, SetupChangesStateOnlyOnTheNextTurn)
{
    TestSupport::await(auth->initialize());
    ASSERT_EQ(auth->authState(), AuthState::needsSetup);
    TestSupport::await(auth->setupPassword(QStringLiteral("secret1")));
    EXPECT_EQ(auth->authState(), AuthState::needsSetup);
    // The inactivity timer starts together with the change of state, not when the password is
    // saved.
    EXPECT_FALSE(auth->inactivityTimerRunning());
    turnEventLoop();
    EXPECT_EQ(auth->authState(), AuthState::unlocked);
    EXPECT_TRUE(auth->inactivityTimerRunning());
}

TEST_F(AuthenticationServiceTest, LockTwiceGivesOneLockedStateAndNoTimer)
{
    setupAndSettle(QStringLiteral("secret1"));
    QSignalSpy changes(auth.get(), &AuthenticationService::authStateChanged);
    auth->lock();
    EXPECT_EQ(auth->authState(), AuthState::unlocked);
    // Called again while the first lock is still waiting for its turn. Both requests must end in
    // one change, so observers receive a single signal.
    auth->lock();
    turnEventLoop();
    EXPECT_EQ(auth->authState(), AuthState::locked);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(auth->inactivityTimerRunning());
}

TEST_F(AuthenticationServiceTest, BiometricUnlockIsRefusedWhenUnavailableAndImmediateOtherwise)
{
    startLockedWith(QStringLiteral("secret1"));
    EXPECT_EQ(kindOf([&] { TestSupport::await(auth->unlockWithBiometrics()); }), Kind::biometricsUnavailable);

    biometrics->available = true;
    // Initialising again with an item in the store leaves the application locked, which the
    // following steps need.
    TestSupport::await(auth->initialize());
    EXPECT_TRUE(auth->biometricsAvailable());
    biometrics->recognised = false;
    // A face or finger that is not recognised raises no error; the application simply stays
    // locked.
    TestSupport::await(auth->unlockWithBiometrics());
    EXPECT_EQ(auth->authState(), AuthState::locked);
    biometrics->recognised = true;
    TestSupport::await(auth->unlockWithBiometrics());
    // No event-loop turn comes before this check, so a biometric unlock must change the state at
    // once.
    EXPECT_EQ(auth->authState(), AuthState::unlocked);
    EXPECT_TRUE(auth->inactivityTimerRunning());
}

// ---- auto-lock ---------------------------------------------------------------

TEST_F(AuthenticationServiceTest, NoAutoLockWithTimeoutZero)
{
    // Zero switches auto-lock off. It is set before the unlock, and the start count of 0 shows
    // that the timer is not even started briefly.
    auth->setInactivityTimeout(0);
    setupAndSettle(QStringLiteral("secret1"));
    EXPECT_FALSE(auth->inactivityTimerRunning());
    EXPECT_EQ(timer->starts, 0);
}

TEST_F(AuthenticationServiceTest, InactivityCountsFromTheLastUserInputAndLocksWhenItFires)
{
    auth->setInactivityTimeout(60);
    setupAndSettle(QStringLiteral("secret1"));
    ASSERT_TRUE(timer->active);
    EXPECT_EQ(timer->lastSeconds, 60);
    const int afterUnlock = timer->starts;

    auth->noteUserActivity();
    auth->noteUserActivity();
    // Each input starts the timer afresh, so the delay counts from the last input and not from the
    // unlock.
    EXPECT_EQ(timer->starts, afterUnlock + 2);

    timer->fire();
    // The expired timer only requests the lock, which is applied on the next turn like a manual
    // one.
    turnEventLoop();
    EXPECT_EQ(auth->authState(), AuthState::locked);
    EXPECT_FALSE(auth->inactivityTimerRunning());

    // While locked, input does not start anything.
    auth->noteUserActivity();
    EXPECT_FALSE(timer->active);
}

TEST_F(AuthenticationServiceTest, TimeoutChangeWhileLockedWaitsForTheNextUnlock)
{
    startLockedWith(QStringLiteral("secret1"));
    // Changing the timeout must not start the timer while locked. The new value is used when the
    // next unlock starts it.
    auth->setInactivityTimeout(120);
    EXPECT_FALSE(auth->inactivityTimerRunning());
    unlockAndSettle(QStringLiteral("secret1"));
    EXPECT_EQ(timer->lastSeconds, 120);
}

TEST_F(AuthenticationServiceTest, TimerOutlivingTheServiceDoesNothing)
{
    setupAndSettle(QStringLiteral("secret1"));
    ASSERT_TRUE(timer->active);
    auth.reset();
    // Set by hand so that fire() accepts the call after the service is destroyed. The test has no
    // value to compare: it passes if the kept callback runs without touching the destroyed object.
    timer->active = true;
    timer->fire();
    turnEventLoop();
}

// ---- change ------------------------------------------------------------------

TEST_F(AuthenticationServiceTest, ChangeChecksTheCurrentPasswordBeforeTheLength)
{
    setupAndSettle(QStringLiteral("secret1"));
    const QByteArray before = *stored();
    EXPECT_EQ(
        kindOf([&] { TestSupport::await(auth->changePassword(QStringLiteral("wrong!"), QStringLiteral("abc"))); }),
        Kind::wrongPassword);
    EXPECT_EQ(auth->authError(), std::nullopt);
    EXPECT_EQ(
        kindOf([&] { TestSupport::await(auth->changePassword(QStringLiteral("secret1"), QStringLiteral("abcde"))); }),
        Kind::passwordTooShort);
    EXPECT_EQ(*stored(), before);

    const int startsBefore = timer->starts;
    TestSupport::await(auth->changePassword(QStringLiteral("secret1"), QStringLiteral("nouveau1")));
    turnEventLoop();
    EXPECT_EQ(auth->authState(), AuthState::unlocked);
    // A change made while the application is open does not restart the inactivity timer.
    EXPECT_EQ(timer->starts, startsBefore);
    auth->lock();
    turnEventLoop();
    EXPECT_EQ(
        kindOf([&] { TestSupport::await(auth->unlockWithPassword(QStringLiteral("secret1"))); }), Kind::wrongPassword);
    unlockAndSettle(QStringLiteral("nouveau1"));
    EXPECT_EQ(auth->authState(), AuthState::unlocked);
}

// ---- recovery ----------------------------------------------------------------

struct WindowCase
{
    const char* name;
    int elapsedSeconds;
    bool allowed;
};

class RecoveryWindowTest : public AuthenticationServiceTest, public ::testing::WithParamInterface<WindowCase>
{
};

// Identity confirmation opens a window for one reset. A successful reset uses the confirmation up,
// and an attempt that comes too late removes it, so both need a new check afterwards.
TEST_P(RecoveryWindowTest, ResetIsAllowedOnlyWithinTheWindow)
{
    startLockedWith(QStringLiteral("oublié1"));
    TestSupport::await(auth->confirmIdentityWithSystem());
    ASSERT_EQ(auth->systemCheckAt(), now);
    now = now.addSecs(GetParam().elapsedSeconds);
    if (GetParam().allowed) {
        TestSupport::await(auth->resetPassword(QStringLiteral("nouveau1")));
        // Checked without turning the event loop: a reset opens the application directly, unlike
        // setup and unlocking by password.
        EXPECT_EQ(auth->authState(), AuthState::unlocked) << "a reset unlocks at once";
        EXPECT_EQ(auth->systemCheckAt(), std::nullopt);
        EXPECT_TRUE(auth->inactivityTimerRunning());
        // One confirmation allows one reset.
        EXPECT_EQ(kindOf([&] { TestSupport::await(auth->resetPassword(QStringLiteral("encore1"))); }),
            Kind::systemCheckRequired);
    } else {
        // The first attempt finds an expired confirmation and clears it; the second finds none.
        // Both must give the same error.
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(kindOf([&] { TestSupport::await(auth->resetPassword(QStringLiteral("nouveau1"))); }),
                Kind::systemCheckRequired);
            EXPECT_EQ(auth->systemCheckAt(), std::nullopt);
        }
        EXPECT_EQ(auth->authState(), AuthState::locked);
    }
}

// The window is 300 seconds with the end excluded: 299 is accepted and 300 refused. If the clock
// goes back an hour, the elapsed time is -3600, which is below the limit, so the reset is allowed.
INSTANTIATE_TEST_SUITE_P(Window,
    RecoveryWindowTest,
    ::testing::Values(WindowCase { "Immediately", 0, true },
        WindowCase { "At299s", 299, true },
        WindowCase { "At300s", 300, false },
        WindowCase { "ClockWentBack", -3600, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AuthenticationServiceTest, ResetWithoutCheckIsRefused)
{
    startLockedWith(QStringLiteral("oublié1"));
    EXPECT_EQ(kindOf([&] { TestSupport::await(auth->resetPassword(QStringLiteral("nouveau1"))); }),
        Kind::systemCheckRequired);
}

TEST_F(AuthenticationServiceTest, ShortPasswordInTheWindowKeepsTheConfirmation)
{
    startLockedWith(QStringLiteral("oublié1"));
    TestSupport::await(auth->confirmIdentityWithSystem());
    EXPECT_EQ(
        kindOf([&] { TestSupport::await(auth->resetPassword(QStringLiteral("abcde"))); }), Kind::passwordTooShort);
    // A password that is too short does not use up the confirmation, so the user can try a longer
    // one without a new identity check.
    EXPECT_TRUE(auth->systemCheckAt().has_value());
}

TEST_F(AuthenticationServiceTest, ResetReplacesADamagedItem)
{
    // The item has no colon, so no password could match it. A reset does not need to read the old
    // value and can replace it, which makes recovery the way out of a damaged item.
    store->setItem(service, account, "damaged");
    TestSupport::await(auth->initialize());
    TestSupport::await(auth->confirmIdentityWithSystem());
    TestSupport::await(auth->resetPassword(QStringLiteral("nouveau1")));
    auth->lock();
    turnEventLoop();
    unlockAndSettle(QStringLiteral("nouveau1"));
    EXPECT_EQ(auth->authState(), AuthState::unlocked);
}

// `script` prepares the next answer or exception of the owner check; `expected` is the error the
// service must turn it into.
struct CheckCase
{
    const char* name;
    std::function<void(FakeOwnerAuthenticator&)> script;
    Kind expected;
};

class OwnerCheckTest : public AuthenticationServiceTest, public ::testing::WithParamInterface<CheckCase>
{
};

TEST_P(OwnerCheckTest, AFailedCheckWithdrawsAnEarlierConfirmation)
{
    // The first check succeeds, so there is a confirmation to lose. Any later failure, even a
    // cancelled dialogue, must withdraw it.
    TestSupport::await(auth->confirmIdentityWithSystem());
    ASSERT_TRUE(auth->systemCheckAt().has_value());
    GetParam().script(*owner);
    EXPECT_EQ(kindOf([&] { TestSupport::await(auth->confirmIdentityWithSystem()); }), GetParam().expected);
    EXPECT_EQ(auth->systemCheckAt(), std::nullopt);
    EXPECT_EQ(
        owner->lastReason, QStringLiteral("Confirmez votre identité pour choisir un nouveau mot de passe Quillbrook."));
}

// Each answer has its own error kind. An AuthError thrown by the check keeps its kind, while any
// other exception is reported as systemCheckFailed.
INSTANTIATE_TEST_SUITE_P(Outcomes,
    OwnerCheckTest,
    ::testing::Values(CheckCase { "Cancelled",
                          [](FakeOwnerAuthenticator& o) { o.answerNext(OwnerCheck::cancelled); },
                          Kind::systemCheckCancelled },
        CheckCase { "NoSystemPassword",
            [](FakeOwnerAuthenticator& o) { o.answerNext(OwnerCheck::noSystemPassword); },
            Kind::noSystemPassword },
        CheckCase { "Unavailable",
            [](FakeOwnerAuthenticator& o) { o.answerNext(OwnerCheck::unavailable); },
            Kind::systemCheckUnavailable },
        CheckCase {
            "Failed", [](FakeOwnerAuthenticator& o) { o.answerNext(OwnerCheck::failed); }, Kind::systemCheckFailed },
        CheckCase { "AuthErrorPassedOn",
            [](FakeOwnerAuthenticator& o) { o.throwNext(AuthError(Kind::systemCheckCancelled)); },
            Kind::systemCheckCancelled },
        CheckCase { "OtherErrorFails",
            [](FakeOwnerAuthenticator& o) { o.throwNext(std::runtime_error("boom")); },
            Kind::systemCheckFailed }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- store and random failures -----------------------------------------------

enum class Operation { setup, change, reset };

// `expectedStatus` is also the code that the store is told to fail with. When the random source
// fails instead, the store is not involved and the service reports -1.
struct SaveFailureCase
{
    const char* name;
    Operation operation;
    bool randomFails; // else the store refuses the write
    int expectedStatus;
};

class SaveFailureTest : public AuthenticationServiceTest, public ::testing::WithParamInterface<SaveFailureCase>
{
};

TEST_P(SaveFailureTest, RefusedSaveKeepsTheOldItemAndTheState)
{
    const SaveFailureCase& c = GetParam();
    startLockedWith(QStringLiteral("ancien1"));
    const QByteArray before = *stored();
    // Needed by the reset cases, which would otherwise stop at the missing confirmation before
    // reaching the save. For the other operations it changes nothing that is checked.
    TestSupport::await(auth->confirmIdentityWithSystem());

    randomFails = c.randomFails;
    if (!c.randomFails) {
        store->failWrites(c.expectedStatus);
    }
    const int writesBefore = store->writeCount();
    try {
        switch (c.operation) {
        case Operation::setup:
            TestSupport::await(auth->setupPassword(QStringLiteral("nouveau1")));
            break;
        case Operation::change:
            TestSupport::await(auth->changePassword(QStringLiteral("ancien1"), QStringLiteral("nouveau1")));
            break;
        case Operation::reset:
            TestSupport::await(auth->resetPassword(QStringLiteral("nouveau1")));
            break;
        }
        FAIL() << "no error";
    } catch (const AuthError& error) {
        EXPECT_EQ(error.kind(), Kind::keychainError);
        EXPECT_EQ(error.status(), c.expectedStatus);
        EXPECT_EQ(error.message(), AuthError::describe(Kind::keychainError, c.expectedStatus));
    }
    // Any state change queued before the failure would be applied here, so the locked state
    // checked next is the final one.
    turnEventLoop();
    EXPECT_EQ(*stored(), before);
    EXPECT_EQ(auth->authState(), AuthState::locked);
    if (c.randomFails) {
        EXPECT_EQ(store->writeCount(), writesBefore) << "nothing is written without a salt";
    }
    // The confirmation is used up only by a reset that was saved, so a failed save can be tried
    // again without a new identity check.
    if (c.operation == Operation::reset) {
        EXPECT_TRUE(auth->systemCheckAt().has_value());
    }

    // The old password still opens.
    store->failWrites(std::nullopt);
    unlockAndSettle(QStringLiteral("ancien1"));
    EXPECT_EQ(auth->authState(), AuthState::unlocked);
}

// Each operation is tried with both causes. The store codes differ from case to case to show that
// the service passes on the code it received.
INSTANTIATE_TEST_SUITE_P(Failures,
    SaveFailureTest,
    ::testing::Values(SaveFailureCase { "SetupWriteRefused", Operation::setup, false, 5 },
        SaveFailureCase { "ChangeWriteRefused", Operation::change, false, 4 },
        SaveFailureCase { "ResetWriteRefused", Operation::reset, false, 7 },
        SaveFailureCase { "SetupNoRandom", Operation::setup, true, -1 },
        SaveFailureCase { "ChangeNoRandom", Operation::change, true, -1 },
        SaveFailureCase { "ResetNoRandom", Operation::reset, true, -1 }),
    [](const auto& info) { return std::string(info.param.name); });

// Unlocking turns a refused read into an AuthError of kind keychainError with the store's code,
// while initialize() reports the same refusal as SecretStoreUnavailableError. Callers of the two
// methods must catch different types.
TEST_F(AuthenticationServiceTest, ReadFailureWhileUnlockingIsASecurityError)
{
    startLockedWith(QStringLiteral("secret1"));
    store->failNextRead(4);
    try {
        TestSupport::await(auth->unlockWithPassword(QStringLiteral("secret1")));
        FAIL() << "no error";
    } catch (const AuthError& error) {
        EXPECT_EQ(error.kind(), Kind::keychainError);
        EXPECT_EQ(error.status(), 4);
    }
    // A failed read is not a wrong password, so no message about the password may be shown.
    EXPECT_EQ(auth->authError(), std::nullopt);
}

// ---- texts -------------------------------------------------------------------

TEST(AuthErrorTexts, AreTheFrenchTexts)
{
    // Codes 5 and 7 select the long text with advice about the keyring; the other codes listed,
    // including negative ones, give the short text with the number.
    const std::pair<AuthError, const char*> cases[] = {
        { AuthError(Kind::keychainError, -25300), "Erreur de sécurité (code -25300)." },
        { AuthError(Kind::keychainError, 4), "Erreur de sécurité (code 4)." },
        { AuthError(Kind::keychainError, -1), "Erreur de sécurité (code -1)." },
        { AuthError(Kind::keychainError, 5),
            "Le trousseau de clés du système est injoignable (code 5) : le mot de passe de Quillbrook ne peut pas y "
            "être gardé. Ouvrez Quillbrook dans une session de bureau dont le trousseau de clés (GNOME Keyring ou "
            "KWallet) est démarré, puis réessayez." },
        { AuthError(Kind::keychainError, 7),
            "Le trousseau de clés du système est injoignable (code 7) : le mot de passe de Quillbrook ne peut pas y "
            "être gardé. Ouvrez Quillbrook dans une session de bureau dont le trousseau de clés (GNOME Keyring ou "
            "KWallet) est démarré, puis réessayez." },
        { AuthError(Kind::passwordTooShort), "Le mot de passe doit contenir au moins 6 caractères." },
        { AuthError(Kind::noPasswordSet), "Aucun mot de passe configuré." },
        { AuthError(Kind::wrongPassword), "Mot de passe incorrect." },
        { AuthError(Kind::invalidStoredPassword), "Données d'authentification corrompues." },
        { AuthError(Kind::biometricsUnavailable),
            "Les données biométriques ne sont pas disponibles sur cet appareil." },
        { AuthError(Kind::noSystemPassword),
            "Aucun mot de passe Linux n'est défini : la récupération est impossible sur cet ordinateur." },
        { AuthError(Kind::systemCheckUnavailable), "L'identité ne peut pas être vérifiée sur cet ordinateur." },
        { AuthError(Kind::systemCheckCancelled), "Vérification annulée." },
        { AuthError(Kind::systemCheckFailed), "L'identité n'a pas pu être vérifiée." },
        { AuthError(Kind::systemCheckRequired), "Confirmez d'abord votre identité." },
    };
    for (const auto& [error, text] : cases) {
        // The expected texts are plain char literals with accents, so they are decoded as UTF-8
        // before the comparison.
        EXPECT_EQ(error.message(), QString::fromUtf8(text));
    }
}

} // namespace
