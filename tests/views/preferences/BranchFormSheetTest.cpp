/*
 * Checks the form that creates or edits an option: the colour and place it proposes, the rule
 * behind each error message, and what it hands over on save. Most tests change the branches table
 * by SQL and then call m_branches->load(), because the form judges against
 * BranchCatalog::current() and not against the table. The form itself writes nothing: save() emits
 * submitted with the option and a new place, and these tests read that signal. The last test goes
 * through OptionsSection, which opens the form and has the option stored.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "views/preferences/BranchFormSheet.h"
#include "views/preferences/OptionsSection.h"
#include "views/preferences/PreferencesFixture.h"
#include "views/style/Colours.h"
#include "views/widgets/FailureAlert.h"

namespace {

class BranchFormSheetTest : public PreferencesFixture
{
protected:
    // Returns a copy of the catalogue's entry, so a test can alter the option it passes to the
    // form without touching the catalogue.
    BranchInfo option(int number) { return BranchCatalog::current().info(number); }

    void keepOnly(const QStringList& codes)
    {
        // The separator closes and reopens the quotes: CI and GR give NOT IN ('CI','GR'). An empty
        // list gives NOT IN (''), which deletes each option that has a code. Archived options go
        // too, since the condition looks at the code alone.
        exec(QStringLiteral("DELETE FROM branches WHERE code NOT IN ('%1')").arg(codes.join(QStringLiteral("','"))));
        TestSupport::await(m_branches->load());
    }

    static QString errorLine(BranchFormSheet& sheet)
    {
        // A single space, not an empty text, is what the line holds when there is nothing to
        // report.
        return sheet.findChild<QLabel*>(QStringLiteral("prefs.options.form.error"))->text();
    }
    static QPushButton* button(BranchFormSheet& sheet, const char* id)
    {
        return sheet.findChild<QPushButton*>(QString::fromLatin1(id));
    }
    static bool selected(BranchFormSheet& sheet, const char* hexWithoutHash)
    {
        // The suffix must name one of the preset swatches, because the property is read straight
        // from the button found. The temporary string lives until the end of the full expression,
        // long enough for button() to copy it.
        return button(sheet, (std::string("prefs.options.form.swatch.") + hexWithoutHash).c_str())
            ->property("selected")
            .toBool();
    }
};

TEST(BranchFormHexTest, RoundsHalvesAwayFromZeroUnlikeTheBadgeConversion)
{
    // 0.5 of 255 is 127.5, which rounds up to 128, or 80 in hexadecimal; truncation would give 7F.
    // The row with alpha 40 shows that transparency is dropped, and the last row that an invalid
    // colour becomes #8C45D1.
    const struct
    {
        QColor colour;
        const char* expected;
    } cases[] = {
        { QColor(255, 0, 0), "#FF0000" },
        { QColor::fromRgbF(0.5f, 0.5f, 0.5f), "#808080" },
        { QColor::fromRgbF(0.2f, 0.4f, 0.6f), "#336699" },
        { QColor(0x8C, 0x45, 0xD1, 40), "#8C45D1" },
        { QColor(), "#8C45D1" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BranchFormSheet::hex(c.colour), QString::fromLatin1(c.expected)) << c.expected;
    }
    // The class-group colour setting truncates: the two stay apart.
    EXPECT_EQ(Colours::hexString(QColor::fromRgbF(0.5f, 0.5f, 0.5f)), QStringLiteral("#7F7F7F"));
}

TEST_F(BranchFormSheetTest, ANewOptionTakesTheFirstFreePresetAndTheLastPlace)
{
    {
        // All six presets in use: the first course colour that no option has, no swatch.
        BranchFormSheet sheet(BranchFormSheet::Mode::create, {});
        EXPECT_EQ(BranchFormSheet::hex(sheet.colour()), QStringLiteral("#FF3B30"));
        EXPECT_FALSE(selected(sheet, "8C45D1"));
        // Positions count from 0: with six options the new one stands at index 6, the last of 7
        // places, as the form counts itself among them.
        EXPECT_EQ(sheet.position(), 6);
        EXPECT_EQ(sheet.placeCount(), 7);
    }
    // A colour is taken whatever the case of its text, and by an archived option too.
    exec(QStringLiteral("INSERT INTO branches (id, number, label, code, color, sort_order, archived_at) VALUES "
                        "('b7', 7, 'Septième', 'SE', '#ff3b30', 7, '2025-01-01T00:00:00Z')"));
    TestSupport::await(m_branches->load());
    {
        BranchFormSheet sheet(BranchFormSheet::Mode::create, {});
        EXPECT_EQ(BranchFormSheet::hex(sheet.colour()), QStringLiteral("#FF9500"));
    }
    // A preset that no option has any more comes first again.
    exec(QStringLiteral("UPDATE branches SET color = '#FF9500' WHERE code = 'CI'"));
    // CI was the option holding #8C45D1, so giving it another colour frees that preset.
    TestSupport::await(m_branches->load());
    {
        BranchFormSheet sheet(BranchFormSheet::Mode::create, {});
        EXPECT_TRUE(selected(sheet, "8C45D1"));
    }
    exec(QStringLiteral("UPDATE branches SET color = '#8C45D1' WHERE code = 'CI'"));
    // CI has its preset back before the others go. This also deletes the archived option inserted
    // above.
    keepOnly({ QStringLiteral("CI"), QStringLiteral("GR") });
    {
        BranchFormSheet sheet(BranchFormSheet::Mode::create, {});
        EXPECT_TRUE(selected(sheet, "129970"));
        EXPECT_FALSE(selected(sheet, "8C45D1"));
    }
    keepOnly({});
    BranchFormSheet sheet(BranchFormSheet::Mode::create, {});
    EXPECT_TRUE(selected(sheet, "8C45D1"));
    // The label counts from 1 while position() counts from 0, so index 0 of one place reads "1 sur
    // 1". With a single place there is nowhere to move, hence both arrows disabled.
    EXPECT_EQ(sheet.findChild<QLabel*>(QStringLiteral("prefs.options.form.position"))->text(),
        QStringLiteral("Position 1 sur 1"));
    EXPECT_FALSE(button(sheet, "prefs.options.form.move-up")->isEnabled());
    EXPECT_FALSE(button(sheet, "prefs.options.form.move-down")->isEnabled());
    // Both fields empty: no message shown, yet nothing can be saved.
    EXPECT_EQ(errorLine(sheet), QStringLiteral(" "));
    EXPECT_FALSE(button(sheet, "prefs.options.form.save")->isEnabled());
}

TEST_F(BranchFormSheetTest, EveryKeystrokeIsCheckedAgainstTheCatalogue)
{
    // Archiving SO shows that an archived option still reserves its code: "so" is refused below.
    exec(QStringLiteral("UPDATE branches SET archived_at = '2024-01-01' WHERE code = 'SO'"));
    TestSupport::await(m_branches->load());
    BranchFormSheet sheet(BranchFormSheet::Mode::create, {});
    auto* name = sheet.findChild<QLineEdit*>(QStringLiteral("prefs.options.form.name"));
    auto* code = sheet.findChild<QLineEdit*>(QStringLiteral("prefs.options.form.code"));
    const QString codeRule = QStringLiteral("Le code doit compter 1 à 4 lettres ou chiffres.");
    // Each row is typed into the same form, so a message must also disappear when a valid row
    // follows. Surrounding spaces are ignored when judging, which makes "  IL  " valid and "
    // graphisme " a duplicate, also despite its case. Only unaccented letters and digits pass in a
    // code, so "É1" fails. The name limit is inclusive: 100 characters pass, 101 do not.
    const struct
    {
        QString label;
        QString code;
        std::optional<QString> message;
    } cases[] = {
        { QStringLiteral("Illustration"), QStringLiteral("il"), std::nullopt },
        { QStringLiteral("Illustration"), QStringLiteral("  IL  "), std::nullopt },
        { QStringLiteral("Illustration"), QStringLiteral("ILLUS"), codeRule },
        { QStringLiteral("Illustration"), QString(), codeRule },
        { QStringLiteral("Illustration"), QStringLiteral("É1"), codeRule },
        { QStringLiteral("Illustration"), QStringLiteral("I-L"), codeRule },
        { QStringLiteral("Illustration"), QStringLiteral("I L"), codeRule },
        { QString(100, QLatin1Char('a')), QStringLiteral("IL"), std::nullopt },
        { QString(101, QLatin1Char('a')),
            QStringLiteral("IL"),
            QStringLiteral("Le nom est trop long (100 caractères au plus).") },
        { QStringLiteral("  graphisme "), QStringLiteral("IL"), QStringLiteral("Une autre option porte déjà ce nom.") },
        { QStringLiteral("Illustration"),
            QStringLiteral("so"),
            QStringLiteral("Une autre option porte déjà ce code.") },
        { QStringLiteral("   "), QStringLiteral("IL"), QStringLiteral("Le nom est obligatoire.") },
    };
    for (const auto& c : cases) {
        // setText emits textChanged but not textEdited, so these checks rely on the form reacting
        // to the former.
        name->setText(c.label);
        code->setText(c.code);
        // The field shows capitals at once but keeps the spaces typed; they are dropped on saving.
        EXPECT_EQ(code->text(), c.code.toUpper()) << qPrintable(c.code);
        EXPECT_EQ(sheet.error(), c.message) << qPrintable(c.label) << " " << qPrintable(c.code);
        EXPECT_EQ(errorLine(sheet), c.message.value_or(QStringLiteral(" "))) << qPrintable(c.code);
        EXPECT_EQ(button(sheet, "prefs.options.form.save")->isEnabled(), !c.message) << qPrintable(c.code);
    }
}

TEST_F(BranchFormSheetTest, AnUnchangedEditClosesWithoutWritingAndAMoveIsHandedBack)
{
    const BranchInfo graphisme = option(2);
    {
        BranchFormSheet sheet(BranchFormSheet::Mode::edit, graphisme);
        QSignalSpy submitted(&sheet, &BranchFormSheet::submitted);
        EXPECT_EQ(sheet.position(), 1);
        // Nothing was changed, so the form accepts itself without emitting submitted and no write
        // is asked for.
        sheet.save();
        EXPECT_EQ(sheet.result(), QDialog::Accepted);
        EXPECT_EQ(submitted.count(), 0);
        // An emptied form in edit mode shows why it cannot be saved.
        sheet.findChild<QLineEdit*>(QStringLiteral("prefs.options.form.name"))->clear();
        // With both fields empty the name's message comes first. The create form stays silent in
        // the same state.
        sheet.findChild<QLineEdit*>(QStringLiteral("prefs.options.form.code"))->clear();
        EXPECT_EQ(errorLine(sheet), QStringLiteral("Le nom est obligatoire."));
    }
    BranchFormSheet sheet(BranchFormSheet::Mode::edit, graphisme);
    QSignalSpy submitted(&sheet, &BranchFormSheet::submitted);
    // A move alone counts as a change: graphisme goes from index 1 to index 0, and that new index
    // is the second argument of submitted.
    QTest::mouseClick(button(sheet, "prefs.options.form.move-up"), Qt::LeftButton);
    sheet.save();
    sheet.save(); // a second Return while saving does nothing
    ASSERT_EQ(submitted.count(), 1);
    EXPECT_EQ(submitted.at(0).at(1).value<std::optional<int>>(), std::optional<int>(0));
    EXPECT_EQ(submitted.at(0).at(0).value<BranchInfo>().color, graphisme.color);
}

TEST_F(BranchFormSheetTest, ALowerCaseOrUnreadableColourCountsAsChanged)
{
    BranchInfo lower = option(1); // "#8C45D1"
    lower.color = lower.color.toLower();
    BranchFormSheet sheet(BranchFormSheet::Mode::edit, lower);
    QSignalSpy submitted(&sheet, &BranchFormSheet::submitted);
    // Old badge, arrow, new badge.
    EXPECT_EQ(
        sheet.findChild<QWidget*>(QStringLiteral("prefs.options.form.preview"))->findChildren<QLabel*>().size(), 3);
    // Only the case of the colour differs, yet the save is submitted, with the capitals that hex()
    // produces. An unchanged option would have closed silently.
    sheet.save();
    ASSERT_EQ(submitted.count(), 1);
    EXPECT_EQ(submitted.at(0).at(0).value<BranchInfo>().color, lower.color.toUpper());

    BranchInfo unreadable = option(4);
    unreadable.color = QStringLiteral("bleu");
    // "bleu" cannot be read as a colour, so the form falls back on the same #8C45D1 that hex()
    // gives for an invalid one.
    BranchFormSheet other(BranchFormSheet::Mode::edit, unreadable);
    EXPECT_TRUE(selected(other, "8C45D1"));
}

TEST_F(BranchFormSheetTest, SavedThroughTheOptionsListOrKeptOpenWithTheFailure)
{
    keepOnly({});
    OptionsSection section(services());
    section.openForm(std::nullopt);
    // A guarded pointer, because the sheet may be deleted once it closes; the waits below test it
    // before using it.
    QPointer<BranchFormSheet> sheet = section.formSheet();
    ASSERT_TRUE(sheet);
    sheet->findChild<QLineEdit*>(QStringLiteral("prefs.options.form.name"))
        ->setText(QStringLiteral("  Design   objet "));
    sheet->findChild<QLineEdit*>(QStringLiteral("prefs.options.form.code"))->setText(QStringLiteral(" do "));
    QSignalSpy settled(&section, &OptionsSection::settled);
    QTest::mouseClick(button(*sheet, "prefs.options.form.save"), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !sheet || !sheet->isVisible(); }));
    ASSERT_EQ(BranchCatalog::current().sorted().size(), 1);
    const BranchInfo saved = BranchCatalog::current().sorted().first();
    // Outer spaces are removed and inner runs reduced to one: "  Design   objet " becomes "Design
    // objet". In the code, " do " becomes "DO".
    EXPECT_EQ(saved.label, QStringLiteral("Design objet"));
    EXPECT_EQ(saved.code, QStringLiteral("DO"));
    // Number and sort order start at 1 in an empty table, unlike the form's position, which starts
    // at 0.
    EXPECT_EQ(saved.number, 1);
    EXPECT_EQ(saved.sortOrder, 1);
    EXPECT_EQ(saved.color, QStringLiteral("#8C45D1"));

    // Edited while it was deleted elsewhere: the sheet stays with what was typed.
    section.openForm(saved);
    sheet = section.formSheet();
    // No load() follows on purpose: the catalogue still knows the option, so the form's own checks
    // pass and the failure comes from the write.
    exec(QStringLiteral("DELETE FROM branches"));
    // The code has to change here, otherwise save() would close the form without trying to write.
    sheet->findChild<QLineEdit*>(QStringLiteral("prefs.options.form.code"))->setText(QStringLiteral("DX"));
    settled.clear();
    sheet->save();
    // The reload the first save started may settle the section first: wait for this
    // save's own end too.
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return settled.count() > 0 && (!sheet || !sheet->isSaving()); }));
    // The wait also ends if the sheet is gone, so a wrongly closed sheet fails here at once and
    // not by timeout.
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(sheet->isSaving());
    EXPECT_EQ(sheet->failureAlert()->message(), QStringLiteral("Option non enregistrée : Cette option n'existe plus."));
    EXPECT_EQ(sheet->code(), QStringLiteral("DX"));
}

} // namespace
