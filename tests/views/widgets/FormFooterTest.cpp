/*
 * Checks the FormFooter row of delete, cancel and save buttons: their identifiers, the signals
 * they send to their owner, and the keys that reach them. The footer stands alone for the
 * identifiers and sits in a FooterDialog for the keys, since Return depends on the dialog's
 * default button.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "support/TestSupport.h"
#include "views/widgets/FormFooter.h"

namespace {

struct IdentifierCase
{
    const char* label;
    bool withDelete;
    QStringList names;
};

TEST(FormFooterTest, IdentifiersComeFromThePrefix)
{
    const IdentifierCase cases[] = {
        { "without delete", false, { "rooms.form.cancel", "rooms.form.save" } },
        { "with delete", true, { "rooms.form.delete", "rooms.form.cancel", "rooms.form.save" } },
    };
    for (const IdentifierCase& c : cases) {
        FormFooter footer({ QStringLiteral("rooms.form"), c.withDelete, QStringLiteral("Supprimer la salle"), true });
        // Names are gathered in child order, so the comparison checks the order of the buttons as
        // well as the prefix: "rooms.form" gives "rooms.form.cancel".
        QStringList names;
        for (const QPushButton* button : footer.findChildren<QPushButton*>()) {
            names.append(button->objectName());
        }
        EXPECT_EQ(names, c.names) << c.label;
        EXPECT_EQ(
            footer.findChild<QPushButton*>(QStringLiteral("rooms.form.cancel"))->text(), QStringLiteral("Annuler"));
        EXPECT_EQ(
            footer.findChild<QPushButton*>(QStringLiteral("rooms.form.save"))->text(), QStringLiteral("Enregistrer"));
        if (c.withDelete) {
            EXPECT_EQ(footer.deleteButton()->toolTip(), QStringLiteral("Supprimer la salle"));
        }
    }
}

// A dialog holding one field above the footer, as sheets do.
class FooterDialog : public QDialog
{
public:
    explicit FooterDialog(bool canSave)
    {
        auto* column = new QVBoxLayout(this);
        field = new QLineEdit(this);
        column->addWidget(field);
        footer = new FormFooter({ QStringLiteral("form"), true, QStringLiteral("Supprimer"), canSave }, this);
        column->addWidget(footer);
    }
    QLineEdit* field;
    FormFooter* footer;
};

TEST(FormFooterTest, ButtonsAndKeysReachTheOwnerOnlyWhileAllowed)
{
    for (const bool canSave : { false, true }) {
        FooterDialog dialog(canSave);
        dialog.show();
        QSignalSpy saves(dialog.footer, &FormFooter::saveRequested);
        QSignalSpy cancels(dialog.footer, &FormFooter::cancelRequested);
        QSignalSpy deletes(dialog.footer, &FormFooter::deleteRequested);

        EXPECT_EQ(dialog.footer->saveButton()->isEnabled(), canSave);
        dialog.footer->saveButton()->click();
        QTest::keyClick(dialog.field, Qt::Key_Return);
        // One save comes from the click and one from Return in the field, which presses the
        // dialog's default button. When saving is not allowed that button is disabled, so neither
        // counts.
        EXPECT_EQ(saves.count(), canSave ? 2 : 0) << canSave;

        dialog.footer->cancelButton()->click();
        dialog.footer->deleteButton()->click();
        EXPECT_EQ(cancels.count(), 1);
        EXPECT_EQ(deletes.count(), 1);
        // Counted again to show that cancel and delete do not also save.
        EXPECT_EQ(saves.count(), canSave ? 2 : 0) << canSave;
        if (canSave) {
            dialog.resize(420, 100);
            TestSupport::saveRender(dialog, QStringLiteral("form-footer"), false);
        }
    }
}

TEST(FormFooterTest, EscapeIsTheCancelShortcut)
{
    FooterDialog dialog(true);
    EXPECT_EQ(dialog.footer->cancelButton()->shortcut(), QKeySequence(Qt::Key_Escape));
    EXPECT_TRUE(dialog.footer->saveButton()->isDefault());
    // With autoDefault on, cancel would become the default button when focused, and Return would
    // then cancel instead of saving.
    EXPECT_FALSE(dialog.footer->cancelButton()->autoDefault());
}

} // namespace
