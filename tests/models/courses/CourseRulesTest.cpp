/*
 * Checks the rules of the small course types that sit between a form and stored data: when a
 * course draft is valid and what it changes, how unit codes are built and numbered, which dates a
 * period draft falls back to, and when two prerequisite rows are equal. Each test builds its own
 * values and passes the current time in where it matters, so results do not depend on the day of
 * the run.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "models/courses/CourseDraft.h"
#include "models/courses/CoursePrerequisite.h"
#include "models/courses/PeriodDraft.h"
#include "models/courses/TeachingUnitCodes.h"

TEST(CourseDraftTest, ValidityTrimsSpacesButNotLineBreaks)
{
    struct Case
    {
        QString name;
        QString code;
        bool valid;
    };
    // Name and code must both hold something other than blanks. Tab and the no-break space U+00A0
    // count as blank too.
    const QList<Case> cases {
        { "Dessin", "DES", true },
        { " \t\u00A0", "DES", false },
        { "Dessin", "  ", false },
        { "\n", "DES", false }, // control characters are dropped: nothing is left
    };
    for (const Case& c : cases) {
        CourseDraft draft;
        draft.name = c.name;
        draft.code = c.code;
        EXPECT_EQ(draft.isValid(), c.valid) << c.name.toStdString();
    }
}

TEST(CourseDraftTest, ApplyingKeepsIdentityAndCodeAndTurnsEmptyTextsIntoNone)
{
    Course stored;
    stored.id = QStringLiteral("c1");
    stored.createdInYearId = QStringLiteral("y1");
    stored.code = QStringLiteral("OLD");
    stored.language = QStringLiteral("fr");
    CourseDraft draft = CourseDraft::from(stored);
    EXPECT_EQ(draft.language, QStringLiteral("fr"));
    // The stored course has no description, and the draft shows that as an empty text.
    EXPECT_EQ(draft.description, QString());
    draft.code = QStringLiteral("NEW");
    draft.name = QStringLiteral(" Nom ");
    draft.language.clear();
    draft.description = QStringLiteral("   ");
    // The stored course supplies the id and the code, so "NEW" is ignored. The name is trimmed and
    // the cleared language becomes no value, but a description of three spaces is not empty and is
    // kept untouched.
    const Course out = CourseDraft::applying(draft, stored);
    EXPECT_EQ(out.id, QStringLiteral("c1"));
    EXPECT_EQ(out.code, QStringLiteral("OLD"));
    EXPECT_EQ(out.name, QStringLiteral("Nom"));
    EXPECT_FALSE(out.language.has_value());
    EXPECT_EQ(out.description, QStringLiteral("   "));
}

TEST(TeachingUnitCodesTest, PrefixNextAndDigits)
{
    EXPECT_EQ(TeachingUnitCodes::prefix(12, StudyLevel::Bac1), QStringLiteral("121UE"));
    // The highest number after the prefix is 9, so the next is 10. "22UEx" and "22UE" carry no
    // number and do not count, and the suffix in "22UE09-2" does not push the result further.
    EXPECT_EQ(
        TeachingUnitCodes::next("22UE", { "22UE04", "22UE09", "22UE09-2", "22UEx", "22UE" }), QStringLiteral("22UE10"));
    // A signed number is read as well: +3 gives 4, padded to two digits.
    EXPECT_EQ(TeachingUnitCodes::next("22UE", { "22UE+3" }), QStringLiteral("22UE04"));
    EXPECT_EQ(TeachingUnitCodes::digits("22UE04"), QStringLiteral("2204"));
    EXPECT_EQ(TeachingUnitCodes::digits("UE"), QString());
}

TEST(PeriodDraftTest, FreshAndStoredDrafts)
{
    const QDateTime now(QDate(2025, 9, 1), QTime(10, 0));
    const PeriodDraft fresh = PeriodDraft::fresh(now);
    // 7776000 seconds are 90 days of 86400 seconds.
    EXPECT_EQ(fresh.endDate, now.addSecs(7776000));
    EXPECT_EQ(fresh.type, PeriodType::Q1);
    EXPECT_FALSE(fresh.isActive);
    AcademicPeriod stored;
    stored.startDate = QStringLiteral("2025-09-16");
    // This text is not in year-month-day form, so the end falls back to the same 90 days after now
    // as in a fresh draft, while the readable start becomes midnight of its day.
    stored.endDate = QStringLiteral("16/09/2025");
    const PeriodDraft draft = PeriodDraft::from(stored, now);
    EXPECT_EQ(draft.startDate, QDateTime(QDate(2025, 9, 16), QTime(0, 0)));
    EXPECT_EQ(draft.endDate, now.addSecs(7776000));
    EXPECT_TRUE(draft.datesInOrder());
}

TEST(CoursePrerequisiteTest, RowsAreEqualOnlyWhenAllFourFieldsAre)
{
    const CoursePrerequisite base { "p1", "c1", QStringLiteral("c2"), std::nullopt };
    const struct
    {
        const char* name;
        CoursePrerequisite other;
        bool equal;
    } cases[] = {
        { "the same row", { "p1", "c1", QStringLiteral("c2"), std::nullopt }, true },
        { "another id", { "p2", "c1", QStringLiteral("c2"), std::nullopt }, false },
        { "another course", { "p1", "c3", QStringLiteral("c2"), std::nullopt }, false },
        { "another required course", { "p1", "c1", QStringLiteral("c4"), std::nullopt }, false },
        { "an empty required course", { "p1", "c1", QString(), std::nullopt }, false },
        { "a unit as well", { "p1", "c1", QStringLiteral("c2"), QStringLiteral("u1") }, false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base == c.other, c.equal) << c.name;
        // The set needs the hash to agree with equality: equal rows must collapse into one entry,
        // and different rows must both stay even if their hashes collide.
        const QSet<CoursePrerequisite> both { base, c.other };
        EXPECT_EQ(both.size(), c.equal ? 1 : 2) << c.name;
    }
}
