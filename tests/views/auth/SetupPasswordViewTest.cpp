/*
 * Tests the screen that creates the first password, over a service that has none stored. Typing
 * updates two checklist rules and the create button; submitting writes to the store, and the
 * service goes from needing setup to unlocked. The store counts its writes and can be told to
 * fail, which lets the tests tell a refused submission from a failed one and prove that a password
 * is written once.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "support/AuthFixture.h"
#include "views/auth/BusyButton.h"
#include "views/auth/SetupPasswordView.h"

namespace {

class SetupPasswordViewTest : public ::testing::Test
{
protected:
    // The members are built before this body runs, so the view already exists when the service
    // finishes initializing.
    SetupPasswordViewTest() { TestSupport::await(fixture.auth.initialize()); }

    QLineEdit* password() { return child<QLineEdit>(view, "auth.setup.password"); }
    QLineEdit* confirmation() { return child<QLineEdit>(view, "auth.setup.confirm-password"); }
    BusyButton* create() { return child<BusyButton>(view, "auth.setup.create"); }
    QLabel* error() { return child<QLabel>(view, "auth.setup.error"); }
    // Reads the state that the view keeps as a property on the rule's label. A label without the
    // property reads as false.
    bool rule(const char* name) { return child<QLabel>(view, name)->property("satisfied").toBool(); }

    void type(const QString& first, const QString& second)
    {
        password()->setText(first);
        confirmation()->setText(second);
    }

    // Must stay above the view, which is initialized from fixture.auth and has to be destroyed
    // before it.
    AuthFixture fixture;
    SetupPasswordView view { fixture.auth };
};

struct EntryCase
{
    const char* label;
    QString password;
    QString confirmation;
    bool longEnough;
    bool match;
};

TEST_F(SetupPasswordViewTest, ChecklistAndButtonFollowTheEntries)
{
    // The two rules are independent and the button needs both. Two empty fields are equal but do
    // not count as a match. The comparison respects case and leading spaces, yet treats composed
    // and decomposed accents as the same letter.
    const EntryCase cases[] = {
        { "both empty", QString(), QString(), false, false },
        { "five characters", QStringLiteral("abcde"), QStringLiteral("abcde"), false, true },
        { "case differs", QStringLiteral("Secret1"), QStringLiteral("secret1"), true, false },
        { "six accented letters", QStringLiteral("éàèùâî"), QStringLiteral("éàèùâî"), true, true },
        { "decomposed accents", QStringLiteral("e\u0301te\u0301s!!"), QStringLiteral("\u00E9t\u00E9s!!"), true, true },
        { "leading space not repeated", QStringLiteral(" abcdef"), QStringLiteral("abcdef"), true, false },
        { "confirmation only", QString(), QStringLiteral("abcdef"), false, false },
    };
    // One view serves all cases, since type() overwrites both fields each time.
    for (const EntryCase& c : cases) {
        type(c.password, c.confirmation);
        EXPECT_EQ(rule("auth.setup.rule-length"), c.longEnough) << c.label;
        EXPECT_EQ(rule("auth.setup.rule-match"), c.match) << c.label;
        EXPECT_EQ(create()->isEnabled(), c.longEnough && c.match) << c.label;
    }
}

TEST_F(SetupPasswordViewTest, ReturnSubmitsOnlyFromTheConfirmationWithValidEntries)
{
    // Two submissions that must be ignored: from the right field with five characters, then with
    // valid entries but from the first field.
    type(QStringLiteral("abcde"), QStringLiteral("abcde"));
    QTest::keyClick(confirmation(), Qt::Key_Return);
    type(QStringLiteral("abcdef"), QStringLiteral("abcdef"));
    QTest::keyClick(password(), Qt::Key_Return);
    // Gives a submission started by mistake the chance to reach the store before the counts are
    // read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.isSettingUp());
    EXPECT_EQ(fixture.store->writeCount(), 0);

    QTest::keyClick(confirmation(), Qt::Key_Return);
    EXPECT_TRUE(fixture.waitForState(AuthState::unlocked));
    EXPECT_EQ(fixture.store->writeCount(), 1);
}

TEST_F(SetupPasswordViewTest, StoreFailureShowsItsCodeAndKeepsTheEntries)
{
    // The failure stays in force until it is replaced, further down, by an empty optional.
    fixture.store->failWrites(-25299);
    type(QStringLiteral("abcdef"), QStringLiteral("abcdef"));
    create()->click();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return view.errorMessage().has_value(); }));

    EXPECT_EQ(error()->text(), QStringLiteral("Erreur de sécurité (code -25299)."));
    EXPECT_FALSE(error()->isHidden());
    EXPECT_EQ(error()->textFormat(), Qt::PlainText);
    EXPECT_FALSE(create()->isBusy());
    // The entries are still valid, so the user can try again without retyping.
    EXPECT_TRUE(create()->isEnabled());
    EXPECT_EQ(password()->text(), QStringLiteral("abcdef"));
    EXPECT_EQ(confirmation()->text(), QStringLiteral("abcdef"));
    EXPECT_EQ(fixture.auth.authState(), AuthState::needsSetup);
    TestSupport::saveRender(view, QStringLiteral("setup-password-failed"));

    // The next try clears the line and can succeed.
    fixture.store->failWrites(std::nullopt);
    create()->click();
    // Checked straight after the click: starting a new try clears the message, without waiting for
    // its result.
    EXPECT_FALSE(view.errorMessage().has_value());
    EXPECT_TRUE(fixture.waitForState(AuthState::unlocked));
}

TEST_F(SetupPasswordViewTest, SpinnerStaysAfterSuccessAndNoSecondCreationStarts)
{
    type(QStringLiteral("abcdef"), QStringLiteral("abcdef"));
    create()->click();
    ASSERT_TRUE(fixture.waitForState(AuthState::unlocked));

    // Success does not end the busy state. The view keeps it, and this is what blocks the two
    // further submissions below, by key and by direct call.
    EXPECT_TRUE(view.isSettingUp());
    EXPECT_TRUE(create()->isBusy());
    EXPECT_FALSE(create()->isEnabled());
    QTest::keyClick(confirmation(), Qt::Key_Return);
    view.submit();
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.store->writeCount(), 1);
    EXPECT_TRUE(fixture.verifies(QStringLiteral("abcdef")));
}

TEST_F(SetupPasswordViewTest, RendersTheEmptyScreen)
{
    view.resize(640, 620);
    // The result is asserted here because producing the image is all this test does.
    EXPECT_TRUE(TestSupport::saveRender(view, QStringLiteral("setup-password"), false));
}

} // namespace
