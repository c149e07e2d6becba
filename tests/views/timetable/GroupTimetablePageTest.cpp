/*
 * Checks how timetable slots become printable blocks, how a page lays those blocks out, and what
 * the finished PDF says. The block tests start from GridSlot values and need the courses store, so
 * they run on CoursesFixture and call load() after their rows are stored. The layout tests build
 * blocks by hand and compare the result of geometry() with distances in points. The last test
 * renders whole pages and reads the bytes back through PdfReadBack, so it judges sizes and texts
 * as they stand in the PDF.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPageSize>
#include <QPalette>

#include "services/courses/CoursesFixture.h"
#include "views/timetable/GroupTimetablePage.h"
#include "views/timetable/PdfReadBack.h"

namespace {

// Takes times as raw text so that a test can pass one that does not parse. The code, name and
// colour are fixed, which lets tests expect MATH101 and pure red.
GridSlot gridSlot(const QString& id, int day, const char* start, const char* end, const QString& course = {})
{
    GridSlot grid;
    grid.slot.id = id;
    grid.slot.courseId = course;
    grid.slot.dayOfWeek = day;
    grid.slot.startTime = QString::fromLatin1(start);
    grid.slot.endTime = QString::fromLatin1(end);
    grid.courseCode = QStringLiteral("MATH101");
    grid.courseName = QStringLiteral("Analyse");
    grid.courseColor = QStringLiteral("#FF0000");
    return grid;
}

// Builds a block directly, without Block::make, so that days which make turns down can still reach
// the layout. Start and end are minutes since midnight: 480 to 600 is 08:00 to 10:00. The code is
// C plus the id, so block d would print as Cd.
GroupTimetablePage::Block block(const char* id, int day, int start, int end)
{
    GroupTimetablePage::Block b;
    b.id = QString::fromLatin1(id);
    b.day = day;
    b.start = start;
    b.end = end;
    b.code = QStringLiteral("C") + b.id;
    b.name = QStringLiteral("Cours ") + b.id;
    b.time = QStringLiteral("%1–%2").arg(ScheduleLayout::timeText(start), ScheduleLayout::timeText(end));
    b.color = Qt::blue;
    return b;
}

// A4 in points, wider than high. The expected widths below are computed from these same unrounded
// values.
const QSizeF kA4Landscape(841.89, 595.28);

} // namespace

// Blocks from the courses store of a small school.
class GroupTimetableBlockTest : public CoursesFixture
{
};

TEST_F(GroupTimetableBlockTest, ABlockIsMadeOnlyForAWeekdaySlotWhoseTimesRead)
{
    load();
    // Three days outside Monday to Friday with a good start, then two starts on a Monday that must
    // be refused: one with a wrong separator, and 24:00, which lies past the last minute of a day.
    for (const auto& [day, start] : { std::pair { 6, "08:00" },
             std::pair { 0, "08:00" },
             std::pair { 7, "08:00" },
             std::pair { 1, "8h30" },
             std::pair { 1, "24:00" } }) {
        EXPECT_FALSE(GroupTimetablePage::Block::make(gridSlot(QStringLiteral("s"), day, start, "10:00"), false, *m_vm))
            << day << " " << start;
    }
    // Day 5 is accepted where day 6 was not. 08:00 becomes 8 × 60 = 480 minutes and 10:00 becomes
    // 600.
    GridSlot grid = gridSlot(QStringLiteral("s"), 5, "08:00", "10:00");
    grid.roomName = QStringLiteral("Salle 3");
    const auto made = GroupTimetablePage::Block::make(grid, false, *m_vm);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->time, QStringLiteral("08:00–10:00"));
    EXPECT_EQ(made->start, 480);
    EXPECT_EQ(made->end, 600);
    EXPECT_EQ(made->day, 5);
    EXPECT_EQ(made->room, QStringLiteral("Salle 3"));
    EXPECT_EQ(made->color, QColor(255, 0, 0));
    EXPECT_EQ(made->codeLine(), QStringLiteral("MATH101"));
    // With false as the second argument no cohort tag is made, so the code line is the bare course
    // code.
    EXPECT_TRUE(made->tag.isEmpty());

    // Five hex digits are no colour QColor can read, so the block falls back to the palette's
    // highlight colour.
    grid.courseColor = QStringLiteral("#12345");
    EXPECT_EQ(GroupTimetablePage::Block::make(grid, false, *m_vm)->color,
        QGuiApplication::palette().color(QPalette::Highlight));
}

TEST_F(GroupTimetableBlockTest, TheCohortTagNamesTheCoursesOptionsAndLevel)
{
    // The unit carries the level BAC1. The three courses differ in what a tag can be built from:
    // options and a level, a level alone, or neither.
    const QString unit = addUnit(QStringLiteral("UE1"), QStringLiteral("BAC1"));
    const QString offered = addCourse(QStringLiteral("Dessin"), QStringLiteral("DES"), unit);
    offer(offered, 2);
    offer(offered, 3);
    const QString plain = addCourse(QStringLiteral("Histoire"), QStringLiteral("HIS"), unit);
    const QString noLevel = addCourse(QStringLiteral("Libre"), QStringLiteral("LIB"));
    const QString teacher = addTeacher(QStringLiteral("Ana"), QStringLiteral("Zorn"));
    link(offered, teacher);
    m_personalTeacher = teacher;
    load();

    // A course with two options gets one code per option, each ending in the year and subgroup of
    // the slot's group, as in GR1A PH1A. Without a group the result is the same as for the whole
    // of BAC1. A course without options shows its level instead. A course without a level, or one
    // the store does not know, gets an empty tag.
    const struct
    {
        QString course;
        std::optional<ClassGroup> group;
        QString tag;
    } cases[] = {
        { offered, ClassGroup::bac1A(), QStringLiteral("GR1A PH1A") },
        { offered, ClassGroup::bac1(), QStringLiteral("GR1 PH1") },
        { offered, std::nullopt, QStringLiteral("GR1 PH1") },
        { plain, ClassGroup::bac1A(), QStringLiteral("BAC1A") },
        { plain, std::nullopt, QStringLiteral("BAC1") },
        { noLevel, ClassGroup::bac1A(), QString() },
        { Uuid::generate(), std::nullopt, QString() },
    };
    for (const auto& c : cases) {
        GridSlot grid = gridSlot(QStringLiteral("s"), 1, "08:00", "10:00", c.course);
        grid.slot.classGroup = c.group;
        EXPECT_EQ(GroupTimetablePage::Block::cohortTag(grid, *m_vm), c.tag) << c.tag.toStdString();
        const auto tagged = GroupTimetablePage::Block::make(grid, true, *m_vm);
        ASSERT_TRUE(tagged);
        // The separator belongs to the tag: an empty tag must leave MATH101 with nothing trailing.
        EXPECT_EQ(
            tagged->codeLine(), c.tag.isEmpty() ? QStringLiteral("MATH101") : QStringLiteral("MATH101 · ") + c.tag);
    }

    const auto withTeam
        = GroupTimetablePage::Block::make(gridSlot(QStringLiteral("s"), 1, "08:00", "10:00", offered), true, *m_vm);
    EXPECT_EQ(withTeam->teachers, m_vm->teacherNamesByCourseId().value(offered));
    EXPECT_FALSE(withTeam->teachers.isEmpty());
    EXPECT_EQ(withTeam->surnames, QStringLiteral("Zorn"));
}

TEST(GroupTimetablePageTest, AnEmptyPageShowsEightToSixteenWithTenRows)
{
    GroupTimetablePage page;
    const GroupTimetablePage::Geometry g = page.geometry(kA4Landscape);
    EXPECT_EQ(g.hours, (ScheduleLayout::HourRange { 8, 18 }));
    // An 18-point strip at the top of the grid is set aside and ten hours share the rest. Across,
    // 28-point margins on both sides and a 40-point column for the hours leave (841.89 − 56 − 40)
    // / 5 = 149.178 points a day.
    EXPECT_DOUBLE_EQ(g.hourHeight, (g.grid.height() - 18) / 10);
    EXPECT_DOUBLE_EQ(g.dayWidth, (kA4Landscape.width() - 56 - 40) / 5);
    EXPECT_DOUBLE_EQ(g.grid.left(), 28);
    EXPECT_TRUE(g.blocks.isEmpty());

    // The range grows to whole hours around the blocks: 07:30 goes down to 7 and 18:10 goes up to
    // 19, so neither block sticks out of the grid.
    page.blocks = { block("early", 1, 7 * 60 + 30, 9 * 60), block("late", 2, 17 * 60, 18 * 60 + 10) };
    EXPECT_EQ(page.geometry(kA4Landscape).hours, (ScheduleLayout::HourRange { 7, 19 }));
    EXPECT_EQ(GroupTimetablePage::landscape(QSizeF(595, 842)), QSizeF(842, 595));
}

TEST(GroupTimetablePageTest, OverlappingBlocksOfADaySitSideBySide)
{
    GroupTimetablePage page;
    // Blocks a and b share 09:00 to 10:00 on Monday, so they split that day's width, while c has
    // Tuesday to itself.
    page.blocks
        = { block("a", 1, 480, 600), block("b", 1, 540, 660), block("c", 2, 480, 600), block("w", 6, 480, 600) };
    const GroupTimetablePage::Geometry g = page.geometry(kA4Landscape);
    ASSERT_EQ(g.blocks.size(), 3); // nothing on Saturday
    // Keyed by id so that the checks do not depend on the order in which geometry() returns the
    // blocks.
    QHash<QString, QRectF> boxes;
    for (const auto& [id, box] : g.blocks) {
        boxes.insert(id, box);
    }
    const qreal left = g.grid.left() + 40;
    // A block is inset by 1.5 points on its left and right, hence 3 less than its share: 149.178 /
    // 2 − 3 = 71.589 points for a and b.
    EXPECT_DOUBLE_EQ(boxes["a"].width(), g.dayWidth / 2 - 3);
    EXPECT_DOUBLE_EQ(boxes["b"].width(), g.dayWidth / 2 - 3);
    EXPECT_DOUBLE_EQ(boxes["a"].left(), left + 1.5);
    EXPECT_DOUBLE_EQ(boxes["b"].left(), left + g.dayWidth / 2 + 1.5);
    EXPECT_DOUBLE_EQ(boxes["c"].width(), g.dayWidth - 3);
    EXPECT_DOUBLE_EQ(boxes["c"].left(), left + g.dayWidth + 1.5);
    // Vertically the inset is 1 point at both ends. Block a starts at 08:00, the first row, so it
    // sits just under the 18-point strip; b starts at 09:00, one hour height lower.
    EXPECT_DOUBLE_EQ(boxes["a"].top(), g.grid.top() + 18 + 1);
    EXPECT_DOUBLE_EQ(boxes["a"].height(), g.hourHeight * 2 - 2);
    EXPECT_DOUBLE_EQ(boxes["b"].top(), g.grid.top() + 18 + g.hourHeight + 1);
}

TEST(GroupTimetablePageTest, PagesRenderAsLandscapePdfPagesWithTheirTexts)
{
    QList<GroupTimetablePage> pages;
    for (int i = 1; i <= 3; ++i) {
        GroupTimetablePage page;
        page.title = QStringLiteral("GR1A — Graphisme, BAC1 groupe A %1").arg(i);
        page.subtitle = QStringLiteral("Q1 2025-2026");
        page.pageNumber = i;
        page.pageCount = 3;
        // The two-hour block has room for its details, while the 15-minute one must still print
        // its code.
        GroupTimetablePage::Block roomy = block("a", 1, 480, 600);
        roomy.code = QStringLiteral("MATH101");
        roomy.name = QStringLiteral("Analyse mathématique");
        roomy.room = QStringLiteral("Salle 3");
        roomy.teachers = QStringLiteral("Ana Zorn");
        roomy.surnames = QStringLiteral("ZORN");
        GroupTimetablePage::Block tight = block("b", 3, 600, 615);
        tight.code = QStringLiteral("PHY");
        page.blocks = { roomy, tight, block("c", 2, 540, 570), block("d", 6, 480, 600) };
        // A logo on one page of three checks that pages with and without one render into the same
        // document and keep their texts.
        if (i == 2) {
            QImage logo(300, 100, QImage::Format_RGB32);
            logo.fill(Qt::darkGreen);
            page.logo = logo;
        }
        pages.append(page);
    }
    // QPageSize gives A4 upright, about 595 by 842 points, so the sizes checked below also show
    // that render() turns the page.
    const std::optional<QByteArray> bytes
        = GroupTimetablePDF::render(pages, QPageSize(QPageSize::A4).size(QPageSize::Point));
    ASSERT_TRUE(bytes);
    const PdfReadBack pdf = PdfReadBack::of(*bytes);
    EXPECT_TRUE(pdf.errors.isEmpty()) << pdf.errors.join(u'\n').toStdString();
    ASSERT_EQ(pdf.pages, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(pdf.sizes.at(i).width(), 842, 1);
        EXPECT_NEAR(pdf.sizes.at(i).height(), 595, 1);
        const QString& text = pdf.texts.at(i);
        EXPECT_TRUE(text.contains(QStringLiteral("Graphisme, BAC1 groupe A %1").arg(i + 1))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Q1 2025-2026")));
        // Spaces are dropped first, so that 1/3 matches whether or not the text read back has gaps
        // around the slash.
        EXPECT_TRUE(QString(text).remove(u' ').contains(QStringLiteral("%1/3").arg(i + 1))) << text.toStdString();
        for (const char* day : { "Lundi", "Mardi", "Mercredi", "Jeudi", "Vendredi" }) {
            EXPECT_TRUE(text.contains(QString::fromLatin1(day))) << day;
        }
        EXPECT_FALSE(text.contains(QStringLiteral("Samedi")));
        EXPECT_TRUE(text.contains(QStringLiteral("08:00")));
        // 18:00 is the closing edge of the default range; 19:00 would mean an extra row.
        EXPECT_TRUE(text.contains(QStringLiteral("18:00")));
        EXPECT_FALSE(text.contains(QStringLiteral("19:00")));
        EXPECT_TRUE(text.contains(QStringLiteral("MATH101")));
        EXPECT_TRUE(text.contains(QStringLiteral("Analyse")));
        EXPECT_TRUE(text.contains(QStringLiteral("Salle 3")));
        EXPECT_TRUE(text.contains(QStringLiteral("PHY"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Cd"))) << "the Saturday block is not printed";
    }

    // The paper's sides are turned to landscape whichever way it is given.
    const auto letter = GroupTimetablePDF::render(pages.mid(0, 1), QSizeF(792, 612));
    ASSERT_TRUE(letter);
    const PdfReadBack turned = PdfReadBack::of(*letter);
    ASSERT_EQ(turned.pages, 1);
    EXPECT_NEAR(turned.sizes.first().width(), 792, 1);
    EXPECT_NEAR(turned.sizes.first().height(), 612, 1);

    // An empty list is not a failure: the result is set and reads back with zero pages.
    const auto empty = GroupTimetablePDF::render({});
    ASSERT_TRUE(empty);
    EXPECT_EQ(PdfReadBack::of(*empty).pages, 0);
}
