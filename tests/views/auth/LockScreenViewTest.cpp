/*
 * Drives the lock screen through its own widgets, looked up by object name, and compares what the
 * user sees with the state of the authentication service. Unlocking, owner checks and biometric
 * attempts finish asynchronously, so the tests trigger an action, wait on a condition of the view
 * or the service, and then assert. The forgotten-password tests go one step further, into the
 * recovery sheet that the view opens after a confirmed owner check. The biometric cases build
 * their own fixture, because the reader has to be handed over before the service exists.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "support/AuthFixture.h"
#include "views/auth/LockScreenView.h"
#include "views/auth/PasswordChangeSheet.h"

namespace {

const QString kPassword = QStringLiteral("cahier-bleu");

class LockScreenViewTest : public ::testing::Test
{
protected:
    // TEST_F builds this with no reader. The password is stored before the view is created, so the
    // screen starts over a service that has something to unlock.
    explicit LockScreenViewTest(std::shared_ptr<BiometricAuthenticator> biometrics = {})
        : fixture(std::move(biometrics))
    {
        fixture.storePassword(kPassword);
        view = std::make_unique<LockScreenView>(fixture.auth);
    }

    QLineEdit* field() { return child<QLineEdit>(*view, "auth.lock.password"); }
    QPushButton* button(const char* name) { return child<QPushButton>(*view, name); }
    QLabel* label(const char* name) { return child<QLabel>(*view, name); }

    // Setting the text enables the button; a click on a disabled one would do nothing. The wait
    // ends when the attempt is over, whether or not it succeeded, so callers check the outcome
    // themselves. A failed ASSERT here leaves this helper but not the calling test.
    void typeAndUnlock(const QString& password)
    {
        field()->setText(password);
        button("auth.lock.unlock")->click();
        ASSERT_TRUE(TestSupport::waitUntil([&]() { return !view->isUnlocking(); }));
    }

    // Declared before the view, which is built on fixture.auth: members are destroyed in reverse
    // order, so the view goes first.
    AuthFixture fixture;
    std::unique_ptr<LockScreenView> view;
};

TEST_F(LockScreenViewTest, EmptyFieldNeitherEnablesNorRunsTheUnlock)
{
    EXPECT_FALSE(button("auth.lock.unlock")->isEnabled());
    QTest::keyClick(field(), Qt::Key_Return);
    // Calls the slot directly, past the disabled button, so the view's own check for an empty
    // field is what has to stop it.
    view->unlock();
    // Lets queued work run, so that an unlock started by mistake would show up in the read count
    // below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->isUnlocking());
    EXPECT_EQ(fixture.store->readCount(), 1); // only the start-up read
    EXPECT_TRUE(label("auth.lock.error")->isHidden());

    field()->setText(QStringLiteral("x"));
    EXPECT_TRUE(button("auth.lock.unlock")->isEnabled());
}

TEST_F(LockScreenViewTest, WrongPasswordEmptiesTheFieldShakesAndShowsTheMessage)
{
    typeAndUnlock(QStringLiteral("cahier-rouge"));

    EXPECT_TRUE(field()->text().isEmpty());
    EXPECT_EQ(label("auth.lock.error")->text(), QStringLiteral("Mot de passe incorrect."));
    EXPECT_FALSE(label("auth.lock.error")->isHidden());
    EXPECT_EQ(fixture.auth.authState(), AuthState::locked);
    // The shake ends with the field back in place.
    EXPECT_TRUE(TestSupport::waitUntil([&]() { return view->shakeOffset() == 0; }));
    view->resize(560, 620);
    TestSupport::saveRender(*view, QStringLiteral("lock-screen-wrong-password"), false);

    // The second attempt uses the same view, which shows that a refusal leaves the screen usable
    // and that success takes the old message away.
    typeAndUnlock(kPassword);
    EXPECT_TRUE(fixture.waitForState(AuthState::unlocked));
    EXPECT_TRUE(label("auth.lock.error")->isHidden());
}

TEST_F(LockScreenViewTest, ReturnInTheFieldUnlocks)
{
    field()->setText(kPassword);
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_TRUE(fixture.waitForState(AuthState::unlocked));
}

// One swing takes a third of the progress. At 1/12 the field is halfway out at 4, at 1/6 it
// reaches 8 and at 1/3 it is back at 0; 0.5 and 5/6 are the peaks of the other two swings.
TEST(LockScreenShake, MovesEightPixelsRightAndBackThreeTimes)
{
    const struct
    {
        double progress;
        double offset;
    } points[] = {
        { 0.0, 0 },
        { 1.0 / 12, 4 },
        { 1.0 / 6, 8 },
        { 1.0 / 3, 0 },
        { 0.5, 8 },
        { 2.0 / 3, 0 },
        { 5.0 / 6, 8 },
        { 1.0, 0 },
    };
    for (const auto& point : points) {
        // Fractions such as 1/3 have no exact double value, so the offsets are compared with a
        // tolerance.
        EXPECT_NEAR(LockScreenView::shakeOffsetAt(point.progress), point.offset, 1e-9) << point.progress;
    }
}

// One answer of the owner check and its visible result. The message and the sheet are separate
// expectations, since a cancelled check gives neither.
struct ForgotCase
{
    const char* label;
    OwnerCheck answer;
    QString message; // empty: none shown
    bool sheetOpens;
};

TEST_F(LockScreenViewTest, ForgottenPasswordFollowsTheOwnerCheck)
{
    const ForgotCase cases[] = {
        { "cancelled", OwnerCheck::cancelled, QString(), false },
        { "no system password",
            OwnerCheck::noSystemPassword,
            QStringLiteral(
                "Aucun mot de passe Linux n'est défini : la récupération est impossible sur cet ordinateur."),
            false },
        { "unavailable",
            OwnerCheck::unavailable,
            QStringLiteral("L'identité ne peut pas être vérifiée sur cet ordinateur."),
            false },
        { "failed", OwnerCheck::failed, QStringLiteral("L'identité n'a pas pu être vérifiée."), false },
        { "confirmed", OwnerCheck::confirmed, QString(), true },
    };
    for (const ForgotCase& c : cases) {
        // A fresh view keeps a message or sheet of the previous case out of this one. The service
        // is shared by the whole loop.
        view = std::make_unique<LockScreenView>(fixture.auth);
        // The answer has to be queued before the click, because the click starts the check.
        fixture.owner->answerNext(c.answer);
        button("auth.lock.forgot")->click();
        ASSERT_TRUE(TestSupport::waitUntil([&]() { return !view->isCheckingIdentity(); })) << c.label;

        QLabel* error = label("auth.lock.forgot-error");
        EXPECT_EQ(error->isHidden(), c.message.isEmpty()) << c.label;
        // The text is compared even when the label is hidden, so a stale sentence cannot linger
        // there. A null QString equals an empty one.
        EXPECT_EQ(error->text(), c.message) << c.label;
        EXPECT_TRUE(button("auth.lock.forgot")->isEnabled()) << c.label;
        // An ASSERT, because the sheet is dereferenced below when it is expected.
        ASSERT_EQ(view->recoverySheet() != nullptr, c.sheetOpens) << c.label;
        EXPECT_EQ(fixture.auth.systemCheckAt().has_value(), c.sheetOpens) << c.label;
        if (c.sheetOpens) {
            EXPECT_EQ(view->recoverySheet()->mode(), PasswordChangeSheet::Mode::recover);
            EXPECT_EQ(view->recoverySheet()->windowTitle(), QStringLiteral("Nouveau mot de passe"));
        }
    }
}

TEST_F(LockScreenViewTest, ClosingTheRecoverySheetUnsavedStaysLockedAndForgetsTheCheck)
{
    // No answer is queued here; the fixture's owner check then confirms, which is what opens the
    // sheet.
    button("auth.lock.forgot")->click();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return view->recoverySheet() != nullptr; }));
    view->recoverySheet()->reject();

    EXPECT_FALSE(fixture.auth.systemCheckAt().has_value());
    // The check time is gone as soon as reject() returns, while the view may let go of the sheet
    // later, hence the wait.
    EXPECT_TRUE(TestSupport::waitUntil([&]() { return view->recoverySheet() == nullptr; }));
    EXPECT_EQ(fixture.auth.authState(), AuthState::locked);
}

TEST_F(LockScreenViewTest, RecoverySheetSaveUnlocks)
{
    button("auth.lock.forgot")->click();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return view->recoverySheet() != nullptr; }));
    // This pointer must not be used after the save: the view drops the sheet once it has closed.
    PasswordChangeSheet* sheet = view->recoverySheet();
    child<QLineEdit>(*sheet, "auth.password.new")->setText(QStringLiteral("nouveau-cahier"));
    child<QLineEdit>(*sheet, "auth.password.confirm")->setText(QStringLiteral("nouveau-cahier"));
    child<QPushButton>(*sheet, "auth.password.save")->click();

    EXPECT_TRUE(fixture.waitForState(AuthState::unlocked));
    EXPECT_TRUE(TestSupport::waitUntil([&]() { return view->recoverySheet() == nullptr; }));
}

struct BiometricCase
{
    const char* label;
    QString type; // empty: no biometric reader
    QString buttonText;
};

// Holds no fixture, since the reader changes with the parameter and each case constructs its own.
class LockScreenBiometricsTest : public ::testing::TestWithParam<BiometricCase>
{
};

TEST_P(LockScreenBiometricsTest, ButtonOnlyWithAReaderAndNamedAfterIt)
{
    const BiometricCase& c = GetParam();
    // Stays null for an empty type. Shared ownership lets the test read the attempt counter while
    // the service uses the same reader.
    std::shared_ptr<AvailableBiometrics> reader;
    if (!c.type.isEmpty()) {
        reader = std::make_shared<AvailableBiometrics>(c.type);
    }
    AuthFixture fixture(reader);
    fixture.storePassword(kPassword);
    LockScreenView view(fixture.auth);
    // Needed for the visibility check, as a child of an unshown window never counts as visible,
    // and for the attempt that follows the appearance.
    view.show();

    auto* button = child<QPushButton>(view, "auth.lock.biometrics");
    EXPECT_EQ(button->isVisible(), reader != nullptr);
    if (reader) {
        EXPECT_EQ(button->text(), c.buttonText);
        // One attempt follows the screen's appearance; its refusal changes nothing.
        EXPECT_TRUE(TestSupport::waitUntil([&]() { return reader->evaluations == 1; }));
        EXPECT_EQ(fixture.auth.authState(), AuthState::locked);
        EXPECT_TRUE(child<QLabel>(view, "auth.lock.error")->isHidden());
        view.resize(560, 680);
        // The image is named after the button: "Touch ID" becomes "lock-screen-touchid".
        TestSupport::saveRender(
            view, QStringLiteral("lock-screen-") + c.buttonText.toLower().remove(QLatin1Char(' ')), false);
    }
}

// The labels become the suffixes of the test names, so they must be unique and hold only letters,
// digits or underscores. The "opticID" reader is expected to be called Face ID, like "faceID".
INSTANTIATE_TEST_SUITE_P(Readers,
    LockScreenBiometricsTest,
    ::testing::Values(BiometricCase { "none", QString(), QString() },
        BiometricCase { "touch", QStringLiteral("touchID"), QStringLiteral("Touch ID") },
        BiometricCase { "face", QStringLiteral("faceID"), QStringLiteral("Face ID") },
        BiometricCase { "other", QStringLiteral("opticID"), QStringLiteral("Face ID") }),
    [](const ::testing::TestParamInfo<BiometricCase>& info) { return std::string(info.param.label); });

} // namespace
