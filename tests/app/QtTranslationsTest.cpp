/*
 * Installs French on the running application, then builds a real text-field menu and dialog
 * buttons and compares their texts with the French wording. The install has to come first, because
 * these widgets take their texts when they are created. Labels are stripped of their keyboard
 * marks before any comparison.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTranslator>

#include "app/QtTranslations.h"

namespace {

QStringList actionTexts(QMenu& menu)
{
    QStringList texts;
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator()) {
            // Leaves the bare label: "&Undo\tCtrl+Z" becomes "Undo", without the mnemonic mark and
            // without the shortcut after the tab.
            texts.append(action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0));
        }
    }
    return texts;
}

} // namespace

// Qt's own texts follow the interface's language once its translations are in.
TEST(QtTranslationsTest, QtsOwnTextsAreInFrench)
{
    ASSERT_TRUE(QtTranslations::installFrench(*qApp));

    QLineEdit field;
    field.setText(QStringLiteral("texte"));
    // Qt hands ownership of this menu to the caller, hence the unique_ptr.
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    const QStringList texts = actionTexts(*menu);
    for (const char* expected : { "Annuler", "Rétablir", "Couper", "Copier", "Coller", "Tout sélectionner" }) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected)))
            << expected << " in " << texts.join(", ").toStdString();
    }
    // Matches are on whole labels, so one entry left in English fails here.
    for (const char* english : { "Undo", "Redo", "Cut", "Copy", "Paste", "Select All" }) {
        EXPECT_FALSE(texts.contains(QString::fromLatin1(english))) << english;
    }

    const struct
    {
        QDialogButtonBox::StandardButton button;
        const char* text;
    } buttons[] = {
        { QDialogButtonBox::Cancel, "Annuler" },
        { QDialogButtonBox::Save, "Enregistrer" },
        { QDialogButtonBox::Close, "Fermer" },
    };
    QDialogButtonBox box;
    for (const auto& [button, text] : buttons) {
        EXPECT_EQ(box.addButton(button)->text().remove(QLatin1Char('&')), QString::fromUtf8(text));
    }
}
