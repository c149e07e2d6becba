/*
 * Checks two sets of rules about a student's year: which academic year and class groups an
 * enrolment can take, and how the courses of an annual path are grouped, marked and counted. The
 * functions tested receive all they need as arguments, so the tests can run in any order and share
 * only a constant list of years. Most are tables of cases, with an empty optional standing for "no
 * match" or "no group".
 */
#include <gtest/gtest.h>

#include "models/students/AnnualPathRules.h"
#include "models/students/EnrolmentChoice.h"

namespace {

// One label is a plain word, so matching is also tried on a label that has no dash.
const QList<AcademicYear> kYears { { QStringLiteral("y2"), QStringLiteral("2024-2025"), true },
    { QStringLiteral("y1"), QStringLiteral("2023-2024"), false },
    { QStringLiteral("y0"), QStringLiteral("Ancienne"), false } };

TEST(EnrolmentChoice, ATypedLabelMatchesAYearApartFromCaseOuterBlanksAndSpacesAroundItsDash)
{
    struct Case
    {
        QString typed;
        std::optional<QString> year;
    };
    // Spaces and tabs around the label are dropped but a line break is not, so "2023-2024\n"
    // matches no year. Text made only of blanks matches none either.
    for (const Case& c : { Case { QStringLiteral(" 2023-2024"), QStringLiteral("y1") },
             Case { QStringLiteral("2024-2025\t "), QStringLiteral("y2") },
             Case { QStringLiteral("ANCIENNE"), QStringLiteral("y0") },
             Case { QStringLiteral("2023 - 2024"), QStringLiteral("y1") },
             Case { QStringLiteral(" \t "), std::nullopt },
             Case { QStringLiteral("2023-2024\n"), std::nullopt } }) {
        const std::optional<AcademicYear> found = EnrolmentChoice::matchingYear(kYears, c.typed);
        EXPECT_EQ(found ? std::optional<QString>(found->id) : std::nullopt, c.year) << c.typed.toStdString();
    }
    // Trimming from the end removes the last space and stops at the line break, so the space
    // before that break stays too.
    EXPECT_EQ(EnrolmentChoice::trimmedLabel(QStringLiteral("\t 2025-2026 \n ")), QStringLiteral("2025-2026 \n"));
}

QStringList raws(const QList<ClassGroup>& groups)
{
    QStringList out;
    for (const ClassGroup& g : groups) {
        out.append(g.rawValue());
    }
    return out;
}

TEST(EnrolmentChoice, TheExistingGroupIsAlwaysOfferedInItsPlace)
{
    // The number is how many groups a level is split into: 2 gives BAC1A and BAC1B, 3 goes up to
    // BAC2C, and 1 gives plain BAC3 with no letter.
    const LevelCounts split { { StudyLevel::Bac1, 2 }, { StudyLevel::Bac2, 3 }, { StudyLevel::Bac3, 1 } };
    struct Case
    {
        bool path;
        std::optional<QString> existing;
        QStringList offered;
    };
    // With the path flag set, the plain level is offered ahead of its lettered groups, and BAC3 is
    // not listed twice. An existing group outside the split is inserted in order, as BAC1H is
    // after BAC1B, while BAC2B is already offered and is not repeated.
    for (const Case& c : {
             Case { false, std::nullopt, { "BAC1A", "BAC1B", "BAC2A", "BAC2B", "BAC2C", "BAC3" } },
             Case { true, std::nullopt, { "BAC1", "BAC1A", "BAC1B", "BAC2", "BAC2A", "BAC2B", "BAC2C", "BAC3" } },
             Case { false, QStringLiteral("BAC2"), { "BAC1A", "BAC1B", "BAC2", "BAC2A", "BAC2B", "BAC2C", "BAC3" } },
             Case { false, QStringLiteral("BAC1H"), { "BAC1A", "BAC1B", "BAC1H", "BAC2A", "BAC2B", "BAC2C", "BAC3" } },
             Case { false, QStringLiteral("BAC2B"), { "BAC1A", "BAC1B", "BAC2A", "BAC2B", "BAC2C", "BAC3" } },
         }) {
        const std::optional<ClassGroup> existing = c.existing ? ClassGroup::parse(*c.existing) : std::nullopt;
        EXPECT_EQ(raws(EnrolmentChoice::offeredGroups(split, c.path, existing)), c.offered)
            << c.existing.value_or(QStringLiteral("-")).toStdString();
    }
    // A group survives only if it is among those offered; otherwise the result is empty and no
    // other group is put in its place.
    EXPECT_EQ(EnrolmentChoice::kept(ClassGroup::bac1A(), { ClassGroup::bac2() }), std::nullopt);
    EXPECT_EQ(EnrolmentChoice::kept(ClassGroup::bac2(), { ClassGroup::bac2() }), ClassGroup::bac2());
}

TEST(AnnualPathRules, CoursesGoUnderTheLevelOfTheirUnitAndAreMarkedAgainstTheStudentsLevel)
{
    TeachingUnit u1;
    u1.id = QStringLiteral("u1");
    u1.studyLevel = StudyLevel::Bac1;
    TeachingUnit u3;
    u3.id = QStringLiteral("u3");
    u3.studyLevel = StudyLevel::Bac3;
    // This unit is left without a study level, so a course can point to a unit that exists and
    // still have no level.
    TeachingUnit none;
    none.id = QStringLiteral("u0");
    const auto course = [](const QString& id, std::optional<QString> unit) {
        Course c;
        c.id = id;
        c.name = id;
        c.teachingUnitId = std::move(unit);
        return c;
    };
    // Courses c, d and e lead to no level: one has no unit, one names an unknown unit, and one has
    // the unit without a level. They open no section of their own.
    const QList<Course> courses { course("a", QStringLiteral("u3")),
        course("b", QStringLiteral("u1")),
        course("c", std::nullopt),
        course("d", QStringLiteral("gone")),
        course("e", QStringLiteral("u0")),
        course("f", QStringLiteral("u1")) };
    const QList<AnnualPathRules::LevelCourses> sections = AnnualPathRules::coursesByLevel(courses, { u1, u3, none });
    ASSERT_EQ(sections.size(), 2);
    // Sections follow the order of the levels, not of the courses: course a comes first in the
    // input but belongs to Bac3.
    EXPECT_EQ(sections[0].level, StudyLevel::Bac1);
    EXPECT_EQ(sections[0].courses.size(), 2);
    // Within a section the courses keep their input order, b and then f.
    EXPECT_EQ(sections[0].courses[1].id, QStringLiteral("f"));
    EXPECT_EQ(sections[1].level, StudyLevel::Bac3);

    struct Case
    {
        std::optional<ClassGroup> group;
        StudyLevel section;
        QString word;
    };
    // A section at or below the student's own level is to be taken again, and one above it is
    // taken ahead. The letter of a group plays no part: BAC2A counts as Bac2. Without a group
    // there is nothing to compare with, so no marker is expected.
    for (const Case& c : { Case { ClassGroup::bac2(), StudyLevel::Bac1, QStringLiteral("à représenter") },
             Case { ClassGroup::parse(QStringLiteral("BAC2A")), StudyLevel::Bac2, QStringLiteral("à représenter") },
             Case { ClassGroup::bac2(), StudyLevel::Bac3, QStringLiteral("anticipé") },
             Case { ClassGroup::bac3(), StudyLevel::Bac1, QStringLiteral("à représenter") },
             Case { std::nullopt, StudyLevel::Bac3, QString() } }) {
        const auto marker = AnnualPathRules::marker(c.group, c.section);
        // A missing marker is read as an empty word, which is what the case without a group
        // expects.
        EXPECT_EQ(marker ? marker->word : QString(), c.word);
    }
    // Bac2 is above a BAC1 student's level, so this is the symbol of a course taken ahead.
    EXPECT_EQ(AnnualPathRules::marker(ClassGroup::bac1(), StudyLevel::Bac2)->symbol, QStringLiteral("arrow.up"));
}

TEST(AnnualPathRules, CountsAndTheDeactivationMessageAgreeWithTheNumber)
{
    // "cours" is the same in singular and plural, so only the participle shows the number, and
    // zero takes the singular.
    EXPECT_EQ(AnnualPathRules::selectedCountText(0), QStringLiteral("0 cours sélectionné"));
    EXPECT_EQ(AnnualPathRules::selectedCountText(1), QStringLiteral("1 cours sélectionné"));
    EXPECT_EQ(AnnualPathRules::selectedCountText(2), QStringLiteral("2 cours sélectionnés"));
    // With no courses to remove, the caller's own text comes back unchanged; otherwise the count
    // goes into a warning and that text is not used.
    EXPECT_EQ(AnnualPathRules::deactivationMessage(0, QStringLiteral("Vide.")), QStringLiteral("Vide."));
    EXPECT_EQ(AnnualPathRules::deactivationMessage(2, QStringLiteral("Vide.")),
        QStringLiteral("Ceci retirera les 2 cours suivis dans ce parcours. Cette action est irréversible."));
}

} // namespace
