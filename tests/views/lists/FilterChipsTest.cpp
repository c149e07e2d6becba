/*
 * Tests filter chips and the button that opens them in a popover, using a small screen that holds
 * the chosen levels. A chip click changes the set, and refresh() then pushes the result back to
 * the chips and the button, so the widgets only mirror the set. The reset goes the same way
 * through resetRequested. The remaining tests check a chip's size and the handling of its text.
 */
#include <gtest/gtest.h>

#include <QFrame>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "views/lists/FilterChip.h"
#include "views/lists/FiltersButton.h"
#include "views/widgets/PopoverSectionLabel.h"

namespace {

// A screen's filter: the set of chosen levels, two chips and the reset.
class LevelFilterScreen : public QWidget
{
public:
    // The single source of truth: chips and button are redrawn from it and never read back.
    QSet<QString> levels;
    FiltersButton* button;
    // Both chips stay null until the button calls content().
    FilterChip* bac1 = nullptr;
    FilterChip* bac2 = nullptr;

    LevelFilterScreen()
    {
        auto* layout = new QVBoxLayout(this);
        button = new FiltersButton(QStringLiteral("courses.list.filters"),
            QStringLiteral("Filtres"),
            QStringLiteral("Filtrer les cours"),
            360,
            true,
            [this]() { return content(); });
        layout->addWidget(button);
        // Resetting only empties the set and refreshes; nothing here closes the popover.
        QObject::connect(button, &FiltersButton::resetRequested, this, [this]() {
            levels.clear();
            refresh();
        });
    }

private:
    // Returned without a parent, leaving the button to place it in its popover.
    QWidget* content()
    {
        auto* box = new QWidget;
        auto* column = new QVBoxLayout(box);
        column->addWidget(new PopoverSectionLabel(QStringLiteral("Niveau")));
        bac1 = chip(QStringLiteral("BAC1"), column);
        bac2 = chip(QStringLiteral("BAC2"), column);
        return box;
    }
    FilterChip* chip(const QString& level, QVBoxLayout* column)
    {
        auto* c = new FilterChip(false, level, QColor(Qt::darkGreen), QStringLiteral("courses.filters.level.") + level);
        // remove() returns false when the level was not in the set, so one click handler serves
        // both to add and to remove it.
        QObject::connect(c, &FilterChip::clicked, this, [this, level]() {
            if (!levels.remove(level)) {
                levels.insert(level);
            }
            refresh();
        });
        column->addWidget(c);
        return c;
    }
    void refresh()
    {
        // Testing one pointer is enough, because content() sets both together.
        if (bac1) {
            bac1->setSelected(levels.contains("BAC1"));
            bac2->setSelected(levels.contains("BAC2"));
        }
        button->setHasActiveFilters(!levels.isEmpty());
    }
};

} // namespace

TEST(FilterChips, ToggleThroughTheScreenAndResetClearsWithoutClosing)
{
    LevelFilterScreen screen;
    screen.show();
    EXPECT_EQ(screen.button->objectName(), QStringLiteral("courses.list.filters"));
    EXPECT_EQ(screen.button->toolTip(), QStringLiteral("Filtrer les cours"));

    screen.button->click();
    ASSERT_TRUE(screen.button->isPresented());
    QFrame* popover = screen.button->popover();
    EXPECT_EQ(popover->objectName(), QStringLiteral("courses.list.filters.popover"));
    EXPECT_EQ(popover->width(), 360);
    auto* reset = popover->findChild<QPushButton*>("courses.list.filters.reset");
    ASSERT_NE(reset, nullptr);
    // The reset is built with the popover but shown only while a filter is active.
    EXPECT_FALSE(reset->isVisible());

    auto* chip = popover->findChild<FilterChip*>("courses.filters.level.BAC1");
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->toolTip(), QStringLiteral("BAC1"));
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_TRUE(chip->isSelected());
    EXPECT_EQ(chip->toolTip(), QStringLiteral("BAC1, sélectionné"));
    EXPECT_TRUE(reset->isVisible());
    EXPECT_EQ(screen.button->toolTip(), QStringLiteral("Filtres actifs — cliquez pour modifier"));

    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_FALSE(chip->isSelected());
    EXPECT_FALSE(screen.button->hasActiveFilters());

    // The first chip was just switched off, so this chooses it again; with BAC2 the set then holds
    // two levels.
    QTest::mouseClick(chip, Qt::LeftButton);
    QTest::mouseClick(popover->findChild<FilterChip*>("courses.filters.level.BAC2"), Qt::LeftButton);
    EXPECT_EQ(screen.levels.size(), 2);
    reset->click();
    EXPECT_TRUE(screen.levels.isEmpty());
    EXPECT_FALSE(chip->isSelected());
    EXPECT_FALSE(reset->isVisible());
    EXPECT_TRUE(screen.button->isPresented()); // resetting keeps the popover open

    // The button works as a toggle, so a second click closes its popover.
    screen.button->click();
    EXPECT_FALSE(screen.button->isPresented());
}

TEST(FilterChips, ALongLabelIsNeverCut)
{
    const QString label = QStringLiteral("Toutes les classes de la section transition, y compris les redoublants");
    FilterChip chip(true, label, Qt::blue, QStringLiteral("x"));
    QFont bold = chip.font();
    // Rebuilds the chip's label font, 0.85 of the widget's size in demi-bold, to measure the text
    // independently. The 20 added below is the least room required besides the text.
    bold.setPointSizeF(bold.pointSizeF() * 0.85);
    bold.setWeight(QFont::DemiBold);
    EXPECT_GE(chip.sizeHint().width(), QFontMetrics(bold).horizontalAdvance(label) + 20);
    // With the minimum equal to the preferred size, a layout cannot squeeze the chip and cut its
    // label.
    EXPECT_EQ(chip.minimumSizeHint(), chip.sizeHint());
}

TEST(FilterChips, SectionTitleShowsCapitalsButKeepsItsText)
{
    PopoverSectionLabel label(QStringLiteral("niveau"));
    EXPECT_EQ(label.text(), QStringLiteral("niveau"));
    EXPECT_EQ(label.font().capitalization(), QFont::AllUppercase);
}

TEST(FilterChips, UserTextInTooltipsStaysPlain)
{
    // Qt tooltips render text that looks like HTML, so the label must be escaped there. The
    // accessible name is not rendered as markup and keeps the raw text.
    FilterChip chip(false, QStringLiteral("<b>BAC1</b>"), Qt::blue, QStringLiteral("x"));
    EXPECT_FALSE(chip.toolTip().contains(QStringLiteral("<b>")));
    EXPECT_TRUE(chip.toolTip().contains(QStringLiteral("&lt;b&gt;BAC1&lt;/b&gt;")));
    EXPECT_EQ(chip.accessibleName(), QStringLiteral("<b>BAC1</b>"));
}
