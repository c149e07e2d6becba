/*
 * Checks how build details are turned into display lines and how the build date is parsed. Each
 * case builds a BuildInfo from five texts and compares the header, the detail line and the report
 * line. Missing values show as dashes, while a date that is missing or does not parse is left out
 * of the lines altogether. Dates are shown in local time, so the expected date text is computed
 * during the test rather than written in the cases.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>

#include "platform/BuildInfo.h"

namespace {

struct LinesCase
{
    const char* name;
    // Same order as the constructor's parameters; all five are texts, so the compiler would not
    // notice a swap.
    QString version, build, commit, date, configuration;
    QString header; // "Version … (build …)"
    QString detailStart; // the detail line without its date part
    // When there is a date, this stops before the closing bracket, which the test adds after the
    // date.
    QString reportStart; // the report line up to the date, or whole when no date
    bool hasDate;
};

class BuildInfoLines : public ::testing::TestWithParam<LinesCase>
{
};

TEST_P(BuildInfoLines, ShowMissingValuesAsDashesAndTheDateOnlyWhenItParses)
{
    const LinesCase& c = GetParam();
    const BuildInfo info(c.version, c.build, c.commit, c.date, c.configuration);

    EXPECT_EQ(QStringLiteral("Version %1 (build %2)").arg(info.version(), info.build()), c.header);
    EXPECT_EQ(info.date().has_value(), c.hasDate);
    if (!c.hasDate) {
        EXPECT_EQ(info.detailLine(), c.detailStart);
        EXPECT_EQ(info.reportLine(), c.reportStart);
        return;
    }
    // Formatted from the parsed date in the machine's own time zone, so the test passes in any
    // zone. It therefore says nothing about the instant itself, which the ReadsUtcAndOffsetForms
    // test checks.
    const QString detailDate = QLocale(QLocale::French, QLocale::France)
                                   .toString(info.date()->toLocalTime(), QStringLiteral("d MMM yyyy 'à' HH:mm"));
    const QString reportDate = info.date()->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    // The date goes between commit and configuration, so the expected text is cut at its one
    // separator and joined again around it.
    const QStringList detailParts = c.detailStart.split(QStringLiteral(" · "));
    EXPECT_EQ(
        info.detailLine(), QStringList({ detailParts[0], detailDate, detailParts[1] }).join(QStringLiteral(" · ")));
    EXPECT_EQ(info.reportLine(), c.reportStart + QStringLiteral(", ") + reportDate + QStringLiteral(")"));
}

// A null text and an empty one must give the same dashes. A commit ending in +mod is spelled out
// in the detail line but kept as it is in the report. A date needs the T, a zone and a real day: a
// space, a missing zone or 30 February each leave it unset.
INSTANTIATE_TEST_SUITE_P(Cases,
    BuildInfoLines,
    ::testing::Values(
        LinesCase { "noKeys", {}, {}, {}, {}, {}, "Version — (build —)", "— · —", "Quillbrook — (—, —, —)", false },
        LinesCase {
            "emptyStrings", "", "", "", "", "", "Version — (build —)", "— · —", "Quillbrook — (—, —, —)", false },
        LinesCase { "modifiedCommit",
            "0.1.0",
            "57",
            "abc1234+mod",
            "",
            "Release",
            "Version 0.1.0 (build 57)",
            "abc1234 + modifications · Release",
            "Quillbrook 0.1.0 (57, abc1234+mod, Release)",
            false },
        LinesCase { "badDate",
            "0.1.0",
            "57",
            "abc1234",
            "2026-03-05 14:30:00",
            "Debug",
            "Version 0.1.0 (build 57)",
            "abc1234 · Debug",
            "Quillbrook 0.1.0 (57, abc1234, Debug)",
            false },
        LinesCase { "dateWithoutZone",
            "0.1.0",
            "57",
            "abc1234",
            "2026-03-05T14:30:00",
            "Debug",
            "Version 0.1.0 (build 57)",
            "abc1234 · Debug",
            "Quillbrook 0.1.0 (57, abc1234, Debug)",
            false },
        LinesCase { "impossibleDay",
            "0.1.0",
            "57",
            "abc1234",
            "2026-02-30T14:30:00Z",
            "Debug",
            "Version 0.1.0 (build 57)",
            "abc1234 · Debug",
            "Quillbrook 0.1.0 (57, abc1234, Debug)",
            false },
        LinesCase { "goodDate",
            "0.2.0",
            "58",
            "def5678+mod",
            "2026-03-05T14:30:00Z",
            "RelWithDebInfo",
            "Version 0.2.0 (build 58)",
            "def5678 + modifications · RelWithDebInfo",
            "Quillbrook 0.2.0 (58, def5678+mod, RelWithDebInfo",
            true }),
    [](const ::testing::TestParamInfo<LinesCase>& info) { return std::string(info.param.name); });

TEST(BuildInfoDate, ReadsUtcAndOffsetForms)
{
    const QDateTime expected(QDate(2026, 3, 5), QTime(14, 30, 0), Qt::UTC);
    EXPECT_EQ(BuildInfo::parseDate(QStringLiteral("2026-03-05T14:30:00Z")), expected);
    // The offset is subtracted to get UTC: 15:30 at +0100 is 14:30, and 12:00 at -0230 is 14:30
    // too.
    EXPECT_EQ(BuildInfo::parseDate(QStringLiteral("2026-03-05T15:30:00+0100")), expected);
    EXPECT_EQ(BuildInfo::parseDate(QStringLiteral("2026-03-05T12:00:00-0230")), expected);
}

TEST(BuildInfoDate, FrenchDetailUsesAbbreviatedMonth)
{
    const BuildInfo info(QStringLiteral("1"),
        QStringLiteral("2"),
        QStringLiteral("c"),
        QStringLiteral("2026-02-15T12:00:00Z"),
        QStringLiteral("Release"));
    // Day and hour are left out because they depend on the local zone. Noon UTC in the middle of
    // the month keeps the month and the year the same everywhere.
    EXPECT_TRUE(info.detailLine().contains(QStringLiteral(" févr. 2026 à "))) << qPrintable(info.detailLine());
}

TEST(BuildInfoUnknown, RecordsSpellAnUnknownVersionAndBuildTheirOwnWay)
{
    const BuildInfo unknown({}, QString(), QStringLiteral("abc1234"), {}, QStringLiteral("Release"));
    // The fallback replaces the dash only in this call; version() still answers with the dash
    // afterwards. The version is passed as {} and the build as QString(), and both count as
    // unknown.
    EXPECT_EQ(unknown.versionOr(QStringLiteral("?")), QStringLiteral("?"));
    EXPECT_EQ(unknown.buildOr(QStringLiteral("?")), QStringLiteral("?"));
    EXPECT_EQ(unknown.version(), QStringLiteral("—"));

    const BuildInfo known(QStringLiteral("0.1.0"), QStringLiteral("57"), {}, {}, {});
    EXPECT_EQ(known.versionOr(QStringLiteral("?")), QStringLiteral("0.1.0"));
    EXPECT_EQ(known.buildOr(QStringLiteral("?")), QStringLiteral("57"));
}

} // namespace
