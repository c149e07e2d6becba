/*
 * Checks where an opened invitation leads: to a sheet in one of the join modes, or to a refusal
 * with a sentence for the user. The tests go through the local `route` wrapper, which waits for
 * the coroutine and gives it a fake previewer in place of a server. What decides is the link's
 * server, the configured synchronisation address, whether the computer holds data, and the teacher
 * it is known to belong to. The fake counts its calls, so the tests also fix when the server is
 * asked at all.
 */
#include <gtest/gtest.h>

#include "services/invitations/OpenedInvitations.h"
#include "support/TestSupport.h"

namespace {

const QString code = QStringLiteral("ABCDEFGHJKMNPQRSTVWXYZ012345");
const QString schoolSync = QStringLiteral("https://ecole.example/quillbrook/api/sync.php");

class FakePreviewer : public InvitationPreviewer
{
public:
    // Left empty, a preview fails with `failure` as its message; one object can so play both a
    // server that answers and one that does not.
    std::optional<InvitationPreview> answer;
    QString failure;
    int calls = 0;

    // As this is a coroutine, the exception is kept in the task and comes out where the task is
    // awaited.
    QCoro::Task<InvitationPreview> preview(QUrl, QString) override
    {
        ++calls;
        if (!answer) {
            throw InvitationClientError(failure);
        }
        InvitationPreview copy = *answer; // co_return of a non-const lvalue moves from it
        co_return copy;
    }
};

InvitationLink link(std::optional<QString> root = std::nullopt)
{
    InvitationLink result;
    result.code = code;
    if (root) {
        result.serverBase = QUrl(*root);
    }
    return result;
}

// The default previewer has no answer, so a preview asked for unexpectedly ends in a refusal and
// the test's check on the sheet fails.
OpenedInvitations::Outcome route(const InvitationLink& invitation,
    const QString& server,
    bool localData,
    std::optional<QString> caller = std::nullopt,
    std::shared_ptr<FakePreviewer> previewer = std::make_shared<FakePreviewer>())
{
    return TestSupport::await(OpenedInvitations::route(invitation, server, localData, caller, previewer));
}

TEST(OpenedInvitations, NoServerAnywhereJoinsWithTheLinkAsItCame)
{
    const auto fresh = route(link(), {}, false);
    ASSERT_TRUE(fresh.sheet);
    EXPECT_EQ(fresh.sheet->mode, InvitationRoute::freshJoin);
    EXPECT_FALSE(fresh.sheet->link.serverBase);

    // An address made of spaces counts as none; the local data alone then changes the mode.
    const auto kept = route(link(), QStringLiteral("   "), true);
    ASSERT_TRUE(kept.sheet);
    EXPECT_EQ(kept.sheet->mode, InvitationRoute::joinWithLocalData);
}

TEST(OpenedInvitations, LinkNamingItsServerOnAComputerWithoutOne)
{
    const auto outcome = route(link(QStringLiteral("https://ecole.example/quillbrook/")), {}, false);
    ASSERT_TRUE(outcome.sheet);
    EXPECT_EQ(outcome.sheet->mode, InvitationRoute::freshJoin);
    EXPECT_EQ(outcome.sheet->link.serverBase, QUrl(QStringLiteral("https://ecole.example/quillbrook/")));
}

TEST(OpenedInvitations, LinkWithoutServerUsesTheConfiguredOne)
{
    // Local data is present here, yet the mode is `replaceKey`: once the server is the configured
    // one, that flag no longer decides. The base address is the configured one without its
    // `api/sync.php`.
    const auto outcome = route(link(), schoolSync, true);
    ASSERT_TRUE(outcome.sheet);
    EXPECT_EQ(outcome.sheet->mode, InvitationRoute::replaceKey);
    EXPECT_EQ(outcome.sheet->link.serverBase, QUrl(QStringLiteral("https://ecole.example/quillbrook/")));
}

TEST(OpenedInvitations, CaseAndTrailingSlashesDoNotMakeAnotherServer)
{
    // Scheme and host differ only in case, and the two final slashes are ignored; the path is
    // spelt alike on both sides.
    const auto outcome = route(link(QStringLiteral("https://ecole.example/quillbrook/")),
        QStringLiteral("HTTPS://Ecole.Example/quillbrook/api/sync.php//"),
        false);
    ASSERT_TRUE(outcome.sheet);
    EXPECT_EQ(outcome.sheet->mode, InvitationRoute::replaceKey);
}

TEST(OpenedInvitations, AnotherServerIsRefusedByName)
{
    const auto outcome = route(link(QStringLiteral("https://autre.example/")), schoolSync, false);
    EXPECT_FALSE(outcome.sheet);
    EXPECT_EQ(outcome.refusal, QStringLiteral("Cet ordinateur est déjà relié à ecole.example."));
}

TEST(OpenedInvitations, SameServerWithKnownTeacherAsksThePreview)
{
    auto previewer = std::make_shared<FakePreviewer>();
    previewer->answer = InvitationPreview {
        QStringLiteral("École"), QStringLiteral("t-1"), QStringLiteral("Anne"), QStringLiteral("Dubois"), {}
    };

    const auto same = route(link(), schoolSync, false, QStringLiteral("t-1"), previewer);
    ASSERT_TRUE(same.sheet);
    EXPECT_EQ(same.sheet->mode, InvitationRoute::replaceKey);

    // The same previewer answers again with teacher t-1, which differs from t-2. Two calls in all:
    // the first answer is not reused.
    const auto other = route(link(), schoolSync, false, QStringLiteral("t-2"), previewer);
    EXPECT_FALSE(other.sheet);
    EXPECT_EQ(other.refusal,
        QStringLiteral("Cette invitation est pour Anne Dubois, pas pour l'enseignant de cet ordinateur."));
    EXPECT_EQ(previewer->calls, 2);
}

TEST(OpenedInvitations, UnknownTeacherNeverContactsTheServer)
{
    auto previewer = std::make_shared<FakePreviewer>();
    const auto outcome = route(link(), schoolSync, false, std::nullopt, previewer);
    ASSERT_TRUE(outcome.sheet);
    EXPECT_EQ(outcome.sheet->mode, InvitationRoute::replaceKey);
    EXPECT_EQ(previewer->calls, 0);
}

TEST(OpenedInvitations, FailedPreviewIsRefusedWithItsMessage)
{
    auto previewer = std::make_shared<FakePreviewer>();
    previewer->failure = QStringLiteral("Le serveur ne répond pas.");
    const auto outcome = route(link(), schoolSync, false, QStringLiteral("t-1"), previewer);
    EXPECT_FALSE(outcome.sheet);
    EXPECT_EQ(outcome.refusal, QStringLiteral("Le serveur ne répond pas."));
}

TEST(OpenedInvitations, EachRequestHasItsOwnId)
{
    EXPECT_NE(route(link(), {}, false).sheet->id, route(link(), {}, false).sheet->id);
}

TEST(OpenedInvitations, ServerNameFallsBackToHostThenText)
{
    EXPECT_EQ(OpenedInvitations::serverName(schoolSync), QStringLiteral("ecole.example"));
    // Without the usual `api/sync.php` ending the host still serves as the name; text with no host
    // comes back unchanged.
    EXPECT_EQ(OpenedInvitations::serverName(QStringLiteral("https://serveur.example/sync")),
        QStringLiteral("serveur.example"));
    EXPECT_EQ(OpenedInvitations::serverName(QStringLiteral("pas une adresse")), QStringLiteral("pas une adresse"));
}

} // namespace
