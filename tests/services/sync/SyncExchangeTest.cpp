/*
 * Tests how SyncExchange reads what the local database remembers between exchanges. The strict
 * number parser is tested alone, without a database. The fixture tests then write rows to
 * sync_state or sync_outbox and read them back through the queue's readBlocking, checking the
 * caller's rights and whether the computer holds data or unsent changes that need protecting.
 */
#include <limits>

#include <gtest/gtest.h>

#include "services/sync/SyncExchange.h"
#include "support/SchoolFixture.h"

namespace {

class SyncExchangeTest : public SchoolFixture
{
protected:
    // Stores `text` under `key`; none removes the row.
    void state(const QString& key, const std::optional<QString>& text)
    {
        // Deleting first lets one key be set again for each case without meeting its earlier row.
        exec(QStringLiteral("DELETE FROM sync_state WHERE key = ?"), { key });
        if (text) {
            exec(QStringLiteral("INSERT INTO sync_state (key, value) VALUES (?, ?)"), { key, *text });
        }
    }
};

TEST(SyncExchangeDecimalTest, AcceptsOnlySignedDigitsInRange)
{
    // The whole text must be the number: blanks or a newline at either end refuse it. The two long
    // values are the 64-bit maximum and one more, which is refused and not clamped.
    const struct
    {
        QString text;
        std::optional<qint64> expected;
    } cases[] = {
        { "42", 42 },
        { "+42", 42 },
        { "-1", -1 },
        { "9223372036854775807", std::numeric_limits<qint64>::max() },
        { "9223372036854775808", std::nullopt },
        { " 42", std::nullopt },
        { "42 ", std::nullopt },
        { "42\n", std::nullopt },
        { "\n42", std::nullopt },
        { "4.2", std::nullopt },
        { "+", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SyncExchange::decimal(c.text), c.expected) << c.text.toStdString();
    }
}

TEST_F(SyncExchangeTest, CallerFlagsReadTheirRows)
{
    // A missing admin row stays unknown, "0" means no, and other stored texts, even empty or
    // "false", mean yes. For permissions the flag tells whether the text was understood: "all" is
    // known without a number, "5" is known with one, while "ALL" and "5 " count as unknown, as
    // does a missing row.
    const struct
    {
        std::optional<QString> admin;
        std::optional<bool> isAdmin;
        std::optional<QString> permissions;
        SyncExchange::Permissions expected;
    } cases[] = {
        { std::nullopt, std::nullopt, std::nullopt, { false, std::nullopt } },
        { "0", false, "all", { true, std::nullopt } },
        { "1", true, "ALL", { false, std::nullopt } },
        { "", true, "5", { true, 5 } },
        { "false", true, "5 ", { false, std::nullopt } },
    };
    for (const auto& c : cases) {
        state(QStringLiteral("caller_is_admin"), c.admin);
        state(QStringLiteral("caller_permissions"), c.permissions);
        // Both values are read in one visit to the database, after both rows are in place.
        const auto read = m_queue->readBlocking([](Database& db) {
            return std::make_pair(SyncExchange::callerIsAdmin(db), SyncExchange::callerPermissions(db));
        });
        EXPECT_EQ(read.first, c.isAdmin) << c.admin.value_or("<none>").toStdString();
        EXPECT_EQ(read.second, c.expected) << c.permissions.value_or("<none>").toStdString();
    }
}

TEST_F(SyncExchangeTest, LocalDataToProtect)
{
    // The first flag stands for stored school data, the second for queued changes; each step below
    // moves one of them.
    const auto read = [this]() { return m_queue->readBlocking(&SyncExchange::localDataToProtect); };
    EXPECT_EQ(read(), (SyncExchange::LocalData { false, false }));
    exec(QStringLiteral(
        "INSERT INTO sync_outbox (entity, record_id, op, seq) VALUES ('not_synchronised', 'x', 'upsert', 1)"));
    // A queued change counts only if its entity is one that is synchronised.
    EXPECT_EQ(read(), (SyncExchange::LocalData { false, false }));
    exec(QStringLiteral("INSERT INTO sync_outbox (entity, record_id, op, seq) VALUES ('rooms', 'r', 'upsert', 2)"));
    EXPECT_EQ(read(), (SyncExchange::LocalData { false, true }));
    addCourse(addYear(QStringLiteral("2025-2026"), true), QStringLiteral("Dessin"), QStringLiteral("DES"));
    // With the queue emptied, the stored course and year alone must raise the first flag.
    exec(QStringLiteral("DELETE FROM sync_outbox")); // the course and its year were queued
    EXPECT_EQ(read(), (SyncExchange::LocalData { true, false }));
}

} // namespace
