/*
 * Checks the text rules behind invitations with tables of inputs and expected results. parse turns
 * pasted text into a code and perhaps a server root, or throws; base takes a stored sync address
 * back to its root and endpoint goes the other way; canonical gives addresses a form to compare,
 * and formattedCode one to show. The parse table runs as one test per row, the other tables as
 * loops that name the failing row. The tests share no changing state, so their order does not
 * matter.
 */
#include <optional>

#include <gtest/gtest.h>

#include <QString>
#include <QUrl>

#include "services/invitations/InvitationRules.h"

namespace {

using Kind = InvitationLinkError::Kind;

const char* const kCode = "ABCD2345EFGH6789JKMN0PQRSTVW";

struct ParseCase
{
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    const char* text;
    const char* code; // expected code; nullptr when parsing fails
    const char* server; // expected server root; nullptr for none
    // Read only when code is nullptr. The default covers text that is no invitation; rows with an
    // http server override it.
    Kind failure = Kind::NotAnInvitation;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParseCase. Without it a failure would print the bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

class ParseTest : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseTest, ReadsTheInvitationOrRefusesIt)
{
    const ParseCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    if (c.code == nullptr) {
        try {
            InvitationRules::parse(text);
            // Reached only when parse did not throw, which is the failure for a row without an
            // expected code.
            ADD_FAILURE() << "parsed";
        } catch (const InvitationLinkError& error) {
            EXPECT_EQ(error.kind(), c.failure);
        }
        // Without this return a refused text would be parsed again below, outside the try.
        return;
    }
    const InvitationLink link = InvitationRules::parse(text);
    EXPECT_EQ(link.code, QString::fromLatin1(c.code));
    if (c.server == nullptr) {
        EXPECT_FALSE(link.serverBase.has_value());
    } else {
        ASSERT_TRUE(link.serverBase.has_value());
        EXPECT_EQ(link.serverBase->toString(), QString::fromUtf8(c.server));
    }
}

// The kinds are tried in order, and the first link found decides. An application link with C=
// instead of c= is refused although a good web link follows it, and a web link without a code is
// refused although a bare code follows. Only text without a link is read as a bare code, which
// must then have exactly 28 characters: 27 and 29 both fail.
INSTANTIATE_TEST_SUITE_P(InvitationRules,
    ParseTest,
    ::testing::Values(
        // Application links.
        ParseCase { "appLink", "quillbrook://invite?c=ABCD2345EFGH6789JKMN0PQRSTVW", kCode, nullptr },
        ParseCase { "appLinkCapitalsAndGroupedLowerCaseCode",
            "QuillBrook://INVITE?c=abcd-2345-efgh-6789-jkmn-0pqr-stvw",
            kCode,
            nullptr },
        ParseCase { "appLinkEndingASentence",
            "Voici votre lien : quillbrook://invite?c=ABCD2345EFGH6789JKMN0PQRSTVW.",
            kCode,
            nullptr },
        ParseCase { "appLinkInBrackets", "(quillbrook://invite?c=ABCD2345EFGH6789JKMN0PQRSTVW)", kCode, nullptr },
        ParseCase { "appLinkInFrenchQuotes",
            "\u00AB quillbrook://invite?c=ABCD2345EFGH6789JKMN0PQRSTVW\u00BB !",
            kCode,
            nullptr },
        ParseCase { "appLinkWithEncodedServer",
            "quillbrook://invite?c=ABCD2345EFGH6789JKMN0PQRSTVW&server=https%3A%2F%2FEcole.EXAMPLE.org%2FQb",
            kCode,
            "https://ecole.example.org/Qb/" },
        ParseCase {
            "appLinkWithEmptyServer", "quillbrook://invite?c=ABCD2345EFGH6789JKMN0PQRSTVW&server=", kCode, nullptr },
        ParseCase { "appLinkWithHttpServer",
            "quillbrook://invite?c=ABCD2345EFGH6789JKMN0PQRSTVW&server=http%3A%2F%2Fexample.org",
            nullptr,
            nullptr,
            Kind::InsecureServer },
        ParseCase { "appLinkWithServerWithoutScheme",
            "quillbrook://invite?c=ABCD2345EFGH6789JKMN0PQRSTVW&server=example.org",
            nullptr,
            nullptr },
        ParseCase { "appLinkWithCapitalParameterIgnoresTheWebLink",
            "quillbrook://invite?C=ABCD2345EFGH6789JKMN0PQRSTVW "
            "https://example.org/invite.php?c=ABCD2345EFGH6789JKMN0PQRSTVW",
            nullptr,
            nullptr },
        ParseCase { "appLinkWithShortCode", "quillbrook://invite?c=ABCD2345", nullptr, nullptr },
        // Web links.
        ParseCase { "webLinkInAMail",
            "Bonjour,\nCliquez sur https://Ecole.Example.org/quillbrook/invite.php?c="
            "ABCD2345EFGH6789JKMN0PQRSTVW pour rejoindre l'\u00E9cole.",
            kCode,
            "https://ecole.example.org/quillbrook/" },
        ParseCase { "webLinkWithCapitalScript",
            "<https://example.org/INVITE.PHP?c=ABCD2345EFGH6789JKMN0PQRSTVW>",
            kCode,
            "https://example.org/" },
        ParseCase { "webLinkOverHttp",
            "http://example.org/invite.php?c=ABCD2345EFGH6789JKMN0PQRSTVW",
            nullptr,
            nullptr,
            Kind::InsecureServer },
        ParseCase { "webLinkWithoutCodeAndMoreText",
            "https://example.org/invite.php?x=1 ABCD2345EFGH6789JKMN0PQRSTVW",
            nullptr,
            nullptr },
        // Bare codes.
        ParseCase { "bareCodeWithBlanksAndLetterO", "  abcd 2345 efgh 6789 jkmn opqr stvw\n", kCode, nullptr },
        ParseCase {
            "bareCodeWithIAndL", "iBCD-2345-EFGH-6789-JKMN-0PQR-STVl", "1BCD2345EFGH6789JKMN0PQRSTV1", nullptr },
        ParseCase { "bareCodeOf27", "ABCD2345EFGH6789JKMN0PQRSTV", nullptr, nullptr },
        ParseCase { "bareCodeOf29", "ABCD2345EFGH6789JKMN0PQRSTVWX", nullptr, nullptr },
        ParseCase { "bareCodeWithU", "ABCD2345EFGH6789JKMN0PQRSTVU", nullptr, nullptr },
        ParseCase { "emptyText", "", nullptr, nullptr }),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(InvitationRulesErrors, CarryTheirFrenchMessages)
{
    // Users read these sentences as they stand, so they are compared in full and any change of
    // wording shows here.
    EXPECT_EQ(NotAnInvitationError().message(), QStringLiteral("Ce lien ne contient pas d'invitation Quillbrook."));
    EXPECT_EQ(InsecureServerError().message(),
        QStringLiteral("Adresse non sécurisée : une invitation passe toujours par une adresse https."));
}

TEST(InvitationRulesBase, FindsTheServerRootOfAStoredAddress)
{
    const struct
    {
        // Blanks and line ends around the address are dropped. The rest must be a full address
        // ending in api/sync.php, in that case: /API/ or another script gives no root.
        const char* syncUrl;
        const char* root; // nullptr for none
    } cases[] = {
        { "https://ecole.example.org/qb/api/sync.php\n", "https://ecole.example.org/qb/" },
        { "  https://example.org/api/sync.php\t", "https://example.org/" },
        { "https://example.org/API/sync.php", nullptr },
        { "https://example.org/api/pull.php", nullptr },
        { "api/sync.php", nullptr },
        { "", nullptr },
    };
    for (const auto& c : cases) {
        const std::optional<QUrl> root = InvitationRules::base(QString::fromLatin1(c.syncUrl));
        if (c.root == nullptr) {
            EXPECT_FALSE(root.has_value()) << c.syncUrl;
        } else {
            ASSERT_TRUE(root.has_value()) << c.syncUrl;
            // What is left after removing api/sync.php keeps its final slash, the form parse gives
            // too.
            EXPECT_EQ(root->toString(), QString::fromLatin1(c.root)) << c.syncUrl;
        }
    }
}

TEST(InvitationRulesEndpoint, AppendsTheScriptUnderApi)
{
    const struct
    {
        const char* root;
        const char* name;
        const char* url;
    } cases[] = {
        { "https://example.org/qb/", "invite.php", "https://example.org/qb/api/invite.php" },
        { "https://example.org/qb", "invite.php", "https://example.org/qb/api/invite.php" },
        { "https://example.org:8443/", "devices.php", "https://example.org:8443/api/devices.php" },
    };
    for (const auto& c : cases) {
        const QUrl url = InvitationRules::endpoint(QString::fromLatin1(c.name), QUrl(QString::fromLatin1(c.root)));
        EXPECT_EQ(url.toString(), QString::fromLatin1(c.url)) << c.root;
    }
}

TEST(InvitationRulesCanonical, GivesOneFormPerServer)
{
    const struct
    {
        // Unlike parse, canonical lowers the folder as well, so /QB/ and /qb/ compare equal. Its
        // result is for comparing: it has lost the case of the path and its final slashes. Text
        // that is no address is lowered and trimmed all the same, without an error.
        const char* address;
        const char* form;
    } cases[] = {
        { "https://Example.org/QB/api/sync.php", "https://example.org/qb/api/sync.php" },
        { " \thttps://example.org/qb/api/sync.php///\t ", "https://example.org/qb/api/sync.php" },
        { "HTTPS://EXAMPLE.ORG/", "https://example.org" },
        { "Pas une adresse ", "pas une adresse" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InvitationRules::canonical(QString::fromUtf8(c.address)), QString::fromUtf8(c.form)) << c.address;
    }
}

TEST(InvitationRulesCanonical, MatchesAStoredAddressWithTheInvitationsServer)
{
    // Follows the whole comparison: the invitation's server is parsed, turned into its sync
    // address and compared in canonical form with a stored address that differs in case and
    // blanks.
    const InvitationLink link = InvitationRules::parse(
        QStringLiteral("quillbrook://invite?c=ABCD2345EFGH6789JKMN0PQRSTVW&server=https%3A%2F%2FExample.org%2Fqb"));
    ASSERT_TRUE(link.serverBase.has_value());
    const QUrl invited = InvitationRules::endpoint(QStringLiteral("sync.php"), *link.serverBase);
    EXPECT_EQ(InvitationRules::canonical(QStringLiteral(" https://EXAMPLE.org/qb/api/sync.php ")),
        InvitationRules::canonical(invited.toString(QUrl::FullyEncoded)));
    // The other host keeps the check honest: a canonical that returned the same text for
    // everything would pass the comparison above.
    EXPECT_NE(InvitationRules::canonical(QStringLiteral("https://other.example.org/qb/api/sync.php")),
        InvitationRules::canonical(invited.toString(QUrl::FullyEncoded)));
}

} // namespace

TEST(InvitationRulesFormat, CodesShowInGroupsOfFour)
{
    // Hyphens go between groups only, so 28 characters become 34 with six hyphens.
    EXPECT_EQ(InvitationRules::formattedCode(QStringLiteral("ABCDEFGHJKMNPQRSTVWXYZ012345")),
        QStringLiteral("ABCD-EFGH-JKMN-PQRS-TVWX-YZ01-2345"));
    EXPECT_EQ(InvitationRules::formattedCode(QString()), QString());
    // Any length is accepted: a last group may be short, a single full group gets no hyphen after
    // it, and empty text stays empty.
    EXPECT_EQ(InvitationRules::formattedCode(QStringLiteral("ABCDEF")), QStringLiteral("ABCD-EF"));
    EXPECT_EQ(InvitationRules::formattedCode(QStringLiteral("ABCD")), QStringLiteral("ABCD"));
}
