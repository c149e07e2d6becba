/*
 * Checks two helpers for lists of courses: the sections by study level and the labels of a course
 * picker. The level test fills a map of teaching units, runs several course lists through the
 * generic grouping and takes that result as the reference for the dedicated one. The picker test
 * looks up each label by course id, so it says nothing about the order of the labels. Both work on
 * values built in memory.
 */
#include <gtest/gtest.h>

#include "models/courses/CourseListing.h"

namespace {

// The name repeats the id, so an order by name and an order by id agree in these lists.
Course course(const QString& id, const std::optional<QString>& unit)
{
    Course c;
    c.id = id;
    c.name = id;
    c.teachingUnitId = unit;
    return c;
}

// Reduces a list to its ids, so comparing two results checks both which courses they hold and in
// what order.
QStringList ids(const QList<Course>& courses)
{
    QStringList out;
    for (const Course& c : courses) {
        out.append(c.id);
    }
    return out;
}

} // namespace

// The level groups match the generic grouping by level, section for section, on lists
// with every kind of course: with a unit of each level, a unit without a level, an
// unknown unit and no unit.
TEST(CourseListingTest, LevelGroupsMatchTheGenericGroupingInEveryShape)
{
    QHash<QString, TeachingUnit> units;
    const auto addUnit = [&units](const QString& id, std::optional<StudyLevel> level) {
        TeachingUnit unit;
        unit.id = id;
        unit.studyLevel = level;
        units.insert(id, unit);
    };
    addUnit(QStringLiteral("u1"), StudyLevel::Bac1);
    addUnit(QStringLiteral("u2"), StudyLevel::Bac2);
    addUnit(QStringLiteral("u3"), StudyLevel::Bac3);
    // This unit exists but has no level, whereas the id "gone" used below has no entry in the map
    // at all.
    addUnit(QStringLiteral("none"), std::nullopt);

    // The fourth list mixes the levels, so a section has to gather courses that are not
    // neighbours: a and d belong to Bac3, b and f to Bac1, e to Bac2, and c has no unit.
    const QList<QList<Course>> lists {
        {},
        { course("a", QStringLiteral("u3")) },
        { course("a", std::nullopt), course("b", QStringLiteral("gone")), course("c", QStringLiteral("none")) },
        { course("a", QStringLiteral("u3")),
            course("b", QStringLiteral("u1")),
            course("c", std::nullopt),
            course("d", QStringLiteral("u3")),
            course("e", QStringLiteral("u2")),
            course("f", QStringLiteral("u1")) },
        { course("a", QStringLiteral("u2")), course("b", QStringLiteral("gone")), course("c", QStringLiteral("u2")) },
    };
    for (const QList<Course>& list : lists) {
        SCOPED_TRACE(ids(list).join(QLatin1Char(',')).toStdString());
        const auto expected = StudyLevels::grouped<Course>(
            list, [&units](const Course& c) { return CourseListing::levelOf(c, units); });
        const auto sections = CourseListing::groupedByLevel(list, units);
        // A fatal check, because the loop below uses the indexes of one list to read the other.
        ASSERT_EQ(sections.size(), expected.size());
        for (qsizetype i = 0; i < sections.size(); ++i) {
            EXPECT_EQ(sections.at(i).level, expected.at(i).level);
            EXPECT_EQ(sections.at(i).title, expected.at(i).title);
            EXPECT_EQ(ids(sections.at(i).items), ids(expected.at(i).items));
        }
    }
}

// A picker tells apart the courses that share a name by their codes, and only those.
TEST(CourseListingTest, PickerLabelsAddTheCodeOnlyToRepeatedNames)
{
    const auto make = [](const QString& id, const QString& name, const QString& code) {
        Course c;
        c.id = id;
        c.name = name;
        c.code = code;
        return c;
    };
    // The first three names count as the same although the third differs in case and has a leading
    // space. "Anglais II" only begins like them, so it stays without a code.
    const QList<Course> offered {
        make(QStringLiteral("a"), QStringLiteral("Anglais I"), QStringLiteral("ANGL01")),
        make(QStringLiteral("b"), QStringLiteral("Anglais I"), QStringLiteral("ANGL04")),
        make(QStringLiteral("c"), QStringLiteral(" anglais i"), QStringLiteral("ANGL07")),
        make(QStringLiteral("d"), QStringLiteral("Anglais II"), QStringLiteral("ANGL02")),
        make(QStringLiteral("e"), QStringLiteral("Éthique"), QStringLiteral("ETH1")),
    };
    const QHash<QString, QString> labels = CourseListing::pickerLabels(offered);
    EXPECT_EQ(labels.value(QStringLiteral("a")), QStringLiteral("Anglais I · ANGL01"));
    EXPECT_EQ(labels.value(QStringLiteral("b")), QStringLiteral("Anglais I · ANGL04"));
    // The comparison ignores the case and the leading space, but the label keeps the name exactly
    // as it was given.
    EXPECT_EQ(labels.value(QStringLiteral("c")), QStringLiteral(" anglais i · ANGL07"));
    EXPECT_EQ(labels.value(QStringLiteral("d")), QStringLiteral("Anglais II"));
    EXPECT_EQ(labels.value(QStringLiteral("e")), QStringLiteral("Éthique"));
    EXPECT_EQ(labels.size(), offered.size());

    // A name seen once in this picker keeps its plain label, whatever other lists hold.
    EXPECT_EQ(CourseListing::pickerLabels({ offered.at(1) }).value(QStringLiteral("b")), QStringLiteral("Anglais I"));
}
