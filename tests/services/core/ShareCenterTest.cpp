/*
 * Checks how ShareCenter picks the current provider among the entries registered with it, and how
 * its panel opens and closes as that choice changes. Entries are told apart by owner and token:
 * registering again under the same pair updates in place, a null provider or a release takes an
 * entry out, and after each such call the current provider is settled afresh. The last test needs
 * no center object: it pins the text of ShareProvider::signature() and what a provider that cannot
 * export returns.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "services/core/ShareCenter.h"
#include "support/TestSupport.h"

namespace {

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

ShareProvider provider(const char* key, std::optional<QString> reason = std::nullopt)
{
    ShareProvider p;
    p.key = u8(key);
    p.title = u8(key);
    p.formats = { ExportFormat::Pdf };
    // No reason means the provider can be used; with a reason the panel refuses to open.
    p.whyUnavailable = std::move(reason);
    return p;
}

QString currentKey(const ShareCenter& center)
{
    return center.provider() ? center.provider()->key : u8("(none)");
}

TEST(ShareCenterTest, TheLastOtherOwnerIsCurrentElseTheFirstMain)
{
    ShareCenter center;
    // The spy listens before the first registration, so that the count at the end covers every
    // call.
    QSignalSpy announced(&center, &ShareCenter::providerChanged);
    EXPECT_EQ(currentKey(center), u8("(none)"));
    center.openPanel();
    EXPECT_FALSE(center.isPanelOpen());

    center.registerProvider(provider("students"), ShareCenter::mainOwner());
    const QUuid mainToken = center.entries().first().token;
    const QUuid timetable = QUuid::createUuid();
    center.registerProvider(provider("timetable"), u8("horaires"), timetable);
    EXPECT_EQ(currentKey(center), u8("timetable"));
    // Main again without a token: replaced in place, keeping its token; the timetable stays current.
    center.registerProvider(provider("courses"), ShareCenter::mainOwner());
    EXPECT_EQ(center.entries().first().token, mainToken);
    EXPECT_EQ(currentKey(center), u8("timetable"));

    const QUuid report = QUuid::createUuid();
    center.registerProvider(provider("report"), u8("rapports"), report);
    center.registerProvider(provider("timetable2"), u8("horaires"), timetable);
    EXPECT_EQ(currentKey(center), u8("report")) << "an update in place does not move an entry";

    // A new instance of the report screen before the old one leaves.
    const QUuid newer = QUuid::createUuid();
    center.registerProvider(provider("report2"), u8("rapports"), newer);
    // Two entries share this owner, so the token decides which one leaves: the late release by the
    // old instance must not take the new one with it.
    center.release(u8("rapports"), report);
    EXPECT_EQ(currentKey(center), u8("report2"));
    // A null provider removes the entry of that owner and token, and the choice falls back to the
    // timetable.
    center.registerProvider(std::nullopt, u8("rapports"), newer);
    EXPECT_EQ(currentKey(center), u8("timetable2"));
    center.release(u8("horaires"));
    EXPECT_EQ(currentKey(center), u8("courses"));
    center.release(u8("personne"));
    EXPECT_EQ(currentKey(center), u8("courses"));
    EXPECT_EQ(center.entries().size(), 1);
    // Seven calls to registerProvider and three to release make ten; the release of an unknown
    // owner counts too, while openPanel adds none.
    EXPECT_EQ(announced.count(), 10) << "every resolution announces the provider";
}

TEST(ShareCenterTest, ThePanelFollowsTheKeyAndAvailability)
{
    ShareCenter center;
    center.registerProvider(provider("k", u8("Rien à exporter sur cet écran")), ShareCenter::mainOwner());
    center.openPanel();
    EXPECT_FALSE(center.isPanelOpen());
    center.registerProvider(provider("k"), ShareCenter::mainOwner());
    center.openPanel();
    // The second call leaves the panel open: openPanel is not a toggle.
    center.openPanel();
    EXPECT_TRUE(center.isPanelOpen());
    ShareProvider retitled = provider("k");
    retitled.title = u8("Autre titre");
    center.registerProvider(retitled, ShareCenter::mainOwner());
    EXPECT_TRUE(center.isPanelOpen());
    EXPECT_EQ(center.provider()->title, u8("Autre titre"));

    const struct
    {
        const char* name;
        std::optional<ShareProvider> next;
    } closing[] = {
        { "another key", provider("other") },
        { "no provider", std::nullopt },
        { "unavailable", provider("k", u8("Rien")) },
    };
    for (const auto& c : closing) {
        // The usable provider is put back before each case; after the null one, for instance,
        // openPanel would have nothing to open.
        center.registerProvider(provider("k"), ShareCenter::mainOwner());
        center.openPanel();
        ASSERT_TRUE(center.isPanelOpen());
        center.setFailure(u8("échec"));
        center.registerProvider(c.next, ShareCenter::mainOwner());
        EXPECT_FALSE(center.isPanelOpen()) << c.name;
        EXPECT_EQ(center.failure(), u8("échec")) << "resolution leaves the outcomes alone";
        center.setFailure(std::nullopt);
    }
}

TEST(ShareCenterTest, SignatureAndUnavailableProvider)
{
    ShareProvider p;
    p.key = u8("k");
    p.title = u8("T");
    p.detail = u8("D");
    p.scopes = { { u8("a"), u8("A") }, { u8("b"), u8("B") } };
    p.formats = { ExportFormat::Csv, ExportFormat::Pdf };
    // The task is never run here; its presence alone puts 1 instead of 0 in the signature.
    p.copyTable = []() -> QCoro::Task<std::optional<ShareTable>> { co_return std::nullopt; };
    EXPECT_EQ(p.signature(), u8("k|T|D|a=A,b=B||csv,pdf||1|"));
    // The signature names the toggle by key and label; neither its true value nor toggleScope
    // shows in the text.
    p.toggle = ShareToggle { u8("Inclure les commentaires"), u8("preferences.export.includeComments"), true };
    p.toggleScope = u8("a");
    EXPECT_EQ(
        p.signature(), u8("k|T|D|a=A,b=B||csv,pdf||1|preferences.export.includeComments=Inclure les commentaires"));
    EXPECT_EQ(provider("x").signature(), u8("x|x||||pdf||0|"));

    const ShareProvider none = ShareProvider::unavailable(u8("dash"), u8("Rien à exporter sur cet écran"));
    EXPECT_EQ(none.formats, (QList<ExportFormat> { ExportFormat::Pdf, ExportFormat::Xlsx, ExportFormat::Csv }));
    EXPECT_EQ(none.unavailableReason(), u8("Rien à exporter sur cet écran"));
    EXPECT_FALSE(none.copyTable);
    // Asking an unavailable provider for an export does not throw: the output carries the reason
    // as its message and no file.
    const ShareOutput output = TestSupport::await(none.make(ExportFormat::Csv, u8("list")));
    EXPECT_FALSE(output.isFile());
    EXPECT_EQ(output.message, u8("Rien à exporter sur cet écran"));
    EXPECT_EQ(ShareCenter::exportFailure(u8("disque plein")), u8("Export impossible : disque plein"));
}

} // namespace
