/*
 * Checks which teacher counts as the current one: the caller named in sync_state or the personal
 * teacher from the settings. The table-driven test combines both sources with the synchronisation
 * mode and the pending flag and asks through a SyncService, which has to load the caller fields
 * first. The remaining tests call the readers directly on the database, to pin down how stored
 * values are understood and that errors get through.
 */
#include <memory>

#include <gtest/gtest.h>

#include "support/MemorySecretStore.h"
#include "services/access/CurrentTeacher.h"
#include "services/sync/SyncService.h"
#include "support/SchoolFixture.h"
#include "support/TestSupport.h"

namespace {

class CurrentTeacherTest : public SchoolFixture
{
protected:
    // Replaces an earlier value of the key. An invalid QVariant is stored as NULL, which is not
    // the same as having no row.
    void state(const QString& key, const QVariant& value)
    {
        exec(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES (?, ?)"), { key, value });
    }
};

// For the caller and the personal teacher, nullopt means that nothing is stored at all; the
// personal teacher can also be stored as empty text.
struct IdCase
{
    const char* name;
    bool synchronised;
    bool pending;
    std::optional<QString> caller;
    std::optional<QString> personal;
    std::optional<QString> expected;
};

class CurrentTeacherIdTest : public CurrentTeacherTest, public ::testing::WithParamInterface<IdCase>
{
};

TEST_P(CurrentTeacherIdTest, CombinesTheCallerAndThePersonalTeacher)
{
    const IdCase& c = GetParam();
    auto secrets = std::make_shared<MemorySecretStore>();
    // The key and the server address are set in every case, so "sync.enabled" alone decides the
    // mode. The assertion on the mode further down checks that this holds before the result is
    // judged.
    secrets->setItem(SyncService::keyService(), SyncService::keyAccount(), "device-key");
    m_settings.setBool(QStringLiteral("sync.enabled"), c.synchronised);
    m_settings.setString(QStringLiteral("sync.serverURL"), QStringLiteral("https://ecole.example/api/sync.php"));
    if (c.personal) {
        m_settings.setString(QStringLiteral("app.personalTeacherId"), *c.personal);
    }
    if (c.pending) {
        state(QStringLiteral("caller_pending"), QStringLiteral("1"));
    }
    if (c.caller) {
        state(QStringLiteral("caller_teacher_id"), *c.caller);
    }
    SyncService sync(m_settings, fixedQueue(*m_queue), secrets);
    TestSupport::await(sync.upgradePreferences()); // loads the caller fields
    ASSERT_EQ(sync.mode() == SyncMode::Synchronised, c.synchronised);
    EXPECT_EQ(CurrentTeacher::id(sync, m_settings), c.expected);
}

// A pending caller gives no teacher even with "p" in the settings, because it is not yet known who
// the caller is. Without pending, "c" wins over "p", and "p" is used when no caller is stored.
// Offline, a caller left from earlier is passed over and "p" counts. An empty personal teacher is
// none.
INSTANTIATE_TEST_SUITE_P(Cases,
    CurrentTeacherIdTest,
    ::testing::Values(IdCase { "pendingIgnoresThePersonalTeacher", true, true, std::nullopt, "p", std::nullopt },
        IdCase { "noCallerFallsBackToThePersonalTeacher", true, false, std::nullopt, "p", "p" },
        IdCase { "callerWinsOverThePersonalTeacher", true, false, "c", "p", "c" },
        IdCase { "offlineIgnoresALeftoverCaller", false, false, "c", "p", "p" },
        IdCase { "emptyPersonalTeacherIsNone", true, false, std::nullopt, "", std::nullopt },
        IdCase { "nothingAtAll", false, false, std::nullopt, std::nullopt, std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

// Pending is exactly the text "1": "0", "true" and " 1" with a leading space are all not pending.
// An empty or NULL caller is no caller, the same as a missing row.
TEST_F(CurrentTeacherTest, ReadersFollowTheStoredRows)
{
    const struct
    {
        std::optional<QVariant> callerValue; // none: no row; an invalid QVariant: NULL
        std::optional<QVariant> pendingValue;
        std::optional<QString> callerId;
        bool pending;
    } cases[] = {
        { std::nullopt, std::nullopt, std::nullopt, false },
        { QStringLiteral(""), QStringLiteral("0"), std::nullopt, false },
        { QStringLiteral("t1"), QStringLiteral("1"), QStringLiteral("t1"), true },
        { QStringLiteral("t1"), QStringLiteral("true"), QStringLiteral("t1"), false },
        { QVariant(), QStringLiteral(" 1"), std::nullopt, false },
    };
    for (const auto& c : cases) {
        // Clears the rows of the previous case, so that "no row" really means none.
        exec(QStringLiteral("DELETE FROM sync_state WHERE key IN ('caller_teacher_id', 'caller_pending')"));
        if (c.callerValue) {
            state(QStringLiteral("caller_teacher_id"), *c.callerValue);
        }
        if (c.pendingValue) {
            state(QStringLiteral("caller_pending"), *c.pendingValue);
        }
        const auto read = m_queue->readBlocking([](Database& db) {
            return std::make_pair(CurrentTeacher::callerId(db), CurrentTeacher::callerPending(db));
        });
        EXPECT_EQ(read.first, c.callerId)
            << c.callerValue.value_or(QStringLiteral("<no row>")).toString().toStdString();
        EXPECT_EQ(read.second, c.pending)
            << c.pendingValue.value_or(QStringLiteral("<no row>")).toString().toStdString();
    }
}

// A missing table must surface as an error; answering "no caller" or "not pending" would make a
// broken file look like an ordinary state.
TEST_F(CurrentTeacherTest, ReadersPassDatabaseErrorsOn)
{
    exec(QStringLiteral("DROP TABLE sync_state"));
    EXPECT_THROW(m_queue->readBlocking([](Database& db) { return CurrentTeacher::callerId(db); }), DatabaseError);
    EXPECT_THROW(m_queue->readBlocking([](Database& db) { return CurrentTeacher::callerPending(db); }), DatabaseError);
}

} // namespace
