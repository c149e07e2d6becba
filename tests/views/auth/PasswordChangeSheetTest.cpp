/*
 * Tests the sheet that sets a new password, in its two modes: change, which asks for the current
 * password or an owner check, and recover, which relies on an owner check made beforehand. The
 * tests fill in the fields, save, and wait for an error message or for the sheet to close. They
 * then check the service: which password verifies, whether it is locked, and whether the time of
 * the owner check is still recorded. That time is shared between sheet and service and expires
 * against the fixture's clock, which the tests move by hand.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "support/AuthFixture.h"
#include "views/auth/PasswordChangeSheet.h"

namespace {

using Mode = PasswordChangeSheet::Mode;

// Both are longer than the six characters required, so a refused save in these tests comes from
// the identity check and not from the length.
const QString kCurrent = QStringLiteral("ancien-mot");
const QString kNew = QStringLiteral("nouveau-mot");

class PasswordChangeSheetTest : public ::testing::Test
{
protected:
    // Gives change mode a password to check against, and lets the failure tests prove that it was
    // left untouched.
    PasswordChangeSheetTest() { fixture.storePassword(kCurrent); }

    // open() shows the dialog and returns at once, unlike exec(), so the test stays in control.
    // The caller owns the sheet and must let it go before the fixture, whose service it uses.
    std::unique_ptr<PasswordChangeSheet> openSheet(Mode mode)
    {
        auto sheet = std::make_unique<PasswordChangeSheet>(mode, fixture.auth);
        sheet->open();
        return sheet;
    }

    static QLineEdit* field(const PasswordChangeSheet& sheet, const char* name)
    {
        return child<QLineEdit>(sheet, name);
    }
    static QLabel* label(const PasswordChangeSheet& sheet, const char* name) { return child<QLabel>(sheet, name); }
    static QPushButton* saveButton(const PasswordChangeSheet& sheet)
    {
        return child<QPushButton>(sheet, "auth.password.save");
    }
    // Fills in all three fields, even the current one that recover mode hides; tests of that mode
    // pass an empty string for it.
    static void type(
        const PasswordChangeSheet& sheet, const QString& current, const QString& next, const QString& again)
    {
        field(sheet, "auth.password.current")->setText(current);
        field(sheet, "auth.password.new")->setText(next);
        field(sheet, "auth.password.confirm")->setText(again);
    }
    // Shown hint and error lines, empty when hidden.
    static QString shown(QLabel* line) { return line->isHidden() ? QString() : line->text(); }

    AuthFixture fixture;
};

// One state of the fields. An empty hint does not mean that saving is possible, so canSave is
// stated separately.
struct EntryCase
{
    const char* label;
    Mode mode;
    QString current;
    QString next;
    QString again;
    QString hint;
    bool canSave;
};

TEST_F(PasswordChangeSheetTest, HintAndSaveFollowTheEntries)
{
    const QString shortHint = QStringLiteral("Au moins 6 caractères.");
    const QString mismatchHint = QStringLiteral("Les deux mots de passe ne correspondent pas.");
    // The length hint wins over the mismatch hint: "abcde" against "x" is reported as too short. A
    // mismatch is not mentioned while the confirmation is still empty. An "e" followed by a
    // combining accent must equal the single character "é", since keyboards may produce either
    // form of the same password.
    const EntryCase cases[] = {
        { "all empty", Mode::change, QString(), QString(), QString(), QString(), false },
        { "five characters",
            Mode::change,
            kCurrent,
            QStringLiteral("abcde"),
            QStringLiteral("abcde"),
            shortHint,
            false },
        { "short and different",
            Mode::change,
            kCurrent,
            QStringLiteral("abcde"),
            QStringLiteral("x"),
            shortHint,
            false },
        { "different",
            Mode::change,
            kCurrent,
            QStringLiteral("abcdef"),
            QStringLiteral("abcdeg"),
            mismatchHint,
            false },
        { "confirmation empty", Mode::change, kCurrent, QStringLiteral("abcdef"), QString(), QString(), false },
        { "no current password",
            Mode::change,
            QString(),
            QStringLiteral("abcdef"),
            QStringLiteral("abcdef"),
            QString(),
            false },
        { "complete change",
            Mode::change,
            kCurrent,
            QStringLiteral("abcdef"),
            QStringLiteral("abcdef"),
            QString(),
            true },
        { "decomposed accents",
            Mode::change,
            kCurrent,
            QStringLiteral("e\u0301cole!"),
            QStringLiteral("\u00E9cole!"),
            QString(),
            true },
        { "recover needs no current",
            Mode::recover,
            QString(),
            QStringLiteral("abcdef"),
            QStringLiteral("abcdef"),
            QString(),
            true },
        { "recover five characters",
            Mode::recover,
            QString(),
            QStringLiteral("abcde"),
            QStringLiteral("abcde"),
            shortHint,
            false },
    };
    for (const EntryCase& c : cases) {
        // The mode is given at construction, so each case needs a sheet of its own, which also
        // starts with empty fields.
        auto sheet = openSheet(c.mode);
        type(*sheet, c.current, c.next, c.again);
        EXPECT_EQ(shown(label(*sheet, "auth.password.hint")), c.hint) << c.label;
        EXPECT_EQ(saveButton(*sheet)->isEnabled(), c.canSave) << c.label;
    }
}

TEST_F(PasswordChangeSheetTest, ModesShowTheirTitleAndIdentitySection)
{
    auto change = openSheet(Mode::change);
    EXPECT_EQ(change->windowTitle(), QStringLiteral("Changer le mot de passe"));
    EXPECT_TRUE(field(*change, "auth.password.current")->isVisible());
    EXPECT_FALSE(child<QWidget>(*change, "auth.password.verified")->isVisible());
    TestSupport::saveRender(*change, QStringLiteral("password-sheet-change"));

    auto recover = openSheet(Mode::recover);
    EXPECT_EQ(recover->windowTitle(), QStringLiteral("Nouveau mot de passe"));
    EXPECT_FALSE(field(*recover, "auth.password.current")->isVisible());
    EXPECT_TRUE(child<QWidget>(*recover, "auth.password.verified")->isVisible());
    // The entries differ but have five characters each, so the rendered sheet shows the length
    // hint.
    type(*recover, QString(), QStringLiteral("abcde"), QStringLiteral("abcdx"));
    TestSupport::saveRender(*recover, QStringLiteral("password-sheet-recover"));
}

TEST_F(PasswordChangeSheetTest, WrongCurrentPasswordIsSaidUnderTheNewPasswordUntilTheNextCheck)
{
    auto sheet = openSheet(Mode::change);
    // Asked of the sheet and not of the application, so the answer does not depend on the window
    // being active.
    EXPECT_EQ(sheet->focusWidget(), field(*sheet, "auth.password.current"));
    type(*sheet, QStringLiteral("pas-le-bon"), kNew, kNew);
    saveButton(*sheet)->click();
    // The current password is checked asynchronously; the message marks the end of that check.
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return sheet->errorMessage().has_value(); }));

    // There is no separate error line for the current password. Its refusal uses the line shared
    // with the other failures.
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("auth.password.current-error")), nullptr);
    QLabel* under = label(*sheet, "auth.password.error");
    EXPECT_EQ(shown(under), QStringLiteral("Mot de passe incorrect."));
    EXPECT_FALSE(label(*sheet, "auth.password.hint")->isVisible());
    // Under the new password's fields, below them.
    const QWidget* confirm = field(*sheet, "auth.password.confirm");
    // Both positions are converted to the sheet's coordinates, since the two widgets need not
    // share a parent. A larger y is lower down.
    EXPECT_GT(under->mapTo(sheet.get(), QPoint()).y(), confirm->mapTo(sheet.get(), QPoint()).y());
    // The refused password is cleared and focused while the new one is kept, so one field is left
    // to retype. Save is disabled again because that field is empty.
    EXPECT_TRUE(field(*sheet, "auth.password.current")->text().isEmpty());
    EXPECT_EQ(sheet->focusWidget(), field(*sheet, "auth.password.current"));
    EXPECT_EQ(field(*sheet, "auth.password.new")->text(), kNew);
    EXPECT_EQ(field(*sheet, "auth.password.confirm")->text(), kNew);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(saveButton(*sheet)->isEnabled());
    EXPECT_TRUE(fixture.verifies(kCurrent));

    // Typing again leaves the message; a failed identity check replaces it with its own.
    QTest::keyClicks(field(*sheet, "auth.password.current"), QStringLiteral("a"));
    EXPECT_EQ(shown(under), QStringLiteral("Mot de passe incorrect."));
    fixture.owner->answerNext(OwnerCheck::failed);
    child<QPushButton>(*sheet, "auth.password.forgot")->click();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !sheet->isChecking(); }));
    EXPECT_EQ(shown(under), QStringLiteral("L'identité n'a pas pu être vérifiée."));
    // A failed owner check leaves the typed text alone; a confirmed one clears it, as the expiry
    // test shows.
    EXPECT_EQ(field(*sheet, "auth.password.current")->text(), QStringLiteral("a"));
}

TEST_F(PasswordChangeSheetTest, TheHintStaysAboveAFailure)
{
    auto sheet = openSheet(Mode::recover);
    EXPECT_EQ(sheet->focusWidget(), field(*sheet, "auth.password.new"));
    fixture.auth.setSystemCheckAt(fixture.now);
    // Moves the clock by exactly the validity period. An age equal to the limit already counts as
    // expired.
    fixture.now = fixture.now.addSecs(AuthenticationService::systemCheckValiditySeconds);
    type(*sheet, QString(), kNew, kNew);
    saveButton(*sheet)->click();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return sheet->errorMessage().has_value(); }));
    // One more character makes the confirmation "nouveau-motx", which no longer matches, so the
    // hint has to appear.
    QTest::keyClicks(field(*sheet, "auth.password.confirm"), QStringLiteral("x"));

    // The edit leaves the failure; the hint about the new value shows above it.
    EXPECT_EQ(shown(label(*sheet, "auth.password.error")),
        QStringLiteral("La vérification a expiré : fermez cette fenêtre et recommencez."));
    EXPECT_EQ(
        shown(label(*sheet, "auth.password.hint")), QStringLiteral("Les deux mots de passe ne correspondent pas."));

    // A wrong current password stays while the new one is edited: the hint shows
    // above it, both lines at once.
    sheet.reset();
    auto change = openSheet(Mode::change);
    type(*change, QStringLiteral("pas-le-bon"), kNew, kNew);
    saveButton(*change)->click();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return change->errorMessage().has_value(); }));
    QTest::keyClicks(field(*change, "auth.password.confirm"), QStringLiteral("x"));
    QLabel* hintLine = label(*change, "auth.password.hint");
    QLabel* errorLine = label(*change, "auth.password.error");
    EXPECT_EQ(shown(hintLine), QStringLiteral("Les deux mots de passe ne correspondent pas."));
    EXPECT_EQ(shown(errorLine), QStringLiteral("Mot de passe incorrect."));
    // The smaller y is the higher line, so the hint sits above the error.
    EXPECT_LT(hintLine->mapTo(change.get(), QPoint()).y(), errorLine->mapTo(change.get(), QPoint()).y());
}

TEST_F(PasswordChangeSheetTest, ChangeWithTheCurrentPasswordSavesOnceAndCloses)
{
    auto sheet = openSheet(Mode::change);
    // Connected before the save, so that no emission is missed and a second one would be counted.
    QSignalSpy saved(sheet.get(), &PasswordChangeSheet::saved);
    type(*sheet, kCurrent, kNew, kNew);
    // Return in the confirmation field submits like the button.
    QTest::keyClick(field(*sheet, "auth.password.confirm"), Qt::Key_Return);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !sheet->isVisible(); }));

    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_EQ(fixture.auth.authState(), AuthState::locked); // a change leaves the lock as it was
    // Goes back to the service, so the test proves that the password was replaced and not merely
    // that the sheet closed.
    EXPECT_TRUE(fixture.verifies(kNew));
}

TEST_F(PasswordChangeSheetTest, CancelledOwnerCheckIsSilentAndKeepsTheCurrentText)
{
    auto sheet = openSheet(Mode::change);
    fixture.owner->answerNext(OwnerCheck::cancelled);
    // Typed before the check, to show that a cancelled one changes nothing: no message, the text
    // kept and the button ready for another try.
    field(*sheet, "auth.password.current")->setText(QStringLiteral("en-cours"));
    child<QPushButton>(*sheet, "auth.password.forgot")->click();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !sheet->isChecking(); }));

    EXPECT_FALSE(sheet->errorMessage().has_value());
    EXPECT_EQ(field(*sheet, "auth.password.current")->text(), QStringLiteral("en-cours"));
    EXPECT_TRUE(child<QPushButton>(*sheet, "auth.password.forgot")->isEnabled());
    EXPECT_FALSE(sheet->verifiedBySystem());
}

// The messages differ because change mode still accepts the current password, while recover mode
// has to be started again from outside the sheet.
struct ExpiryCase
{
    const char* label;
    Mode mode;
    QString message;
};

TEST_F(PasswordChangeSheetTest, ExpiredOwnerCheckReportsTheModesMessage)
{
    const ExpiryCase cases[] = {
        { "change",
            Mode::change,
            QStringLiteral("La vérification a expiré : saisissez le mot de passe actuel ou confirmez à nouveau votre "
                           "identité.") },
        { "recover", Mode::recover, QStringLiteral("La vérification a expiré : fermez cette fenêtre et recommencez.") },
    };
    for (const ExpiryCase& c : cases) {
        auto sheet = openSheet(c.mode);
        // Change mode gets its check through the button in the sheet. Recover mode is opened after
        // a check, so its time is set directly on the service.
        if (c.mode == Mode::change) {
            field(*sheet, "auth.password.current")->setText(QStringLiteral("oublié"));
            child<QPushButton>(*sheet, "auth.password.forgot")->click();
            ASSERT_TRUE(TestSupport::waitUntil([&]() { return sheet->verifiedBySystem(); })) << c.label;
            EXPECT_TRUE(field(*sheet, "auth.password.current")->text().isEmpty()) << c.label;
        } else {
            fixture.auth.setSystemCheckAt(fixture.now);
        }
        fixture.now = fixture.now.addSecs(AuthenticationService::systemCheckValiditySeconds);
        // The current password stays empty in both modes. In change mode the owner check stands in
        // for it; without that, Save would be disabled and the click below would do nothing.
        type(*sheet, QString(), kNew, kNew);
        saveButton(*sheet)->click();
        ASSERT_TRUE(TestSupport::waitUntil([&]() { return sheet->errorMessage().has_value(); })) << c.label;

        EXPECT_EQ(shown(label(*sheet, "auth.password.error")), c.message) << c.label;
        // The expired check is dropped from the sheet too, which is why change mode shows the
        // current password field again.
        EXPECT_FALSE(sheet->verifiedBySystem()) << c.label;
        // Change mode asks for the current password again; recover mode stays confirmed.
        EXPECT_EQ(field(*sheet, "auth.password.current")->isVisible(), c.mode == Mode::change) << c.label;
        EXPECT_TRUE(sheet->isVisible()) << c.label;
        EXPECT_TRUE(fixture.verifies(kCurrent)) << c.label;
        // Puts the service back in the locked state, so the next case starts like the first.
        fixture.auth.lock();
        ASSERT_TRUE(fixture.waitForState(AuthState::locked));
    }
}

TEST_F(PasswordChangeSheetTest, ClosingWithoutSavingForgetsTheOwnerCheck)
{
    const struct
    {
        const char* label;
        // Takes the owning pointer by reference, so that one way of closing can destroy the sheet.
        std::function<void(std::unique_ptr<PasswordChangeSheet>&)> close;
    } closings[] = {
        { "Annuler", [](auto& sheet) { child<QPushButton>(*sheet, "auth.password.cancel")->click(); } },
        { "Escape", [](auto& sheet) { QTest::keyClick(field(*sheet, "auth.password.new"), Qt::Key_Escape); } },
        { "destroyed by its opener", [](auto& sheet) { sheet.reset(); } },
    };
    for (const auto& closing : closings) {
        auto sheet = openSheet(Mode::change);
        child<QPushButton>(*sheet, "auth.password.forgot")->click();
        ASSERT_TRUE(TestSupport::waitUntil([&]() { return sheet->verifiedBySystem(); })) << closing.label;
        // Makes sure that a check was recorded; otherwise its absence after closing would prove
        // nothing.
        ASSERT_TRUE(fixture.auth.systemCheckAt().has_value()) << closing.label;

        closing.close(sheet);
        // Read without waiting: the check has to be forgotten during the close itself, even when
        // the sheet is destroyed outright.
        EXPECT_FALSE(fixture.auth.systemCheckAt().has_value()) << closing.label;
        // Null after the case that destroys the sheet.
        if (sheet) {
            EXPECT_FALSE(sheet->isVisible()) << closing.label;
        }
    }
}

TEST_F(PasswordChangeSheetTest, RecoverSaveUnlocksAndCloses)
{
    // Set before the sheet opens, in the order of the real path, where the owner check comes first
    // and leads to the sheet.
    fixture.auth.setSystemCheckAt(fixture.now);
    auto sheet = openSheet(Mode::recover);
    QSignalSpy saved(sheet.get(), &PasswordChangeSheet::saved);
    type(*sheet, QString(), kNew, kNew);
    saveButton(*sheet)->click();

    EXPECT_TRUE(fixture.waitForState(AuthState::unlocked));
    EXPECT_TRUE(TestSupport::waitUntil([&]() { return !sheet->isVisible(); }));
    EXPECT_EQ(saved.count(), 1);
    // A successful save uses up the owner check, so it cannot serve for another change.
    EXPECT_FALSE(fixture.auth.systemCheckAt().has_value());
    sheet.reset();
    // The save left the service unlocked, so it is locked again before the new password is tried.
    fixture.auth.lock();
    ASSERT_TRUE(fixture.waitForState(AuthState::locked));
    EXPECT_TRUE(fixture.verifies(kNew));
}

} // namespace
