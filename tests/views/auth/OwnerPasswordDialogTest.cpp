/*
 * Checks the dialog that asks for the Linux session password. ask() returns a pending answer
 * instead of the dialog, so the tests find the window among the application's top-level widgets,
 * act on it, and then await the answer. Confirming yields the typed text; cancelling, pressing
 * Escape or destroying the window yields an empty optional.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "support/TestSupport.h"
#include "views/auth/OwnerPasswordDialog.h"

namespace {

// Skips hidden dialogs, so one that was closed earlier but not yet deleted is not mistaken for the
// current one. Returns null when none is on screen, which callers must check.
OwnerPasswordDialog* shownDialog()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<OwnerPasswordDialog*>(window); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// The tags tell the two formats apart: as plain text they are shown literally, as rich text they
// would turn into bold type.
const QString kReason
    = QStringLiteral("Confirmez votre identité pour choisir un <b>nouveau</b> mot de passe Quillbrook.");

TEST(OwnerPasswordDialogTest, ShowsTheReasonAsTextAndReturnsWhatWasTyped)
{
    auto answer = OwnerPasswordDialog::ask(nullptr, kReason);
    OwnerPasswordDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Confirmer votre identité"));
    auto* reason = dialog->findChild<QLabel*>(QStringLiteral("auth.owner.reason"));
    EXPECT_EQ(reason->text(), kReason);
    EXPECT_EQ(reason->textFormat(), Qt::PlainText);
    EXPECT_EQ(OwnerPasswordDialog::instruction(QStringLiteral("claire")),
        QStringLiteral("Saisissez le mot de passe de votre session Linux (claire)."));
    TestSupport::saveRender(*dialog, QStringLiteral("owner-password-dialog"));

    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("auth.owner.password"));
    field->setText(QStringLiteral("mot de passe système"));
    dialog->findChild<QPushButton*>(QStringLiteral("auth.owner.confirm"))->click();
    // Confirming empties the field at once, before the answer is awaited, so the password does not
    // stay in the widget.
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(TestSupport::await(std::move(answer)), std::optional<QString>(QStringLiteral("mot de passe système")));
}

TEST(OwnerPasswordDialogTest, EveryWayOutWithoutConfirmingIsACancel)
{
    const struct
    {
        const char* label;
        // The dialog may be gone after this call, as in the last case, so the loop does not touch
        // the pointer again.
        std::function<void(OwnerPasswordDialog*)> dismiss;
    } ways[] = {
        { "Annuler",
            [](OwnerPasswordDialog* d) { d->findChild<QPushButton*>(QStringLiteral("auth.owner.cancel"))->click(); } },
        { "Escape",
            [](OwnerPasswordDialog* d) {
                QTest::keyClick(d->findChild<QLineEdit*>(QStringLiteral("auth.owner.password")), Qt::Key_Escape);
            } },
        { "window destroyed", [](OwnerPasswordDialog* d) { delete d; } },
    };
    for (const auto& way : ways) {
        auto answer = OwnerPasswordDialog::ask(nullptr, kReason);
        OwnerPasswordDialog* dialog = shownDialog();
        ASSERT_NE(dialog, nullptr) << way.label;
        // With text already typed, a cancel has to discard it rather than hand it back.
        dialog->findChild<QLineEdit*>(QStringLiteral("auth.owner.password"))->setText(QStringLiteral("secret"));
        way.dismiss(dialog);
        EXPECT_EQ(TestSupport::await(std::move(answer)), std::nullopt) << way.label;
    }
}

} // namespace
