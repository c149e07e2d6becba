/*
 * Runs the life of an invitation between two computers and one in-process school server, then the
 * rules for showing the list of a teacher's computers. The first test is one long story whose
 * steps depend on each other: A synchronises, lists itself and invites, B joins through the link,
 * both synchronise, and A revokes B. The second drives a single list model through a table of
 * cases, in which the state left by one load is the starting point of the next.
 */
#include <gtest/gtest.h>

#include "FreshComputer.h"
#include "services/invitations/InvitationClient.h"
#include "services/invitations/MyComputersModel.h"
#include "services/sync/SyncError.h"
#include "support/SchoolServer.h"

namespace {

// The year id must stay that of the year the test puts on the server, as the course refers to it.
// The code is the first three letters of the name: "Anatomie" gives "Ana".
QJsonObject course(const QString& id, const QString& name)
{
    return { { QStringLiteral("id"), id },
        { QStringLiteral("created_in_year_id"), QStringLiteral("79310000-0000-0000-0000-000000000000") },
        { QStringLiteral("name"), name },
        { QStringLiteral("code"), name.left(3) } };
}

// A invites its teacher's other computer, B joins with the invitation, both
// synchronise; A lists B and revokes it, and B's next round is refused and says so,
// its data kept.
TEST(TwoComputers, OneInvitesTheOtherJoinsThenIsRevoked)
{
    SchoolServer server;
    // The name is set for the same teacher id as the key below, which is how B's preview can show
    // "Camille" before B has joined.
    server.setTeacherName(
        QStringLiteral("742d3100-0000-0000-0000-000000000000"), QStringLiteral("Camille"), QStringLiteral("Martin"));
    server.addKey(
        QStringLiteral("cle-a"), SchoolServer::Caller(QStringLiteral("742d3100-0000-0000-0000-000000000000"), false));
    server.putRow(QStringLiteral("academic_years"),
        { { QStringLiteral("id"), QStringLiteral("79310000-0000-0000-0000-000000000000") },
            { QStringLiteral("label"), QStringLiteral("2025-2026") },
            { QStringLiteral("is_active"), 1 } });
    server.putRow(QStringLiteral("courses"),
        course(QStringLiteral("c0000000-0000-0000-0000-000000000001"), QStringLiteral("Anatomie")));

    SyncComputer a(server, QStringLiteral("cle-a"));
    TestSupport::await(a.sync->syncBothWays());
    ASSERT_EQ(a.sync->state().phase, SyncService::State::Phase::success) << a.sync->state().message.toStdString();
    MyComputersModel listed(*a.sync, a.settings, fixedQueue(*a.queue));
    TestSupport::await(listed.load(SyncMode::Synchronised, server.syncAddress(), QStringLiteral("cle-a")));
    ASSERT_TRUE(listed.joined());
    ASSERT_TRUE(listed.devices());
    ASSERT_EQ(listed.devices()->size(), 1);
    EXPECT_TRUE(listed.devices()->first().isThisComputer);
    const CreatedInvitation invitation = TestSupport::await(listed.create(QStringLiteral("cle-a")));

    FreshComputer b(server);
    InvitationJoin join({ std::nullopt, InvitationRoute::freshJoin, std::nullopt }, b.services());
    // The preview arrives after `setText` has returned, so the test waits for it before joining.
    join.setText(invitation.link);
    ASSERT_TRUE(TestSupport::waitUntil([&join]() { return join.preview().has_value(); }));
    EXPECT_EQ(join.preview()->teacherFirstName, QStringLiteral("Camille"));
    TestSupport::await(join.join());
    ASSERT_EQ(join.progress()->stage, JoinProgress::Stage::done) << join.progress()->message.toStdString();
    EXPECT_EQ(b.count(QStringLiteral("SELECT COUNT(*) FROM courses")), 1);

    // Both synchronise: what the server learns reaches both.
    server.putRow(QStringLiteral("courses"),
        course(QStringLiteral("c0000000-0000-0000-0000-000000000002"), QStringLiteral("Biologie")));
    TestSupport::await(a.sync->syncBothWays());
    TestSupport::await(b.sync->syncBothWays());
    ASSERT_EQ(b.sync->state().phase, SyncService::State::Phase::success) << b.sync->state().message.toStdString();
    EXPECT_EQ(a.count(QStringLiteral("SELECT COUNT(*) FROM courses")), 2);
    EXPECT_EQ(b.count(QStringLiteral("SELECT COUNT(*) FROM courses")), 2);

    // The model still holds the list of its last load, with one computer; it has to be loaded
    // again to see B.
    TestSupport::await(listed.load(SyncMode::Synchronised, server.syncAddress(), QStringLiteral("cle-a")));
    ASSERT_EQ(listed.devices()->size(), 2);
    // A copy, because the list it comes from is replaced by the load after the revocation. The
    // test relies on this computer coming first and the other one second.
    const AccountDevice other = listed.devices()->at(1);
    EXPECT_FALSE(other.isThisComputer);
    EXPECT_EQ(other.deviceName, InvitationClient::deviceName());
    EXPECT_TRUE(other.lastUsedAt.has_value());
    TestSupport::await(listed.revoke(other.id, QStringLiteral("cle-a")));
    TestSupport::await(listed.load(SyncMode::Synchronised, server.syncAddress(), QStringLiteral("cle-a")));
    EXPECT_EQ(listed.devices()->size(), 1);

    TestSupport::await(b.sync->syncBothWays());
    EXPECT_EQ(b.sync->state().phase, SyncService::State::Phase::failure);
    EXPECT_EQ(b.sync->state().message,
        QStringLiteral(
            "Cet ordinateur n'a plus accès au serveur. Demandez une nouvelle invitation à votre administrateur."));
    // The refusal removes nothing on B: both courses, the server's address and the key remain. The
    // key is used again just below.
    EXPECT_EQ(b.count(QStringLiteral("SELECT COUNT(*) FROM courses")), 2);
    EXPECT_EQ(b.settings.stringValue(SettingsKeys::syncServerURL), server.syncAddress());
    EXPECT_TRUE(b.key());

    // B's own list gives way to the same sentence.
    MyComputersModel revoked(*b.sync, b.settings, fixedQueue(*b.queue));
    TestSupport::await(revoked.load(SyncMode::Synchronised, server.syncAddress(), QString::fromUtf8(*b.key())));
    EXPECT_FALSE(revoked.devices());
    EXPECT_EQ(revoked.loadError(), b.sync->state().message);
}

// One load and what the model must show after it. The cases run in order on the same model, so
// moving one can change what the others should expect.
struct LoadCase
{
    const char* name;
    SyncMode mode;
    std::optional<QString> joinedServer; // none: not recorded
    // None is passed on as 0, which lets the server answer normally and also ends the status
    // forced by the case before.
    std::optional<int> forcedStatus;
    QByteArray forcedBody;
    bool joined;
    // Outlasts a failed load: set by the 403 with reason "legacy", it is still true after the 500
    // and falls back to false at the next successful listing.
    bool hidden;
    // Whether the model holds a list at all. The 403 keeps the one from the "joined" case, while
    // the 500 leaves none.
    bool listed;
    std::optional<QString> error;
};

TEST(MyComputersModelLoad, ShowsOnlyForTheJoinedServerAndSaysWhyTheListFailed)
{
    SchoolServer server;
    server.addKey(
        QStringLiteral("cle-a"), SchoolServer::Caller(QStringLiteral("742d3100-0000-0000-0000-000000000000"), false));
    // This computer makes no round here; its joined server is written by hand for each case.
    SyncComputer a(server, QStringLiteral("cle-a"));
    const QString address = server.syncAddress();
    const QList<LoadCase> cases {
        { "offline", SyncMode::Offline, address, {}, {}, false, false, false, std::nullopt },
        { "never joined", SyncMode::Synchronised, std::nullopt, {}, {}, false, false, false, std::nullopt },
        { "joined elsewhere by a slash",
            SyncMode::Synchronised,
            address + QLatin1Char('/'),
            {},
            {},
            false,
            false,
            false,
            std::nullopt },
        { "joined", SyncMode::Synchronised, address, {}, {}, true, false, true, std::nullopt },
        { "old key", SyncMode::Synchronised, address, 403, R"({"reason":"legacy"})", true, true, true, std::nullopt },
        { "server error",
            SyncMode::Synchronised,
            address,
            500,
            "{}",
            true,
            true, // still hidden: only a listing that succeeds shows the section again
            false,
            QStringLiteral("Erreur du serveur (500) — réessayez plus tard.") },
        { "listed again", SyncMode::Synchronised, address, {}, {}, true, false, true, std::nullopt },
    };
    // Made once, outside the loop: a new model per case would have no earlier list to keep and no
    // hidden section to show again.
    MyComputersModel model(*a.sync, a.settings, fixedQueue(*a.queue));
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Written or deleted on each turn, so no case inherits the joined server of the one
        // before. The comparison is exact: the same address with a final slash counts as another
        // server.
        if (c.joinedServer) {
            a.exec(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('joined_server', ?)"),
                { *c.joinedServer });
        } else {
            a.exec(QStringLiteral("DELETE FROM sync_state WHERE key = 'joined_server'"));
        }
        server.setForcedStatus(c.forcedStatus.value_or(0), c.forcedBody);
        TestSupport::await(model.load(c.mode, address, QStringLiteral("cle-a")));
        EXPECT_EQ(model.joined(), c.joined);
        EXPECT_EQ(model.hidden(), c.hidden);
        // An old key keeps the list it had.
        EXPECT_EQ(model.devices().has_value(), c.listed);
        EXPECT_EQ(model.loadError(), c.error);
    }
}

} // namespace
