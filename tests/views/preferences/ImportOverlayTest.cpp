#include <gtest/gtest.h>

#include <QProgressBar>

#include "views/preferences/ImportOverlay.h"

// The card counts the rows written against the file's whole, none and one in the
// singular, in grouped digits; its bar fills by thousandths of that whole. Without a
// whole to count against (a preset), the bar stays busy and nothing is counted.
TEST(ImportOverlayTest, TheCountAndTheBarFollowTheRowsWrittenOfTheWhole)
{
    const struct
    {
        qint64 rows;
        qint64 total;
        const char* text;
        int bar; // thousandths; -1 while busy
    } cases[] = {
        { 0, 3, "0 ligne écrite sur 3", 0 },
        { 1, 3, "1 ligne écrite sur 3", 333 },
        { 2, 3, "2 lignes écrites sur 3", 666 },
        { 3, 3, "3 lignes écrites sur 3", 1000 },
        { 1234567, 1650000, "1\u202F234\u202F567 lignes écrites sur 1\u202F650\u202F000", 748 },
        { 5, 0, "", -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QWidget pane;
        ImportOverlay card(&pane);
        card.restart();
        card.setRows(c.rows, c.total);
        EXPECT_EQ(card.countText(), QString::fromUtf8(c.text));
        auto* bar = card.findChild<QProgressBar*>();
        ASSERT_NE(bar, nullptr);
        if (c.bar < 0) {
            EXPECT_EQ(bar->maximum(), 0) << "busy";
        } else {
            EXPECT_EQ(bar->maximum(), 1000);
            EXPECT_EQ(bar->value(), c.bar);
        }
    }
}
