/*
 * Checks the French text that Dates makes from stored ISO strings. Where the expected day or hour
 * depends on a time zone, the test passes that zone in, so the result does not change with the
 * machine. Text that a formatter cannot read in the form it needs comes back unchanged. The last
 * test swaps the process-wide default locale and puts it back before its checks run.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "views/widgets/Dates.h"

namespace {

// The two zones lie on either side of UTC, so one instant near midnight can fall on different
// days.
const QTimeZone kBrussels(QByteArrayLiteral("Europe/Brussels"));
const QTimeZone kMontreal(QByteArrayLiteral("America/Montreal"));

struct DateCase
{
    const char* stored;
    Dates::Style style;
    const char* brussels;
    const char* montreal;
};

TEST(DatesTest, FormattedDateShowsTheLocalDayInFrench)
{
    ASSERT_TRUE(kBrussels.isValid());
    ASSERT_TRUE(kMontreal.isValid());
    // 23:30Z on 1 March is 00:30 on 2 March in Brussels but 18:30 on 1 March in Montreal. A plain
    // day has no instant, so both zones show the same one.
    const DateCase cases[] = {
        { "2025-03-01T23:30:00Z", Dates::Style::Short, "02/03/2025", "01/03/2025" },
        { "2025-03-01T23:30:00Z", Dates::Style::Long, "2 mars 2025", "1 mars 2025" },
        { "2025-03-01T02:00:00+01:00", Dates::Style::Short, "01/03/2025", "28/02/2025" },
        { "2025-03-01", Dates::Style::Short, "01/03/2025", "01/03/2025" },
        { "2025-01-07", Dates::Style::Medium, "7 janv. 2025", "7 janv. 2025" },
        { "2025-02-14", Dates::Style::Long, "14 février 2025", "14 février 2025" },
        { "2025-08-20", Dates::Style::Full, "20/08/2025", "20/08/2025" },
        { "2025-08-20", Dates::Style::None, "20/08/2025", "20/08/2025" },
        { "2025-03-01T10:00:00.123Z", Dates::Style::Short, "2025-03-01T10:00:00.123Z", "2025-03-01T10:00:00.123Z" },
        { "", Dates::Style::Long, "", "" },
        { "demain", Dates::Style::Long, "demain", "demain" },
        { "2025-02-30", Dates::Style::Short, "2025-02-30", "2025-02-30" },
        { "2025-3-1", Dates::Style::Short, "2025-3-1", "2025-3-1" },
    };
    for (const DateCase& c : cases) {
        const QString stored = QString::fromLatin1(c.stored);
        EXPECT_EQ(Dates::formattedDate(stored, c.style, kBrussels), QString::fromUtf8(c.brussels)) << c.stored;
        EXPECT_EQ(Dates::formattedDate(stored, c.style, kMontreal), QString::fromUtf8(c.montreal)) << c.stored;
    }
}

TEST(DatesTest, DateTimeNeedsAnInstantAndDayNeedsAPlainDay)
{
    EXPECT_EQ(Dates::formattedDateTime(QStringLiteral("2025-03-01T08:05:00Z"), kBrussels),
        QStringLiteral("1 mars 2025 à 09:05"));
    // A plain day has no time to show, so it is returned as stored instead of being given a
    // midnight hour.
    EXPECT_EQ(Dates::formattedDateTime(QStringLiteral("2025-03-01"), kBrussels), QStringLiteral("2025-03-01"));
    EXPECT_EQ(Dates::formattedDateTime(QString(), kBrussels), QString());
    EXPECT_EQ(Dates::formattedDay(QStringLiteral("2025-12-03"), false), QStringLiteral("3 déc."));
    EXPECT_EQ(Dates::formattedDay(QStringLiteral("2025-12-03"), true), QStringLiteral("3 déc. 2025"));
    EXPECT_EQ(
        Dates::formattedDay(QStringLiteral("2025-03-01T08:05:00Z"), true), QStringLiteral("2025-03-01T08:05:00Z"));
    EXPECT_EQ(Dates::formattedDay(QStringLiteral("texte libre"), true), QStringLiteral("texte libre"));
}

TEST(DatesTest, DisplayAndMonthKeysIgnoreTheUserLocale)
{
    // A default-constructed QLocale copies the current default, so this must come before
    // setDefault.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    const QString month = Dates::monthKey(QDate(2026, 1, 5));
    const QString shown = Dates::formattedDate(QStringLiteral("2026-01-05"), Dates::Style::Short);
    QLocale::setDefault(saved);
    EXPECT_EQ(month, QStringLiteral("2026-01"));
    EXPECT_EQ(shown, QStringLiteral("05/01/2026"));
}

} // namespace
