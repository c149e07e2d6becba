#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QGuiApplication>

#include "views/widgets/ElidedLines.h"

namespace {

// A course name in a timetable block: whole words on two lines at most, and the mark
// "…" wherever a part of it is not shown, never a cut word without it.
TEST(ElidedLines, LaysWholeWordsOnTheLinesAndMarksWhatIsLeftOut)
{
    const QFontMetricsF metrics(QGuiApplication::font());
    const double wide = metrics.horizontalAdvance(QStringLiteral("Infographie 1")) + 2;
    const struct
    {
        const char* text;
        double width;
        QStringList lines;
    } cases[] = {
        { "Infographie 1", wide, { QStringLiteral("Infographie 1") } },
        { "Infographie 1 et 2", wide, { QStringLiteral("Infographie 1"), QStringLiteral("et 2") } },
        { "", wide, {} },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ElidedLines::of(QString::fromUtf8(c.text), metrics, c.width, 2), c.lines) << c.text;
    }

    // Too long for two lines, or a word wider than a line: the last line shown ends with "…".
    const double narrow = metrics.horizontalAdvance(QStringLiteral("Dévelop")) + 1;
    for (const char* text :
        { "Développement web et multimédia avancé", "Développement", "Commun 1 Commun 2 Commun 3" }) {
        const QStringList lines = ElidedLines::of(QString::fromUtf8(text), metrics, narrow, 2);
        ASSERT_FALSE(lines.isEmpty()) << text;
        EXPECT_LE(lines.size(), 2) << text;
        EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.join('|').toStdString();
        for (const QString& line : lines) {
            EXPECT_LE(metrics.horizontalAdvance(line), narrow) << line.toStdString();
        }
    }
}

} // namespace
