/*
 * Checks how SyncService chooses between synchronised and offline work, and how upgradePreferences
 * brings stored preferences up to date. The choice rests on a switch and an address in the
 * settings and on a device key in the secret store, which has to be read by loadDeviceKey or
 * upgradePreferences before it counts. The upgrade also reads and writes sync_state in the
 * database. No round is run here: each test prepares these stores, calls the service and looks at
 * what the stores then hold.
 */
#include <memory>

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "support/MemorySecretStore.h"
#include "services/sync/SyncService.h"
#include "support/SchoolFixture.h"
#include "support/TestSupport.h"

namespace {

// The spaces at both ends are deliberate: they must not count against the address when the mode is
// chosen, and the upgrade is expected to record the address with them, unchanged.
const QString address = QStringLiteral(" https://ecole.example/api/sync.php ");

// Services built by service() share the fixture's settings, database queue and secret store, so a
// test can change any of these after the service exists.
class SyncServiceTest : public SchoolFixture
{
protected:
    // Replaces an earlier value of the same key, so a test may set a key twice.
    void state(const QString& key, const QVariant& value)
    {
        exec(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES (?, ?)"), { key, value });
    }
    // An invalid QVariant stands for a key without a row and becomes nullopt, which keeps it apart
    // from an empty text.
    std::optional<QString> stateValue(const QString& key)
    {
        const QVariant v = value(QStringLiteral("SELECT value FROM sync_state WHERE key = ?"), { key });
        return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
    }
    void storeKey(const QByteArray& key)
    {
        // Uses the service and account names that SyncService itself gives, so the key lands where
        // the service looks for it.
        m_secrets->setItem(SyncService::keyService(), SyncService::keyAccount(), key);
    }
    std::optional<QByteArray> storedKey() const
    {
        return m_secrets->item(SyncService::keyService(), SyncService::keyAccount());
    }
    std::unique_ptr<SyncService> service()
    {
        return std::make_unique<SyncService>(m_settings, fixedQueue(*m_queue), m_secrets);
    }

    std::shared_ptr<MemorySecretStore> m_secrets = std::make_shared<MemorySecretStore>();
};

// A value counts as present when something is left after trimming: " \n k \r\n" still holds a key,
// while three spaces hold none. The switch must be on as well.
TEST_F(SyncServiceTest, ResolveTrimsOnlyForTheTest)
{
    const struct
    {
        bool enabled;
        QString url;
        QString key;
        SyncMode expected;
    } cases[] = {
        { true, address, "k", SyncMode::Synchronised },
        { true, "https://x", " \n k \r\n", SyncMode::Synchronised },
        { true, "https://x", "   ", SyncMode::Offline },
        { true, " \n", "k", SyncMode::Offline },
        { false, "https://x", "k", SyncMode::Offline },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SyncService::resolveMode(c.enabled, c.url, c.key), c.expected) << c.url.toStdString();
    }
}

// An empty optional means that the value was never stored, which for the switch has the same
// effect as off. The last case shows that loadDeviceKey does not fall back on a key kept in the
// settings.
TEST_F(SyncServiceTest, ModeNeedsTheSwitchTheAddressAndAStoredKey)
{
    const struct
    {
        const char* name;
        std::optional<bool> enabled;
        std::optional<QString> url;
        std::optional<QByteArray> storeKey;
        std::optional<QString> legacyKey;
        SyncMode expected;
    } cases[] = {
        { "all set", true, address, "k", std::nullopt, SyncMode::Synchronised },
        { "switch never stored", std::nullopt, address, "k", std::nullopt, SyncMode::Offline },
        { "switch off", false, address, "k", std::nullopt, SyncMode::Offline },
        { "blank address", true, QStringLiteral("  "), "k", std::nullopt, SyncMode::Offline },
        { "blank key", true, address, " \n", std::nullopt, SyncMode::Offline },
        { "key only in the settings", true, address, std::nullopt, QStringLiteral("k"), SyncMode::Offline },
    };
    for (const auto& c : cases) {
        // Settings and secrets are new for each case, since a value left by the case before would
        // hide one that this case leaves out.
        Settings settings;
        auto secrets = std::make_shared<MemorySecretStore>();
        if (c.enabled) {
            settings.setBool(QStringLiteral("sync.enabled"), *c.enabled);
        }
        if (c.url) {
            settings.setString(QStringLiteral("sync.serverURL"), *c.url);
        }
        if (c.storeKey) {
            secrets->setItem(SyncService::keyService(), SyncService::keyAccount(), *c.storeKey);
        }
        if (c.legacyKey) {
            settings.setString(QStringLiteral("sync.apiKey"), *c.legacyKey);
        }
        SyncService sync(settings, fixedQueue(*m_queue), secrets);
        TestSupport::await(sync.loadDeviceKey());
        EXPECT_EQ(sync.mode(), c.expected) << c.name;
    }
}

// The same service answers differently as its settings change, without being told. The key is the
// exception: it counts only after loadDeviceKey has read the store.
TEST_F(SyncServiceTest, ModeFollowsTheSettingsAtEveryCall)
{
    storeKey("k");
    m_settings.setBool(QStringLiteral("sync.enabled"), true);
    m_settings.setString(QStringLiteral("sync.serverURL"), address);
    auto sync = service();
    EXPECT_EQ(sync->mode(), SyncMode::Offline); // the store was not read yet
    TestSupport::await(sync->loadDeviceKey());
    EXPECT_EQ(sync->mode(), SyncMode::Synchronised);
    m_settings.setBool(QStringLiteral("sync.enabled"), false);
    EXPECT_EQ(sync->mode(), SyncMode::Offline);
}

// The state before an upgrade and what must be found after it. In the optionals nullopt means not
// stored, which differs from a stored false.
struct UpgradeCase
{
    // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    std::optional<bool> enabledBefore;
    bool withKey;
    bool withCursor;
    bool joinedWriteFails;
    std::optional<bool> enabledAfter;
    std::optional<QString> joinedAfter;
};

class SyncServiceUpgradeTest : public SyncServiceTest, public ::testing::WithParamInterface<UpgradeCase>
{
};

// A switch that is already stored is left alone. Otherwise the upgrade turns it on if there is a
// key and off if there is none, and records the address as the joined server only when there is a
// key and a cursor shows an earlier pull.
TEST_P(SyncServiceUpgradeTest, StoresTheSwitchOnce)
{
    const UpgradeCase& c = GetParam();
    m_settings.setString(QStringLiteral("sync.serverURL"), address);
    if (c.enabledBefore) {
        m_settings.setBool(QStringLiteral("sync.enabled"), *c.enabledBefore);
    }
    if (c.withKey) {
        storeKey("k");
    }
    if (c.withCursor) {
        state(QStringLiteral("cursor"), QStringLiteral("42"));
    }
    if (c.joinedWriteFails) {
        // The trigger refuses this one key, so the other writes to sync_state still work and the
        // failure hits only the record of the joined server.
        exec(QStringLiteral("CREATE TRIGGER refuse_join BEFORE INSERT ON sync_state WHEN NEW.key = 'joined_server' "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    state(QStringLiteral("caller_teacher_id"), QStringLiteral("t1"));
    auto sync = service();
    // The spy is set up before the upgrade, so it counts the step from no caller to t1. That step
    // is expected in every case, even when the joined server cannot be written.
    QSignalSpy callerChanges(sync.get(), &SyncService::callerTeacherIdChanged);
    TestSupport::await(sync->upgradePreferences());
    EXPECT_EQ(m_settings.boolValue(QStringLiteral("sync.enabled")), c.enabledAfter);
    EXPECT_EQ(stateValue(QStringLiteral("joined_server")), c.joinedAfter);
    EXPECT_EQ(sync->callerTeacherId(), QStringLiteral("t1"));
    EXPECT_EQ(callerChanges.count(), 1);
}

// With a key and cursor 42, pulledBefore ends switched on and joined to the address; without the
// cursor, neverPulled is switched on but joined to nothing. In joinWriteFails the switch stays
// unset too, so it is never on without the join record that should go with it.
INSTANTIATE_TEST_SUITE_P(Cases,
    SyncServiceUpgradeTest,
    ::testing::Values(UpgradeCase { "pulledBefore", std::nullopt, true, true, false, true, address },
        UpgradeCase { "neverPulled", std::nullopt, true, false, false, true, std::nullopt },
        UpgradeCase { "noKey", std::nullopt, false, true, false, false, std::nullopt },
        UpgradeCase { "storedOff", false, true, true, false, false, std::nullopt },
        UpgradeCase { "storedOn", true, true, true, false, true, std::nullopt },
        UpgradeCase { "joinWriteFails", std::nullopt, true, true, true, std::nullopt, std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

// A pending caller is loaded as pending with no teacher, and the change is signalled once.
TEST_F(SyncServiceTest, UpgradeLoadsAPendingCaller)
{
    m_settings.setBool(QStringLiteral("sync.enabled"), true);
    state(QStringLiteral("caller_pending"), QStringLiteral("1"));
    auto sync = service();
    QSignalSpy pendingChanges(sync.get(), &SyncService::callerPendingChanged);
    TestSupport::await(sync->upgradePreferences());
    EXPECT_TRUE(sync->callerPending());
    EXPECT_EQ(sync->callerTeacherId(), std::nullopt);
    EXPECT_EQ(pendingChanges.count(), 1);
}

// The address and key would otherwise have the switch stored as on. As sync_state cannot be read,
// the switch must stay unset instead of being decided without knowing about earlier pulls.
TEST_F(SyncServiceTest, FailedReadChangesNothing)
{
    m_settings.setString(QStringLiteral("sync.serverURL"), address);
    storeKey("k");
    exec(QStringLiteral("DROP TABLE sync_state"));
    auto sync = service();
    TestSupport::await(sync->upgradePreferences());
    EXPECT_FALSE(m_settings.contains(QStringLiteral("sync.enabled")));
}

// The queue source throws as soon as it is asked for the database. The upgrade must absorb this
// and do nothing by halves: the old key stays in the settings and none appears in the secret
// store.
TEST_F(SyncServiceTest, WithoutAnOpenDatabaseNothingHappens)
{
    m_settings.setString(QStringLiteral("sync.apiKey"), QStringLiteral("legacy"));
    m_settings.setString(QStringLiteral("sync.serverURL"), address);
    QueueSource closed = []() -> DatabaseQueue& { throw DatabaseError(QStringLiteral("fermée")); };
    SyncService sync(m_settings, closed, m_secrets);
    TestSupport::await(sync.upgradePreferences());
    EXPECT_FALSE(m_settings.contains(QStringLiteral("sync.enabled")));
    EXPECT_EQ(m_settings.stringValue(QStringLiteral("sync.apiKey")), QStringLiteral("legacy"));
    EXPECT_EQ(storedKey(), std::nullopt);
}

// A key already in the store wins over the one in the settings, which is then removed. If the
// store refuses the write, the settings keep their copy, as it is the only one left.
TEST_F(SyncServiceTest, LegacyKeyMovesIntoTheSecretStore)
{
    const struct
    {
        const char* name;
        std::optional<QByteArray> inStore;
        bool writesFail;
        std::optional<QByteArray> storeAfter;
        bool settingRemains;
        bool hasDeviceKey;
    } cases[] = {
        { "moved", std::nullopt, false, "legacy", false, true },
        { "store already holds a key", "kept", false, "kept", false, true },
        { "store refuses the write", std::nullopt, true, std::nullopt, true, false },
    };
    for (const auto& c : cases) {
        Settings settings;
        auto secrets = std::make_shared<MemorySecretStore>();
        settings.setString(QStringLiteral("sync.apiKey"), QStringLiteral("legacy"));
        settings.setString(QStringLiteral("sync.serverURL"), address);
        if (c.inStore) {
            secrets->setItem(SyncService::keyService(), SyncService::keyAccount(), *c.inStore);
        }
        if (c.writesFail) {
            secrets->failWrites(-1);
        }
        SyncService sync(settings, fixedQueue(*m_queue), secrets);
        TestSupport::await(sync.upgradePreferences());
        EXPECT_EQ(secrets->item(SyncService::keyService(), SyncService::keyAccount()), c.storeAfter) << c.name;
        EXPECT_EQ(settings.contains(QStringLiteral("sync.apiKey")), c.settingRemains) << c.name;
        EXPECT_EQ(sync.link().hasDeviceKey(), c.hasDeviceKey) << c.name;
        // The key still decides the switch, but a key left in the settings is never used to synchronise.
        EXPECT_EQ(settings.boolValue(QStringLiteral("sync.enabled")), true) << c.name;
        // In the refused case the switch is on and the address is set, yet the mode is offline
        // because the service holds no device key.
        EXPECT_EQ(sync.mode() == SyncMode::Synchronised, c.hasDeviceKey) << c.name;
    }
}

} // namespace
