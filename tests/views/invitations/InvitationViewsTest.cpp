/*
 * Checks the screens that attach a computer to a school's server by invitation, and the section
 * that lists an account's computers, invites more and revokes them. The text helpers are tested
 * alone; the other tests run the widgets against a SchoolServer and a SyncComputer that share the
 * key "cle-a", so an invitation added on the server is previewed and exchanged by the join code
 * itself. Answers arrive later than the click that asks for them: a test acts on a widget, waits
 * until the screen or the join's progress has changed, then looks at the widgets, the server, the
 * settings or the stored key.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

#include "platform/SettingsKeys.h"
#include "services/invitations/InvitationRules.h"
#include "services/invitations/MyComputersModel.h"
#include "support/SchoolServer.h"
#include "support/SyncComputer.h"
#include "support/TestSupport.h"
#include "views/invitations/InvitationJoinView.h"
#include "views/invitations/MyComputersSection.h"
#include "views/invitations/UseInvitationSheet.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/MessageBoxes.h"

namespace {

TEST(InvitationTexts, DaysCountsAndTheInvitationsMail)
{
    // A timestamp is cut to its day and a full ISO date is turned around; text without a full date
    // comes back as it is, so "2026-12" stays readable instead of becoming empty.
    const struct
    {
        QString text;
        QString day;
    } days[] = {
        { QStringLiteral("2026-12-14T10:00:00Z"), QStringLiteral("14/12/2026") },
        { QStringLiteral("2026-12-14"), QStringLiteral("14/12/2026") },
        { QStringLiteral("14 décembre"), QStringLiteral("14 décembre") },
        { QStringLiteral("2026-12"), QStringLiteral("2026-12") },
    };
    for (const auto& d : days) {
        EXPECT_EQ(InvitationJoinView::dayText(d.text), d.day) << d.text.toStdString();
    }
    // French keeps the singular for zero, so "étudiant" takes its "s" from two on, while "cours"
    // never changes.
    EXPECT_EQ(InvitationJoinView::countsText(0, 1), QStringLiteral("0 cours · 1 étudiant"));
    EXPECT_EQ(InvitationJoinView::countsText(3, 0), QStringLiteral("3 cours · 0 étudiant"));
    EXPECT_EQ(InvitationJoinView::countsText(1, 2), QStringLiteral("1 cours · 2 étudiants"));

    // With no last use the detail stops after the date of adding; once lastUsedAt is set, the
    // second half follows the "·".
    AccountDevice device {
        QStringLiteral("d1"), QStringLiteral("Portable"), QStringLiteral("2026-01-05T08:00:00Z"), std::nullopt, false
    };
    EXPECT_EQ(MyComputersSection::detail(device), QStringLiteral("ajouté le 05/01/2026"));
    device.lastUsedAt = QStringLiteral("2026-02-03");
    EXPECT_EQ(MyComputersSection::detail(device),
        QStringLiteral("ajouté le 05/01/2026 · dernière synchronisation le 03/02/2026"));
    EXPECT_EQ(MyComputersSection::revokeTitle(device), QStringLiteral("Révoquer Portable ?"));
    EXPECT_EQ(MyComputersSection::revokeMessage(device), QStringLiteral("Il ne pourra plus se synchroniser."));
    // For the computer in use the title says "cet ordinateur" in place of its name, and the
    // message goes on to tell how to reconnect. With no device at all the title is empty.
    device.isThisComputer = true;
    EXPECT_EQ(MyComputersSection::revokeTitle(device), QStringLiteral("Révoquer cet ordinateur ?"));
    EXPECT_TRUE(MyComputersSection::revokeMessage(device).endsWith(QStringLiteral("pour le reconnecter.")));
    EXPECT_EQ(MyComputersSection::revokeTitle(std::nullopt), QString());

    const CreatedInvitation made { QStringLiteral("abcdefghjkmnpqrstvwxyz012345"),
        QStringLiteral("https://ecole.example/qb/invite.php?c=ABCD"),
        QStringLiteral("2026-12-14T10:00:00Z") };
    // The server's address is what precedes "invite.php". The match respects case, so a link
    // ending in "INVITE.PHP" is returned whole.
    EXPECT_EQ(MyComputersSection::serverOfLink(made.link), QStringLiteral("https://ecole.example/qb/"));
    EXPECT_EQ(MyComputersSection::serverOfLink(QStringLiteral("https://x/INVITE.PHP")),
        QStringLiteral("https://x/INVITE.PHP"));
    // The 28 characters are put in capitals and cut into seven groups of four. Text that is not a
    // code is left untouched, without capitals or dashes.
    EXPECT_EQ(MyComputersSection::shownCode(made.code), QStringLiteral("ABCD-EFGH-JKMN-PQRS-TVWX-YZ01-2345"));
    EXPECT_EQ(MyComputersSection::shownCode(QStringLiteral("pas un code")), QStringLiteral("pas un code"));
    const QString body = MyComputersSection::mailBody(made);
    EXPECT_EQ(body,
        QStringLiteral("Pour ajouter cet ordinateur à Quillbrook, ouvrez ce lien :\n"
                       "https://ecole.example/qb/invite.php?c=ABCD\n\n"
                       "ou tapez le code : ABCD-EFGH-JKMN-PQRS-TVWX-YZ01-2345 (adresse du serveur : "
                       "https://ecole.example/qb/)\n\n"
                       "Valable jusqu'au 14/12/2026, une seule fois."));
    // An empty recipient still gives a valid mailto address, with an empty path, so the mail can
    // be opened before anyone is named.
    for (const QString& recipient : { QString(), QStringLiteral("camille@ecole.example") }) {
        const std::optional<QUrl> mail = MyComputersSection::mailAddress(recipient, made);
        ASSERT_TRUE(mail);
        EXPECT_EQ(mail->scheme(), QStringLiteral("mailto"));
        EXPECT_EQ(mail->path(), recipient);
        // The mail program reads back the subject and the body with "&", "?" and line feeds intact.
        const QUrlQuery query(mail->query(QUrl::FullyEncoded));
        EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
            QStringLiteral("Invitation Quillbrook"));
        EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), body);
    }
}

// The result holds bare pointers to the computer's settings and sync service, so the computer must
// outlive each view built from it. Here it is a member of the fixture and the views are locals of
// the tests.
InvitationJoin::Services services(SyncComputer& computer)
{
    return { &computer.settings, computer.sync.get(), fixedQueue(*computer.queue) };
}

class InvitationScreens : public ::testing::Test
{
protected:
    // The members are built before this body runs: the computer already holds "cle-a" when the
    // server learns that the key belongs to teacher t-1.
    InvitationScreens()
    {
        server.setTeacherName(QStringLiteral("t-1"), QStringLiteral("Camille"), QStringLiteral("Martin"));
        server.addKey(QStringLiteral("cle-a"), SchoolServer::Caller(QStringLiteral("t-1"), false));
    }
    template <typename T> T* find(QWidget& root, const char* id) { return root.findChild<T*>(QString::fromLatin1(id)); }

    // Declared before the computer, which is built from it and must be destroyed first.
    SchoolServer server;
    SyncComputer computer { server, QStringLiteral("cle-a") };
};

TEST_F(InvitationScreens, EntryOffersTheJoinOnlyWithAPreviewAndReturnPressesIt)
{
    // No initial invitation is given, so the view opens on its field and the join button stays
    // hidden until a typed code has brought a preview.
    InvitationJoin::Inputs inputs;
    inputs.mode = InvitationRoute::replaceKey;
    InvitationJoinView view(inputs, services(computer), QString());
    view.resize(520, 600);
    view.show();
    QApplication::setActiveWindow(&view);
    auto* join = find<QPushButton>(view, "onboarding.invite.join");
    auto* notMe = find<QPushButton>(view, "onboarding.invite.notMe");
    ASSERT_TRUE(join && notMe);
    EXPECT_FALSE(find<QPushButton>(view, "onboarding.invite.back")->isVisible());
    EXPECT_FALSE(join->isVisible());

    auto* field = find<QLineEdit>(view, "onboarding.invite.field");
    QTest::keyClicks(field, server.addInvitation(QStringLiteral("t-1")));
    // The preview needs the server's answer, so the button cannot be expected right after the last
    // key.
    ASSERT_TRUE(TestSupport::waitUntil([join]() { return join->isVisible(); }));
    auto* card = find<QWidget>(view, "onboarding.invite.preview");
    EXPECT_TRUE(card->isVisible());
    TestSupport::saveRender(view, QStringLiteral("invitation-join-entry"), false);

    QTest::mouseClick(notMe, Qt::LeftButton);
    EXPECT_FALSE(join->isVisible());
    EXPECT_FALSE(card->isVisible());
    // The focus came back to the field with its text selected: type after it.
    field->end(false);
    // The space changes the text but not the code it holds. The preview is back at once, which is
    // why no wait follows.
    QTest::keyClick(field, Qt::Key_Space);
    EXPECT_TRUE(join->isVisible());

    // Return in the field presses the join button. Reaching the done stage means the exchange with
    // the server is over, not just begun.
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(TestSupport::waitUntil(
        [&view]() { return view.join().progress() && view.join().progress()->stage == JoinProgress::Stage::done; }));
    auto* open = find<QPushButton>(view, "onboarding.invite.open");
    EXPECT_TRUE(open->isVisible());
    EXPECT_EQ(find<QLabel>(view, "onboarding.invite.counts")->text(), QStringLiteral("0 cours · 0 étudiant"));
    int finished = 0;
    // Connected after the join is done, so the count covers the press on the open button and
    // nothing earlier.
    QObject::connect(&view, &InvitationJoinView::finished, [&finished]() { ++finished; });
    QTest::keyClick(open, Qt::Key_Return);
    EXPECT_EQ(finished, 1);
}

TEST_F(InvitationScreens, SheetChoosesItsRouteFromWhatTheComputerHolds)
{
    // The route depends on three things: a restored address, the address stored in the settings,
    // and whether changes wait in sync_outbox. The name labels the failures of a case.
    struct Case
    {
        const char* name;
        std::optional<QString> restored;
        QString stored;
        bool outbox;
        InvitationRoute route;
    };
    // An address, restored or stored, leads to replaceKey even when changes are waiting, as
    // "configured server" shows. Without one, waiting changes choose joinWithLocalData and an
    // empty outbox freshJoin. A stored address made of spaces counts as none.
    const QList<Case> cases {
        { "blank address, empty database", std::nullopt, QStringLiteral("  "), false, InvitationRoute::freshJoin },
        { "restored server",
            QStringLiteral("https://a.example/api/sync.php"),
            QString(),
            false,
            InvitationRoute::replaceKey },
        { "configured server", std::nullopt, server.syncAddress(), true, InvitationRoute::replaceKey },
        { "waiting changes", std::nullopt, QString(), true, InvitationRoute::joinWithLocalData },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one computer, so each writes both the address and the outbox afresh;
        // otherwise the address of "configured server" would still stand in "waiting changes".
        computer.settings.setString(SettingsKeys::syncServerURL, c.stored);
        // The last two cases write the same row one after the other, hence the replacing insert.
        computer.exec(c.outbox ? QStringLiteral("INSERT OR REPLACE INTO sync_outbox (entity, record_id, op, seq) "
                                                "VALUES ('students', 'x', 'upsert', 1)")
                               : QStringLiteral("DELETE FROM sync_outbox"));
        UseInvitationSheet sheet(c.restored, services(computer));
        sheet.show();
        // The sheet settles its route after it is shown, so mode() is empty at first and
        // joinView() is read after the wait.
        ASSERT_TRUE(TestSupport::waitUntil([&sheet]() { return sheet.mode().has_value(); }));
        EXPECT_EQ(*sheet.mode(), c.route);
        ASSERT_TRUE(sheet.joinView());
        EXPECT_TRUE(sheet.joinView()->join().text().isEmpty());
    }
}

// Escape, Ctrl+W and the window's close do nothing while the code is exchanged: the
// server spends the invitation, and its key is stored. An invitation that names no
// teacher has no "pour" line.
TEST_F(InvitationScreens, TheSheetStaysWhileTheInvitationIsExchanged)
{
    server.setTeacherName(QString(), QString(), QString());
    const QString code = server.addInvitation(std::nullopt);
    // The parsed link goes straight into the sheet, so the preview appears without anything being
    // typed.
    InvitationJoinSheet sheet(
        InvitationRules::parse(server.invitationLink(code)), InvitationRoute::replaceKey, services(computer));
    sheet.show();
    QApplication::setActiveWindow(&sheet);
    auto* join = find<QPushButton>(sheet, "onboarding.invite.join");
    ASSERT_TRUE(TestSupport::waitUntil([join]() { return join->isVisible(); }));
    // A hidden label may keep such a text; a label fails here when it is both visible and starts
    // with "pour".
    for (QLabel* label : find<QWidget>(sheet, "onboarding.invite.preview")->findChildren<QLabel*>()) {
        EXPECT_FALSE(label->isVisible() && label->text().startsWith(QStringLiteral("pour")))
            << label->text().toStdString();
    }

    QList<bool> stayed;
    // Runs inside the joinStarted signal, while the exchange is under way, and tries the three
    // ways out one by one. The results are gathered and compared once the join is over.
    QObject::connect(&sheet.joinView()->join(), &InvitationJoin::joinStarted, &sheet, [&sheet, &stayed]() {
        QTest::keyClick(&sheet, Qt::Key_Escape);
        stayed.append(sheet.isVisible());
        sheet.reject();
        stayed.append(sheet.isVisible());
        sheet.close();
        stayed.append(sheet.isVisible());
    });
    QTest::mouseClick(join, Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&sheet]() {
        const auto& progress = sheet.joinView()->join().progress();
        return progress && progress->stage == JoinProgress::Stage::done;
    }));
    // Three entries also show that joinStarted was emitted exactly once: a handler that never ran
    // would leave the list empty and fail here.
    EXPECT_EQ(stayed, (QList<bool> { true, true, true }));
    // A single key issued, the invitation spent and that same key stored on the computer: the
    // attempts to close neither interrupted the exchange nor started a second one.
    ASSERT_EQ(server.issuedKeys().size(), 1);
    EXPECT_TRUE(server.invitations().last().used);
    EXPECT_EQ(computer.secrets->item(SyncService::keyService(), SyncService::keyAccount()),
        server.issuedKeys().first().toUtf8());
    // Once the exchange is over the sheet closes again.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
}

// An invitation to a server whose certificate this computer does not recognise shows
// the certificate's fingerprint on its own screen; approved there, the invitation is
// asked for again and the join goes through, by link as by code. Nothing is spent
// before the approval.
TEST_F(InvitationScreens, AnUnrecognisedCertificateIsApprovedFromTheInvitationsScreen)
{
    for (const bool byLink : { true, false }) {
        SCOPED_TRACE(byLink ? "link" : "code");
        // Both passes use the same computer. The approval given in the first would let the second
        // through without a question, so the two settings are put back.
        computer.settings.setStringList(SyncTransport::approvalsKey(), {});
        computer.settings.setBool(SyncTransport::selfSignedKey(), false);
        // Each pass needs its own invitation, since the join at the end spends it.
        const QString code = server.addInvitation(QStringLiteral("t-1"));
        InvitationJoin::Inputs inputs;
        inputs.mode = InvitationRoute::replaceKey;
        // A link is handed over before the view exists, while a code is typed once the view is
        // shown and active; from the certificate on, both must behave alike.
        if (byLink) {
            inputs.initial = InvitationRules::parse(server.invitationLink(code));
        }
        InvitationJoinView view(inputs, services(computer), QString());
        view.resize(520, 640);
        view.show();
        QApplication::setActiveWindow(&view);
        if (!byLink) {
            QTest::keyClicks(find<QLineEdit>(view, "onboarding.invite.field"), code);
        }
        auto* approve = find<QPushButton>(view, "onboarding.invite.approve-certificate");
        auto* join = find<QPushButton>(view, "onboarding.invite.join");
        ASSERT_TRUE(approve && join);
        // The approval button takes the place of the preview: the lookup has stopped at the
        // certificate, so there is nothing to join yet.
        ASSERT_TRUE(TestSupport::waitUntil([approve]() { return approve->isVisible(); }));
        EXPECT_EQ(find<QLabel>(view, "onboarding.invite.certificate")->text(),
            QStringLiteral("Le certificat de 127.0.0.1 n'est pas reconnu. Vérifiez auprès de l'administrateur que "
                           "son empreinte SHA-256 est bien : ")
                + SyncTransport::formatFingerprint(server.fingerprint()));
        EXPECT_FALSE(join->isVisible());
        EXPECT_FALSE(server.invitations().last().used);
        if (byLink) {
            TestSupport::saveRender(view, QStringLiteral("invitation-join-certificate"), false);
        }

        QTest::mouseClick(approve, Qt::LeftButton);
        ASSERT_TRUE(TestSupport::waitUntil([join]() { return join->isVisible(); }));
        EXPECT_FALSE(approve->isVisible());
        // Approval leaves two traces, the fingerprint kept for this host and the self-signed
        // setting turned on.
        EXPECT_EQ(computer.sync->transport().approvedFingerprint(QStringLiteral("127.0.0.1")), server.fingerprint());
        EXPECT_TRUE(computer.settings.boolValue(SyncTransport::selfSignedKey(), false));
        QTest::mouseClick(join, Qt::LeftButton);
        ASSERT_TRUE(TestSupport::waitUntil([&view]() {
            return view.join().progress() && view.join().progress()->stage == JoinProgress::Stage::done;
        }));
        EXPECT_TRUE(server.invitations().last().used);
    }
}

TEST_F(InvitationScreens, ComputersSectionListsCreatesCopiesMailsAndRevokes)
{
    // Answers the message boxes for the length of the test, so the confirmation of the revocation
    // does not wait for a person.
    MessageBoxes::ScopedAnswers answers;
    TestSupport::await(computer.sync->syncBothWays()); // joins this computer to the server
    MyComputersModel model(*computer.sync, computer.settings, fixedQueue(*computer.queue));
    QList<QUrl> mails;
    bool mailOpens = false;
    QWidget pane;
    // The section belongs to the pane, which deletes it. The model and the variables captured by
    // the mail function are declared before the pane, so they are still there when the section
    // goes. That function records the address and returns false, as if no mail program had
    // answered.
    auto* section = new MyComputersSection(
        model,
        *computer.sync,
        computer.settings,
        [&mails, &mailOpens](const QUrl& url) {
            mails.append(url);
            return mailOpens;
        },
        &pane);
    pane.resize(560, 700);
    pane.show();
    TestSupport::await(section->reload());
    ASSERT_TRUE(section->isVisible());
    auto* list = find<QWidget>(*section, "prefs.sync.computers.list");
    ASSERT_TRUE(list && list->isVisible());
    // The button's name ends with the id of its device; dev-1 is the computer this test runs as.
    EXPECT_TRUE(list->findChild<QPushButton*>(QStringLiteral("prefs.sync.computers.revoke.dev-1")));

    QTest::mouseClick(find<QPushButton>(*section, "prefs.sync.computers.add"), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([section]() { return section->created().has_value(); }));
    auto* link = find<QLabel>(*section, "prefs.sync.computers.link");
    EXPECT_EQ(link->text(), section->created()->link);
    TestSupport::saveRender(pane, QStringLiteral("my-computers"), false);

    auto* copy = find<QPushButton>(*section, "prefs.sync.computers.copy");
    QTest::mouseClick(copy, Qt::LeftButton);
    // Plain text is the one format offered, so a paste gives the bare link wherever it lands.
    EXPECT_EQ(QApplication::clipboard()->mimeData()->formats(), QStringList { QStringLiteral("text/plain") });
    EXPECT_EQ(QApplication::clipboard()->text(), section->created()->link);
    EXPECT_EQ(copy->text(), QStringLiteral("Copié"));

    QTest::mouseClick(find<QPushButton>(*section, "prefs.sync.computers.mail"), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&mails]() { return !mails.isEmpty(); }));
    EXPECT_EQ(mails.first().path(), QString()); // no teacher row with an address here
    ASSERT_TRUE(TestSupport::waitUntil([section]() { return section->failureAlert().message().has_value(); }));
    EXPECT_EQ(*section->failureAlert().message(),
        QStringLiteral("E-mail non ouvert : Aucun programme de messagerie n'a répondu."));
    // Cleared so that the message checked next can come from nothing but the failed creation.
    section->failureAlert().setMessage(std::nullopt);

    // A failed creation keeps the block of the previous invitation.
    const CreatedInvitation first = *section->created();
    // The server answers 500 from here until the status is set back to 0.
    server.setForcedStatus(500, "{}");
    TestSupport::await(section->create());
    EXPECT_EQ(section->created(), first);
    EXPECT_EQ(section->failureAlert().message(),
        QStringLiteral("Invitation non créée : Erreur du serveur (500) — réessayez plus tard."));
    section->failureAlert().setMessage(std::nullopt);
    // Lifted before the revocation, which would otherwise meet the same 500 instead of the refusal
    // expected below.
    server.setForcedStatus(0);

    // Revoking this computer: its list gives way to the server's refusal.
    MessageBoxes::pushNextAnswer(QMessageBox::DestructiveRole);
    // The answer is queued ahead of this click because the confirmation is asked in response to
    // it; the destructive button is the one that goes through with the revocation.
    QTest::mouseClick(
        list->findChild<QPushButton*>(QStringLiteral("prefs.sync.computers.revoke.dev-1")), Qt::LeftButton);
    auto* error = find<QLabel>(*section, "prefs.sync.computers.error");
    ASSERT_TRUE(TestSupport::waitUntil([error]() { return error->isVisible(); }));
    EXPECT_EQ(error->text(),
        QStringLiteral(
            "Cet ordinateur n'a plus accès au serveur. Demandez une nouvelle invitation à votre administrateur."));
    // Losing access does not erase the server's address, so this still counts as a configured
    // server when a new invitation is used.
    EXPECT_EQ(computer.settings.stringValue(SettingsKeys::syncServerURL), server.syncAddress());
}

} // namespace
