/*
 * Pins down how instants, days and backup stamps become text and are read back. The two table
 * tests feed stored texts to the readers twice, once strictly and once with the tolerant option,
 * and compare the optional results, so a refusal is a result like any date. The other tests write
 * a value, compare its text and read it again. One of them changes the process-wide default locale
 * and has to put it back for the tests that run after it.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <QTimeZone>

#include "platform/DateTexts.h"

namespace {

using DateTexts::DayTail;
using DateTexts::Fraction;

// Month and day count from 1, as in QDate. The expected instants are in UTC, so the tables do not
// depend on the time zone of the machine.
QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

struct InstantCase
{
    const char* stored;
    std::optional<QDateTime> whole; // read without fractions
    std::optional<QDateTime> fractional; // read with fractions accepted
};

// Every form an instant is stored in: what this program writes (records' creation
// and change times, the last backup, manifests), what the server may send (offsets,
// fractions, lower-case letters), and the texts that must not pass for an instant
// (SQLite's datetime('now') of the deletion log, bare days, zoneless times).
TEST(DateTextsInstant, ReadsEveryStoredForm)
{
    // An offset is subtracted to reach UTC: 23:30 at -0130 is 01:00 on the next day, and 10:20 at
    // +02:00 is 08:20. A fraction is cut to milliseconds, so .5 gives 500 and .123456 gives 123.
    // Where both columns are empty the text is refused whatever the option, such as a dot without
    // digits, a 30 February, hour 24, second 60 or a space at either end.
    const InstantCase cases[] = {
        { "2026-03-01T08:30:00Z", utc(2026, 3, 1, 8, 30), utc(2026, 3, 1, 8, 30) },
        { "2025-03-01T23:30:00Z", utc(2025, 3, 1, 23, 30), utc(2025, 3, 1, 23, 30) },
        { "2025-03-01T23:30:00-0130", utc(2025, 3, 2, 1, 0), utc(2025, 3, 2, 1, 0) },
        { "2025-03-01T02:00:00+01:00", utc(2025, 3, 1, 1, 0), utc(2025, 3, 1, 1, 0) },
        { "2026-03-05t12:00:00z", utc(2026, 3, 5, 12, 0), utc(2026, 3, 5, 12, 0) },
        { "2026-03-05T10:20:00.123Z", std::nullopt, utc(2026, 3, 5, 10, 20, 0, 123) },
        { "2025-03-01T23:30:00.5Z", std::nullopt, utc(2025, 3, 1, 23, 30, 0, 500) },
        { "2026-03-05T10:20:00.123456+02:00", std::nullopt, utc(2026, 3, 5, 8, 20, 0, 123) },
        { "2026-03-05T10:20:00.Z", std::nullopt, std::nullopt },
        { "2026-03-05 10:20:00", std::nullopt, std::nullopt },
        { "2025-03-01T23:30:00", std::nullopt, std::nullopt },
        { "2025-03-01T23:30Z", std::nullopt, std::nullopt },
        { "2025-03-01", std::nullopt, std::nullopt },
        { "2026-02-30T10:00:00Z", std::nullopt, std::nullopt },
        { "2026-03-05T24:00:00Z", std::nullopt, std::nullopt },
        { "2026-03-05T10:20:60Z", std::nullopt, std::nullopt },
        { "2026-03-05T10:20:00+24:00", std::nullopt, std::nullopt },
        { "2026-03-05T10:20:00+01:60", std::nullopt, std::nullopt },
        { " 2026-03-01T08:30:00Z", std::nullopt, std::nullopt },
        { "2026-03-01T08:30:00Z ", std::nullopt, std::nullopt },
        { "", std::nullopt, std::nullopt },
    };
    for (const InstantCase& c : cases) {
        const QString text = QString::fromLatin1(c.stored);
        EXPECT_EQ(DateTexts::parseIsoInstant(text), c.whole) << c.stored;
        EXPECT_EQ(DateTexts::parseIsoInstant(text, Fraction::accepted), c.fractional) << c.stored;
    }
    // Arabic-Indic digits lie outside Latin-1, hence this check apart from the table. Unicode
    // counts them as digits, so a reader that asked only for that would take them.
    EXPECT_FALSE(DateTexts::parseIsoInstant(QStringLiteral("٢٠٢٦-٠٣-٠١T08:30:00Z")).has_value());
}

TEST(DateTextsInstant, WrittenInstantsReadBackToTheSecond)
{
    // Brussels is two hours ahead of UTC in July, so 23:45:12 becomes 21:45:12. The 999
    // milliseconds are dropped; rounding them would give 21:45:13.
    const QDateTime local(QDate(2026, 7, 14), QTime(23, 45, 12, 999), QTimeZone(QByteArrayLiteral("Europe/Brussels")));
    const QString written = DateTexts::isoInstant(local);
    EXPECT_EQ(written, QStringLiteral("2026-07-14T21:45:12Z"));
    EXPECT_EQ(DateTexts::parseIsoInstant(written), utc(2026, 7, 14, 21, 45, 12));
    EXPECT_TRUE(DateTexts::parseIsoInstant(DateTexts::isoNow()).has_value());
}

struct DayCase
{
    const char* stored;
    std::optional<QDate> exact;
    std::optional<QDate> head; // with the tail ignored
};

// Days are stored "yyyy-MM-dd" (record day columns, archive days, today); only a
// reader that falls back on the day of a longer text ignores what follows it.
TEST(DateTextsDay, ReadsEveryStoredForm)
{
    // Ignoring the tail does not loosen the day itself: "2026-3-5 10:20" starts with the ten
    // characters "2026-3-5 1", which are no day. 2024 is a leap year and 2025 is not, so 29
    // February passes for the first alone.
    const DayCase cases[] = {
        { "2026-03-05", QDate(2026, 3, 5), QDate(2026, 3, 5) },
        { "2024-02-29", QDate(2024, 2, 29), QDate(2024, 2, 29) },
        { "2026-03-05T10:20:00Z", std::nullopt, QDate(2026, 3, 5) },
        { "2026-03-05 10:20", std::nullopt, QDate(2026, 3, 5) },
        { "2026-03-05x", std::nullopt, QDate(2026, 3, 5) },
        { "2026-3-5", std::nullopt, std::nullopt },
        { "2026-3-5 10:20", std::nullopt, std::nullopt },
        { "2026-03-0", std::nullopt, std::nullopt },
        { "20260305", std::nullopt, std::nullopt },
        { "2026-02-30", std::nullopt, std::nullopt },
        { "2025-02-29", std::nullopt, std::nullopt },
        { "2026-13-40", std::nullopt, std::nullopt },
        { " 2026-03-05", std::nullopt, std::nullopt },
        { "hier", std::nullopt, std::nullopt },
        { "", std::nullopt, std::nullopt },
    };
    for (const DayCase& c : cases) {
        const QString text = QString::fromLatin1(c.stored);
        EXPECT_EQ(DateTexts::parsePlainDay(text), c.exact) << c.stored;
        EXPECT_EQ(DateTexts::parsePlainDay(text, DayTail::ignored), c.head) << c.stored;
    }
    for (const DayTail tail : { DayTail::refused, DayTail::ignored }) {
        EXPECT_FALSE(DateTexts::parsePlainDay(QStringLiteral("٢٠٢٦-٠٣-٠٥"), tail).has_value());
        EXPECT_FALSE(DateTexts::parsePlainDay(QStringLiteral("２０２６-０３-０５"), tail).has_value());
    }
}

TEST(DateTextsDay, TodayIsTheLocalCalendarDay)
{
    EXPECT_EQ(DateTexts::today(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(DateTexts::parsePlainDay(DateTexts::today()), QDate::currentDate());
}

TEST(DateTextsStoredForms, IgnoreTheUserLocale)
{
    // Copies the default locale in force, so it has to be taken before the next line replaces it.
    const QLocale saved;
    // This locale writes numbers with its own digits, so a text formatted through the default
    // locale would differ from the ASCII ones expected below.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    const QDateTime instant(QDate(2026, 1, 5), QTime(7, 8, 9));
    const QString stamp = DateTexts::backupTimestamp(instant);
    const QString day = DateTexts::plainDay(QDate(2026, 1, 5));
    const QString today = DateTexts::today();
    const QString written = DateTexts::isoInstant(utc(2026, 1, 5, 7, 8, 9));
    QLocale::setDefault(saved);
    EXPECT_EQ(stamp, QStringLiteral("2026-01-05_070809"));
    EXPECT_EQ(DateTexts::parseBackupTimestamp(stamp), instant);
    EXPECT_FALSE(DateTexts::parseBackupTimestamp(QStringLiteral("2026-01-05 070809")).has_value());
    EXPECT_EQ(day, QStringLiteral("2026-01-05"));
    EXPECT_TRUE(DateTexts::parsePlainDay(today).has_value()) << today.toStdString();
    EXPECT_EQ(written, QStringLiteral("2026-01-05T07:08:09Z"));
}

} // namespace
