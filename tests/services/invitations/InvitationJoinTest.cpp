/*
 * Runs InvitationJoin against a SchoolServer that answers it and a FreshComputer that holds the
 * settings, the database, the secret store and the sync service. The usual path is joinFor, then
 * enter, which waits for the preview, then join(), which exchanges the code for a key, stores it,
 * writes the server address and starts the download. The checks then read the key, the settings,
 * the sync service and the keeper of unstored keys, after successes as well as refusals. Other
 * cases look only at how typed text is read and at how many previews are asked.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QPointer>

#include "FreshComputer.h"
#include "platform/SettingsKeys.h"
#include "services/invitations/InvitationJoin.h"
#include "services/invitations/InvitationRules.h"
#include "services/sync/SyncError.h"
#include "support/SchoolServer.h"
#include "support/SyncComputer.h"
#include "support/TestSupport.h"

namespace {

// GoogleTest builds a new fixture for each test, so issued keys, settings and database rows start
// over. The record read by InvitationJoin::consumeWritten is not tied to the fixture: it is asked
// without any join object.
class InvitationJoinTest : public ::testing::Test
{
protected:
    InvitationJoinTest()
    {
        // This id is the one the tests expect from callerTeacherId() once a join has succeeded.
        server.setTeacherName(QStringLiteral("742d3100-0000-0000-0000-000000000000"),
            QStringLiteral("Camille"),
            QStringLiteral("Martin"));
        // A key the server knows before any invitation is used; ReplacingTheKeyWritesOnlyTheKey
        // puts it on the computer as the key to be replaced.
        server.addKey(QStringLiteral("cle-a"),
            SchoolServer::Caller(QStringLiteral("742d3100-0000-0000-0000-000000000000"), false));
        // The course below refers to this year by its id, so the two must change together. With
        // one course and no student on the server, a complete first download reports courses 1 and
        // students 0.
        server.putRow(QStringLiteral("academic_years"),
            { { QStringLiteral("id"), QStringLiteral("79310000-0000-0000-0000-000000000000") },
                { QStringLiteral("label"), QStringLiteral("2025-2026") },
                { QStringLiteral("is_active"), 1 } });
        server.putRow(QStringLiteral("courses"),
            QJsonObject { { QStringLiteral("id"), QStringLiteral("c0000000-0000-0000-0000-000000000001") },
                { QStringLiteral("created_in_year_id"), QStringLiteral("79310000-0000-0000-0000-000000000000") },
                { QStringLiteral("name"), QStringLiteral("Anatomie") },
                { QStringLiteral("code"), QStringLiteral("ANA") } });
    }

    // Each join gets the services of the same computer. Two joins built one after the other in a
    // test therefore share its settings, its secret store and its keeper, which is how the second
    // can find what the first left.
    std::unique_ptr<InvitationJoin> joinFor(InvitationRoute mode, std::optional<QString> restored = std::nullopt)
    {
        InvitationJoin::Inputs inputs;
        inputs.mode = mode;
        inputs.restoredServer = std::move(restored);
        return std::make_unique<InvitationJoin>(inputs, computer.services());
    }
    // Types the invitation's link and waits for its preview.
    void enter(InvitationJoin& join, const QString& code)
    {
        // The link sits inside a sentence and touches its full stop, so each test that enters an
        // invitation also needs the surrounding text to be left out of the code.
        join.setText(QStringLiteral("Bonjour, voici le lien : ") + server.invitationLink(code) + QStringLiteral("."));
        // Waiting for the error as well ends the wait as soon as the server refuses, instead of
        // letting it run out.
        ASSERT_TRUE(TestSupport::waitUntil([&join]() { return join.preview() || join.previewError(); }));
        // The error is read only when there is no preview, and the wait above ensures that one of
        // the two is set. A failed ASSERT leaves this helper only; the calling test goes on.
        ASSERT_TRUE(join.preview()) << join.previewError()->toStdString();
    }

    // The server is declared before the computer because the computer is built from it. Members
    // are destroyed in reverse order, so the computer goes while its server still exists.
    SchoolServer server;
    FreshComputer computer { server };
};

TEST_F(InvitationJoinTest, FreshComputerJoinsAndDownloads)
{
    auto join = joinFor(InvitationRoute::freshJoin);
    int started = 0;
    // Connected before join() so that the signal cannot be missed; the count also shows that it
    // comes once, not again when the download ends.
    QObject::connect(join.get(), &InvitationJoin::joinStarted, [&started]() { ++started; });
    enter(*join, server.addInvitation(QStringLiteral("742d3100-0000-0000-0000-000000000000")));
    TestSupport::await(join->join());

    // The progress is optional and is read on the next line, so its absence has to stop the test
    // here.
    ASSERT_TRUE(join->progress());
    EXPECT_EQ(join->progress()->stage, JoinProgress::Stage::done) << join->progress()->message.toStdString();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(computer.settings.stringValue(SettingsKeys::syncServerURL), server.syncAddress());
    EXPECT_EQ(computer.settings.boolValue(enabledKey), true);
    // The size is asserted first because first() may not be called on an empty list. One key means
    // that the code was exchanged once.
    ASSERT_EQ(server.issuedKeys().size(), 1);
    EXPECT_EQ(computer.key(), server.issuedKeys().first().toUtf8());
    EXPECT_EQ(computer.sync->callerTeacherId(), QStringLiteral("742d3100-0000-0000-0000-000000000000"));
    ASSERT_TRUE(join->arrived());
    EXPECT_EQ(join->arrived()->courses, 1);
    EXPECT_EQ(join->arrived()->students, 0);
    // The key never goes into the settings or the database.
    const QString issued = server.issuedKeys().first();
    // The settings file is read as raw bytes, so the key would be found under any setting name,
    // not just the ones this test knows.
    QFile file(computer.settings.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    // The key is searched as UTF-8 and as UTF-16, since a file can hold text in either form.
    // QString stores two bytes per unit, hence size() * 2: a key of 40 characters is searched as
    // 80 bytes.
    for (const QByteArray& form :
        { issued.toUtf8(), QByteArray(reinterpret_cast<const char*>(issued.utf16()), issued.size() * 2) }) {
        EXPECT_FALSE(stored.contains(form));
    }
    EXPECT_EQ(computer.count(QStringLiteral("SELECT COUNT(*) FROM sync_state WHERE value = ?"), { issued }), 0);
    // The join's own write of the address is recognised once.
    EXPECT_TRUE(InvitationJoin::consumeWritten(server.syncAddress()));
    EXPECT_FALSE(InvitationJoin::consumeWritten(server.syncAddress()));
}

// The key is stored before anything else is written; a store that refuses it leaves
// the computer as it was, and the key received is stored at the next try without
// using the code again.
TEST_F(InvitationJoinTest, RefusedKeyStoreWritesNothingAndIsTriedAgain)
{
    auto join = joinFor(InvitationRoute::freshJoin);
    enter(*join, server.addInvitation(QStringLiteral("742d3100-0000-0000-0000-000000000000")));
    // Writes to the secret store fail from here until failWrites(std::nullopt). Set before join(),
    // this lets the server issue the key and makes only its storage fail.
    computer.secrets->failWrites(7);
    // Records the name of each setting that changes during join(). An empty list proves more than
    // comparing values afterwards: a setting written and then put back would show here.
    QStringList seen;
    QObject::connect(&computer.settings, &Settings::changed, [&seen](const QString& key) { seen.append(key); });
    TestSupport::await(join->join());

    // No progress together with an exchangeError() means that the join stopped before its
    // download; a download that fails is reported through the progress, as failedPull.
    EXPECT_FALSE(join->progress());
    EXPECT_EQ(join->exchangeError(), InvitationJoin::keyNotStoredMessage());
    EXPECT_TRUE(join->hasUnstoredKey());
    // The screen holds it: quitting now would lose it.
    EXPECT_TRUE(computer.kept.isWaiting());
    // The two flags tell who holds the key: isWaiting() while a live join has it, isKept() once
    // that join has gone and the keeper has it.
    EXPECT_FALSE(computer.kept.isKept());
    EXPECT_TRUE(seen.isEmpty()) << seen.join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(computer.key());
    EXPECT_FALSE(computer.settings.stringValue(SettingsKeys::syncServerURL).has_value());
    EXPECT_EQ(computer.settings.boolValue(enabledKey), false);
    EXPECT_FALSE(computer.sync->callerTeacherId());

    computer.secrets->failWrites(std::nullopt);
    TestSupport::await(join->join());
    ASSERT_TRUE(join->progress());
    EXPECT_EQ(join->progress()->stage, JoinProgress::Stage::done) << join->progress()->message.toStdString();
    // Still one key after two calls of join(): a second exchange would have made it two.
    EXPECT_EQ(server.issuedKeys().size(), 1);
    EXPECT_EQ(computer.key(), server.issuedKeys().first().toUtf8());
    EXPECT_FALSE(join->hasUnstoredKey());
    EXPECT_FALSE(computer.kept.isWaiting());
    // Asked with another address, the record is gone for its own too.
    EXPECT_FALSE(InvitationJoin::consumeWritten(QStringLiteral("https://ecole.example/api/sync.php")));
    // Asked first with its own address, a join's record answers true, as in
    // FreshComputerJoinsAndDownloads; here the question before it has already used the record up.
    EXPECT_FALSE(InvitationJoin::consumeWritten(server.syncAddress()));
}

// While the secret store has not answered (it may be asking for its own password), the
// key received exists only on the screen: quitting, or closing the main window, asks
// as it does for a key the store refused.
TEST_F(InvitationJoinTest, AKeyWaitingForTheSecretStoreCountsAsNotSaved)
{
    auto join = joinFor(InvitationRoute::freshJoin);
    enter(*join, server.addInvitation(QStringLiteral("742d3100-0000-0000-0000-000000000001")));
    // Held writes neither succeed nor fail, so join() stays suspended between the server's answer
    // and the stored key, the very moment this test looks at.
    computer.secrets->holdWrites(true);
    // The task is kept instead of awaited, because awaiting it here would block on the held write.
    QCoro::Task<> joining = join->join();
    // A counted write means that the key has arrived and is on its way to the store. Looking at
    // isWaiting() earlier could find a join that has no key yet.
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return computer.secrets->writeCount() > 0; }));
    EXPECT_TRUE(computer.kept.isWaiting());
    computer.secrets->holdWrites(false);
    // A QCoro task cannot be copied, so it is moved into await. The join has to finish before the
    // key is compared.
    TestSupport::await(std::move(joining));
    EXPECT_EQ(computer.key(), server.issuedKeys().first().toUtf8());
    EXPECT_FALSE(computer.kept.isWaiting());
}

// A screen that goes with its key still unstored hands it over to the computer's
// keeper, which announces it, and the next screen takes it back.
TEST_F(InvitationJoinTest, AScreenThatGoesWithAnUnstoredKeyHandsItOver)
{
    auto join = joinFor(InvitationRoute::freshJoin);
    enter(*join, server.addInvitation(QStringLiteral("t-1")));
    computer.secrets->failWrites(7);
    TestSupport::await(join->join());
    ASSERT_TRUE(join->hasUnstoredKey());
    int announced = 0;
    // Connected after the refused join and before the reset, so the count covers the handover
    // alone.
    QObject::connect(&computer.kept, &KeptInvitationKey::kept, [&announced]() { ++announced; });
    // Destroying the join is what hands the key over; the announcement has already been counted
    // when reset() returns, with no wait needed.
    join.reset();
    EXPECT_EQ(announced, 1);
    ASSERT_TRUE(computer.kept.isKept());

    auto next = joinFor(InvitationRoute::freshJoin);
    // Taking the key back is a move, not a copy: the new join reports it and the keeper no longer
    // does, so the key has one holder at a time.
    next->appear();
    EXPECT_TRUE(next->hasUnstoredKey());
    EXPECT_FALSE(computer.kept.isKept());
}

TEST_F(InvitationJoinTest, FailedExchangeWritesNothingAndShowsTheServersReason)
{
    // The preview is fetched while the server still accepts this application. The protocol is
    // raised only afterwards, so the refusal meets the exchange and not the preview.
    auto join = joinFor(InvitationRoute::freshJoin);
    const QString code = server.addInvitation(QStringLiteral("742d3100-0000-0000-0000-000000000000"));
    enter(*join, code);
    server.setProtocol(13); // the server wants a newer application
    TestSupport::await(join->join());
    EXPECT_FALSE(join->progress());
    // The expected text is built from the same SyncHold the server's answer stands for, so the
    // test checks that the reason comes through and not how it is worded.
    EXPECT_EQ(join->exchangeError(), SyncHold({ SyncHold::Kind::appTooOld, 13 }).message());
    EXPECT_FALSE(computer.key());
    EXPECT_FALSE(computer.settings.stringValue(SettingsKeys::syncServerURL).has_value());
    EXPECT_EQ(computer.settings.boolValue(enabledKey), false);
}

TEST_F(InvitationJoinTest, ComputerWithDataFinishesAtOnceAndAsksForTheJoin)
{
    // One change waiting in the outbox is enough to make this a computer with data of its own, the
    // situation the joinWithLocalData route is for.
    computer.exec(
        QStringLiteral("INSERT INTO sync_outbox (entity, record_id, op, seq) VALUES ('students', 'x', 'upsert', 1)"));
    auto join = joinFor(InvitationRoute::joinWithLocalData);
    int finished = 0;
    QObject::connect(join.get(), &InvitationJoin::finished, [&finished]() { ++finished; });
    enter(*join, server.addInvitation(QStringLiteral("742d3100-0000-0000-0000-000000000000")));
    TestSupport::await(join->join());
    EXPECT_EQ(finished, 1);
    // On this route join() ends without downloading anything, so the stage stays at exchanging
    // where a fresh join would reach done, and finished tells the screen to close.
    EXPECT_EQ(join->progress()->stage, JoinProgress::Stage::exchanging);
    EXPECT_EQ(computer.settings.stringValue(SettingsKeys::syncServerURL), server.syncAddress());
    // The address is written by now, but the sync service has not yet taken on the teacher.
    EXPECT_FALSE(computer.sync->callerTeacherId());
    join.reset(); // the screen goes; the round comes anyway
    // The revision is still 0 right after the reset and becomes 1 only while waitUntil lets events
    // run. The round therefore depends on the sync service and not on the join that asked for it.
    EXPECT_EQ(computer.sync->joinRevision(), 0);
    EXPECT_TRUE(TestSupport::waitUntil([this]() { return computer.sync->joinRevision() == 1; }));
}

// The screen can go while the server answers; the invitation it spent is not lost:
// the key is stored, the settings written and the round started all the same.
TEST_F(InvitationJoinTest, AnExchangeWhoseScreenWentStoresItsKey)
{
    auto join = joinFor(InvitationRoute::freshJoin);
    enter(*join, server.addInvitation(QStringLiteral("742d3100-0000-0000-0000-000000000000")));
    // The test gives up ownership, because the join will delete itself through deleteLater; a
    // unique_ptr still holding it would delete it a second time.
    InvitationJoin* raw = join.release();
    // deleteLater acts when control is back in the event loop, so the join disappears between two
    // steps of its own coroutine and not in the middle of the signal.
    QObject::connect(raw, &InvitationJoin::joinStarted, raw, &QObject::deleteLater);
    // A QPointer turns null when its object is destroyed, which lets the test see the end of the
    // join without touching a dangling pointer.
    QPointer<InvitationJoin> watched(raw);
    // The returned task is dropped on purpose. A QCoro task starts at once and runs on without its
    // handle, so the waits below have to watch its effects instead.
    raw->join();
    ASSERT_TRUE(TestSupport::waitUntil([&watched]() { return watched.isNull(); }));
    ASSERT_TRUE(TestSupport::waitUntil([this]() { return computer.key().has_value(); }));
    ASSERT_EQ(server.issuedKeys().size(), 1);
    EXPECT_EQ(computer.key(), server.issuedKeys().first().toUtf8());
    EXPECT_EQ(computer.settings.stringValue(SettingsKeys::syncServerURL), server.syncAddress());
    EXPECT_TRUE(computer.settings.boolValue(enabledKey, false));
    EXPECT_EQ(computer.sync->callerTeacherId(), QStringLiteral("742d3100-0000-0000-0000-000000000000"));
    // The first download runs without its screen.
    EXPECT_TRUE(TestSupport::waitUntil(
        [this]() { return computer.count(QStringLiteral("SELECT COUNT(*) FROM courses"), {}) == 1; }));
}

// The same with a secret store that refuses the key: nothing is written, the refusal
// is announced at once (no screen is there to say it), and the key waits in memory for
// the next join screen, which says so and stores it.
TEST_F(InvitationJoinTest, AKeyRefusedAfterItsScreenWentWaitsForTheNextScreen)
{
    auto join = joinFor(InvitationRoute::freshJoin);
    enter(*join, server.addInvitation(QStringLiteral("742d3100-0000-0000-0000-000000000000")));
    computer.secrets->failWrites(7);
    int announced = 0;
    // Connected before join(), since the keeper may announce the key during any of the waits that
    // follow.
    QObject::connect(&computer.kept, &KeptInvitationKey::kept, [&announced]() { ++announced; });
    InvitationJoin* raw = join.release();
    QObject::connect(raw, &InvitationJoin::joinStarted, raw, &QObject::deleteLater);
    QPointer<InvitationJoin> watched(raw);
    raw->join();
    ASSERT_TRUE(TestSupport::waitUntil([&watched]() { return watched.isNull(); }));
    // The join is already gone here. Waiting for the issued key first tells a server that never
    // answered from a refusal that was never announced.
    ASSERT_TRUE(TestSupport::waitUntil([this]() { return server.issuedKeys().size() == 1; }));
    ASSERT_TRUE(TestSupport::waitUntil([&announced]() { return announced > 0; }));
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(computer.kept.isKept());

    auto next = joinFor(InvitationRoute::freshJoin);
    // appear() is called again on each turn of the wait until the key is there, so it has to bear
    // repeated calls on the same join.
    ASSERT_TRUE(TestSupport::waitUntil([&next]() {
        next->appear();
        return next->hasUnstoredKey();
    }));
    // This join has exchanged nothing itself: the message comes with the key it took over, so the
    // user learns at once why the earlier attempt did not end.
    EXPECT_EQ(next->exchangeError(), InvitationJoin::keyNotStoredMessage());
    EXPECT_FALSE(computer.kept.isKept()); // the screen holds it now
    EXPECT_FALSE(computer.key());
    EXPECT_FALSE(computer.settings.stringValue(SettingsKeys::syncServerURL).has_value());

    computer.secrets->failWrites(std::nullopt);
    // No link was entered in this join, so the server address checked below must have been kept
    // along with the key. The single issued key shows that the invitation was not spent again.
    TestSupport::await(next->join());
    EXPECT_FALSE(next->hasUnstoredKey());
    EXPECT_EQ(computer.key(), server.issuedKeys().first().toUtf8());
    EXPECT_EQ(computer.settings.stringValue(SettingsKeys::syncServerURL), server.syncAddress());
    EXPECT_EQ(computer.sync->callerTeacherId(), QStringLiteral("742d3100-0000-0000-0000-000000000000"));
    EXPECT_EQ(server.issuedKeys().size(), 1);
}

TEST_F(InvitationJoinTest, ReplacingTheKeyWritesOnlyTheKey)
{
    computer.settings.setString(SettingsKeys::syncServerURL, server.syncAddress());
    computer.settings.setBool(enabledKey, true);
    computer.secrets->setItem(SyncService::keyService(), SyncService::keyAccount(), "cle-a");
    // The service reads its key from the secret store here, so this has to follow setItem. From
    // this point the computer counts as joined, with cle-a as its key.
    TestSupport::await(computer.sync->loadDeviceKey());
    auto join = joinFor(InvitationRoute::replaceKey);
    // A bare code: the server is the one this computer uses.
    join->setText(server.addInvitation(QStringLiteral("742d3100-0000-0000-0000-000000000000")).toLower());
    EXPECT_FALSE(join->needsServer());
    // There is no enter() here, because that helper types a whole link, which would bring its own
    // server and leave the stored address untested.
    ASSERT_TRUE(TestSupport::waitUntil([&join]() { return join->preview().has_value(); }));
    TestSupport::await(join->join());
    EXPECT_EQ(join->progress()->stage, JoinProgress::Stage::done) << join->progress()->message.toStdString();
    EXPECT_EQ(computer.key(), server.issuedKeys().first().toUtf8());
    EXPECT_EQ(computer.settings.stringValue(SettingsKeys::syncServerURL), server.syncAddress());
    // The address was already in place and this route does not write it, so there is no record to
    // recognise; a fresh join would have left one.
    EXPECT_FALSE(InvitationJoin::consumeWritten(server.syncAddress()));
}

TEST_F(InvitationJoinTest, DownloadThatCannotStartSaysSoAndCanBeRetried)
{
    auto join = joinFor(InvitationRoute::freshJoin);
    enter(*join, server.addInvitation(QStringLiteral("742d3100-0000-0000-0000-000000000000")));
    // Synchronisation is switched off again as soon as the join switches it on: the
    // first round does not run.
    bool armed = true;
    // The flag makes this happen once. Without it, the setBool(enabledKey, true) made before the
    // first retry would be undone in the same way and no round could run.
    QObject::connect(&computer.settings, &Settings::changed, [this, &armed](const QString& key) {
        if (armed && key == enabledKey && computer.settings.boolValue(enabledKey) == true) {
            armed = false;
            computer.settings.setBool(enabledKey, false);
        }
    });
    TestSupport::await(join->join());
    ASSERT_TRUE(join->progress());
    // The exchange succeeded and only the download is missing, so this is a stage with a message
    // and not an exchangeError(). The address stays written, which lets retry() go straight to the
    // download.
    EXPECT_EQ(join->progress()->stage, JoinProgress::Stage::failedPull);
    EXPECT_EQ(join->progress()->message, InvitationJoin::notStartedMessage());
    EXPECT_EQ(computer.settings.stringValue(SettingsKeys::syncServerURL), server.syncAddress());

    // The server now refuses the download: its own message shows.
    computer.settings.setBool(enabledKey, true);
    server.setForcedStatus(500, "{}");
    TestSupport::await(join->retry());
    EXPECT_EQ(join->progress()->stage, JoinProgress::Stage::failedPull);
    // A round that ran and failed shows the sync service's own message; notStartedMessage() is
    // left for a round that never ran.
    EXPECT_EQ(join->progress()->message, computer.sync->state().message);
    EXPECT_NE(join->progress()->message, InvitationJoin::notStartedMessage());

    // Zero ends the forced answer, so the next retry gets the real rows.
    server.setForcedStatus(0);
    TestSupport::await(join->retry());
    EXPECT_EQ(join->progress()->stage, JoinProgress::Stage::done) << join->progress()->message.toStdString();
}

TEST_F(InvitationJoinTest, CheckAtJoinTimeRefusesWhenTheComputerChanged)
{
    const InvitedTeacher invited {
        QStringLiteral("742d3100-0000-0000-0000-000000000000"), QStringLiteral("Camille"), QStringLiteral("Martin")
    };
    const QUrl root(QStringLiteral("https://127.0.0.1:%1/").arg(server.port()));
    auto fresh = joinFor(InvitationRoute::freshJoin);
    // refusal() is called directly, without preview or exchange. No value means that the join may
    // go ahead; otherwise the value is the sentence to show.
    EXPECT_EQ(TestSupport::await(fresh->refusal(root, invited)), std::nullopt);

    computer.exec(
        QStringLiteral("INSERT INTO sync_outbox (entity, record_id, op, seq) VALUES ('courses', 'x', 'upsert', 1)"));
    EXPECT_EQ(TestSupport::await(fresh->refusal(root, invited)),
        QStringLiteral("Cette invitation ne peut pas être utilisée ici : la situation de cet ordinateur a changé. "
                       "Fermez cette fenêtre et rouvrez le lien."));

    // The outbox row is still there, yet the answer now names the other server: that check comes
    // before the one on local data.
    computer.settings.setString(SettingsKeys::syncServerURL, QStringLiteral("https://ecole.example/qb/api/sync.php"));
    EXPECT_EQ(TestSupport::await(fresh->refusal(root, invited)),
        QStringLiteral("Cet ordinateur est déjà relié à ecole.example."));

    // With the invitation's own server stored, the address no longer stands in the way and the
    // teacher is what is left to compare.
    computer.settings.setString(SettingsKeys::syncServerURL, server.syncAddress());
    computer.sync->adoptCaller(QStringLiteral("742d3200-0000-0000-0000-000000000000"));
    auto replace = joinFor(InvitationRoute::replaceKey);
    EXPECT_EQ(TestSupport::await(replace->refusal(root, invited)),
        QStringLiteral("Cette invitation est pour Camille Martin, pas pour l'enseignant de cet ordinateur."));
    computer.sync->adoptCaller(QStringLiteral("742d3100-0000-0000-0000-000000000000"));
    // The same teacher may replace the key although the outbox still holds a change, which refused
    // the fresh join above.
    EXPECT_EQ(TestSupport::await(replace->refusal(root, invited)), std::nullopt);
}

struct EntryCase
{
    const char* name;
    InvitationRoute mode;
    QString text;
    // What is typed in the server field; empty when the user typed nothing there.
    QString server;
    std::optional<QString> root; // the link's server root; none: no link
    // True for a bare code whose server the computer cannot supply. It stays true after a server
    // has been typed, so the field does not vanish while in use.
    bool needsServer;
    // None also covers text that is merely incomplete: an empty field or a code of four characters
    // gives neither a link nor an error.
    std::optional<QString> error;
};

TEST_F(InvitationJoinTest, EntryReadsLinksCodesAndServerAddresses)
{
    const QString code = QStringLiteral("ABCDEFGHJKMNPQRSTVWXYZ012345");
    // The same 28 characters as the code above, in lower case and in groups of four, so each
    // bare-code case also checks that case and hyphens do not matter.
    const QString typed = QStringLiteral("abcd-efgh-jkmn-pqrs-tvwx-yz01-2345");
    const QString insecure = InvitationJoin::insecureMessage();
    const QString notOne = QStringLiteral("Ce n'est pas un lien ni un code d'invitation Quillbrook.");
    const QString stored = QStringLiteral("https://Ecole.example/qb/api/sync.php");
    // Stored for all the cases, but only the replaceKey case may use it. The fresh joins with the
    // same bare code still have to ask for a server.
    computer.settings.setString(SettingsKeys::syncServerURL, stored);
    using R = InvitationRoute;
    const QList<EntryCase> cases {
        { "empty", R::freshJoin, QStringLiteral("  "), {}, std::nullopt, false, std::nullopt },
        { "a code being typed", R::freshJoin, QStringLiteral("ABCD"), {}, std::nullopt, false, std::nullopt },
        { "twenty characters", R::freshJoin, QStringLiteral("ABCDEFGHIJKLMNOPQRST"), {}, std::nullopt, false, notOne },
        { "a link that is not one", R::freshJoin, QStringLiteral("https://x"), {}, std::nullopt, false, notOne },
        { "web link",
            R::freshJoin,
            QStringLiteral("https://Ecole.example/qb/invite.php?c=") + code,
            {},
            QStringLiteral("https://ecole.example/qb/"),
            false,
            std::nullopt },
        { "http web link",
            R::freshJoin,
            QStringLiteral("http://ecole.example/qb/invite.php?c=") + code,
            {},
            std::nullopt,
            false,
            insecure },
        { "bare code, no server yet", R::freshJoin, typed, {}, std::nullopt, true, std::nullopt },
        { "bare code, host and folder",
            R::freshJoin,
            typed,
            QStringLiteral("ecole.example/qb/"),
            QStringLiteral("https://ecole.example/qb/"),
            true,
            std::nullopt },
        { "bare code, no trailing slash",
            R::freshJoin,
            typed,
            QStringLiteral(" ecole.example/qb "),
            QStringLiteral("https://ecole.example/qb/"),
            true,
            std::nullopt },
        { "bare code, http server",
            R::freshJoin,
            typed,
            QStringLiteral("http://ecole.example/qb"),
            std::nullopt,
            true,
            insecure },
        { "bare code, server with a space",
            R::freshJoin,
            typed,
            QStringLiteral("ecole example"),
            std::nullopt,
            true,
            QStringLiteral("Adresse du serveur non valable.") },
        { "bare code, new key",
            R::replaceKey,
            typed,
            {},
            QStringLiteral("https://ecole.example/qb/"),
            false,
            std::nullopt },
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        InvitationJoin::Inputs inputs;
        inputs.mode = c.mode;
        // A new join for each case, so that no text or error is carried from one row to the next.
        InvitationJoin join(inputs, computer.services());
        join.setServerText(c.server);
        join.setText(c.text);
        EXPECT_EQ(join.needsServer(), c.needsServer);
        EXPECT_EQ(join.parseError(), c.error);
        // Both sides are compared for presence first, which protects the reads of link() below.
        ASSERT_EQ(join.link().has_value(), c.root.has_value());
        if (c.root) {
            EXPECT_EQ(join.link()->code, code);
            ASSERT_TRUE(join.link()->serverBase);
            EXPECT_EQ(join.link()->serverBase->toString(), *c.root);
        }
    }
}

TEST_F(InvitationJoinTest, OpenedLinkKeepsItsServerWhileTheFieldShowsItsCode)
{
    const QString code = QStringLiteral("ABCDEFGHJKMNPQRSTVWXYZ012345");
    for (const QString& root :
        { QStringLiteral("https://ecole.example/qb/"), QStringLiteral("http://ecole.example/") }) {
        SCOPED_TRACE(root.toStdString());
        InvitationJoin::Inputs inputs;
        // The link arrives already parsed, as when the application is opened by it, and not as
        // text in the field.
        inputs.initial = InvitationLink { code, QUrl(root) };
        InvitationJoin join(inputs, computer.services());
        join.appear();
        // The field shows only the grouped code, without the server. Read as typed text it would
        // be a bare code, so the join has to remember which server came with it.
        EXPECT_EQ(join.text(), InvitationRules::formattedCode(code));
        const bool secure = root.startsWith(QLatin1String("https"));
        // Being already parsed does not exempt a link from the https rule: the http one gives an
        // error and no link.
        EXPECT_EQ(join.link().has_value(), secure);
        EXPECT_EQ(join.parseError().has_value(), !secure);
        // Another code typed over it is a bare code again.
        join.setText(QStringLiteral("ZZZZ-EFGH-JKMN-PQRS-TVWX-YZ01-2345"));
        EXPECT_TRUE(join.needsServer());
        EXPECT_FALSE(join.link());
    }
}

TEST_F(InvitationJoinTest, EntryChangeClearsTheRefusalAndNotMe)
{
    auto join = joinFor(InvitationRoute::freshJoin);
    enter(*join, server.addInvitation(QStringLiteral("742d3100-0000-0000-0000-000000000000")));
    join->setNotMe(true);
    // Written after the preview, so the invitation looked usable when entered and the check made
    // by join() is what refuses it.
    computer.settings.setString(SettingsKeys::syncServerURL, QStringLiteral("https://ecole.example/api/sync.php"));
    TestSupport::await(join->join());
    EXPECT_TRUE(join->exchangeError());
    // The added blank leaves the code unchanged, so it is the edit itself that clears the refusal
    // and the "not me" mark, not a different invitation.
    join->setText(join->text() + QLatin1Char(' '));
    EXPECT_FALSE(join->notMe());
    EXPECT_FALSE(join->exchangeError());
}

TEST_F(InvitationJoinTest, QuickChangesAskOnePreview)
{
    const QString first = server.addInvitation(QStringLiteral("742d3100-0000-0000-0000-000000000000"));
    const QString second = server.addInvitation(QStringLiteral("742d3100-0000-0000-0000-000000000000"));
    auto join = joinFor(InvitationRoute::freshJoin);
    // Counted after the invitations and the join are made, so that only requests caused by the
    // typing are measured.
    const qsizetype before = server.requests().size();
    join->setText(server.invitationLink(first));
    // No events run between the two calls, so the second link replaces the first before its
    // preview is asked. The one request must carry the second code.
    join->setText(server.invitationLink(second));
    ASSERT_TRUE(TestSupport::waitUntil([&join]() { return join->preview().has_value(); }));
    ASSERT_EQ(server.requests().size(), before + 1);
    EXPECT_TRUE(server.requests().last().url.query().contains(second));
}

} // namespace
