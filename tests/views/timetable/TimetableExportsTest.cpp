/*
 * Exercises the PDF exports of the timetable end to end: requests for groups and for teachers are
 * turned into documents, and PdfReadBack then gives their page count, page sizes, text and errors.
 * The fixture fills a store with two courses and two teachers, then prepares the period, year and
 * paper that the requests share. The document tests change a single request step by step, so each
 * later expectation depends on the fields left by the earlier ones. The last two tests check the
 * pieces around the pages: labels, file names and the logo.
 */
#include <gtest/gtest.h>

#include <QPageSize>
#include <QTemporaryDir>

#include "models/timetable/ScheduleLayout.h"
#include "services/courses/CoursesFixture.h"
#include "services/preferences/PreferenceKeys.h"
#include "views/timetable/PdfReadBack.h"
#include "views/timetable/TimetableExports.h"

using GroupTimetable::Group;

// The timetable documents, built from the stores of a small school and read back.
class TimetableExportsTest : public CoursesFixture
{
protected:
    // The base fixture goes first because the add, offer and link calls work on its store. The
    // drawing course is offered to option 2 while the history course is offered to none, which is
    // why the teachers' pages are expected to read "DES · GR1" but "HIS · BAC1".
    void SetUp() override
    {
        CoursesFixture::SetUp();
        const QString unit = addUnit(QStringLiteral("UE1"), QStringLiteral("BAC1"));
        m_drawing = addCourse(QStringLiteral("Dessin"), QStringLiteral("DES"), unit);
        offer(m_drawing, 2);
        m_history = addCourse(QStringLiteral("Histoire"), QStringLiteral("HIS"), unit);
        m_ana = addTeacher(QStringLiteral("Ana"), QStringLiteral("Zorn"));
        m_bob = addTeacher(QStringLiteral("Bob"), QStringLiteral("Élan"));
        link(m_drawing, m_ana);
        link(m_history, m_bob);
        load();
        m_common.period = AcademicPeriod { m_q1, m_year, QStringLiteral("Q1"), PeriodType::Q1, {}, {}, true };
        m_common.yearLabel = QStringLiteral("2025-2026");
        // A4 in points is portrait, about 595 by 842. The groups test expects every page to be
        // wider than tall, so this size is not the final orientation.
        m_common.paper = QPageSize(QPageSize::A4).size(QPageSize::Point);
    }
    // Builds one slot in both forms the exports take: `grid` for the teachers' pages and `entry`
    // for matching slots to groups. Both carry the same id, day and times. The slot is not written
    // to the store.
    PeriodSlot periodSlot(
        const QString& course, int day, const char* start, const char* end, std::optional<QString> letter)
    {
        PeriodSlot p;
        p.grid.slot.id = Uuid::generate();
        p.grid.slot.courseId = course;
        p.grid.slot.dayOfWeek = day;
        p.grid.slot.startTime = QString::fromLatin1(start);
        p.grid.slot.endTime = QString::fromLatin1(end);
        // A course id other than the drawing one gets the history code and name.
        p.grid.courseCode = course == m_drawing ? QStringLiteral("DES") : QStringLiteral("HIS");
        p.grid.courseName = course == m_drawing ? QStringLiteral("Dessin") : QStringLiteral("Histoire");
        // The fixed 1 and { 2 } match the groups { 2, 1, ... } used below, so only the letter
        // tells group A's slots from group B's. The times become minutes since midnight, "08:00"
        // giving 480 and "10:00" giving 600. The result of minutes() is dereferenced unchecked, so
        // callers must pass times that parse.
        p.entry = GroupTimetable::Entry { p.grid.slot.id,
            1,
            { 2 },
            letter,
            day,
            *ScheduleLayout::minutes(p.grid.slot.startTime),
            *ScheduleLayout::minutes(p.grid.slot.endTime) };
        return p;
    }
    Teacher teacher(const QString& id, const QString& first, const QString& last)
    {
        Teacher t;
        t.id = id;
        t.firstName = first;
        t.lastName = last;
        return t;
    }

    QString m_drawing;
    QString m_history;
    QString m_ana;
    QString m_bob;
    // Copied into each request; a test that needs a missing period or year empties it in its own
    // copy.
    TimetableExports::Common m_common;
};

// Moves one request through four states: all groups, the current group alone, a group with nothing
// to draw on weekdays, and no group at all.
TEST_F(TimetableExportsTest, EveryGroupGetsANumberedPageNamedAfterItsOptionLevelAndLetter)
{
    const Group a { 2, 1, QStringLiteral("A") };
    const Group b { 2, 1, QStringLiteral("B") };
    TimetableExports::GroupsRequest request;
    request.common = m_common;
    request.groups = { a, b };
    request.current = a;
    request.all = true;
    // The order matters: the Saturday slot at index 2 is picked out again further down.
    request.periodSlots = {
        periodSlot(m_drawing, 1, "08:00", "10:00", QStringLiteral("A")),
        periodSlot(m_drawing, 2, "08:00", "10:00", QStringLiteral("B")),
        periodSlot(m_drawing, 6, "08:00", "10:00", QStringLiteral("B")),
    };

    const TimetableExports::Output all = TimetableExports::makeGroupsPDF(request, *m_vm);
    ASSERT_TRUE(all.pdf);
    // With all groups exported the name ends in a general word; with one group it ends in that
    // group's label, as in "GR1A" below.
    EXPECT_EQ(all.fileName, QStringLiteral("Horaires_2025-2026_Q1_Groupes"));
    const PdfReadBack pdf = PdfReadBack::of(*all.pdf);
    EXPECT_TRUE(pdf.errors.isEmpty()) << pdf.errors.join(u'\n').toStdString();
    ASSERT_EQ(pdf.pages, 2);
    EXPECT_TRUE(pdf.texts.at(0).contains(QStringLiteral("GR1A — Graphisme, BAC1 groupe A")))
        << pdf.texts.at(0).toStdString();
    // Text read back from a PDF can have spaces between its glyphs, so they are removed before the
    // page number is compared. The removal works on a copy, which leaves the page text intact.
    EXPECT_TRUE(QString(pdf.texts.at(0)).remove(u' ').contains(QStringLiteral("1/2")));
    EXPECT_TRUE(pdf.texts.at(0).contains(QStringLiteral("Q1 2025-2026")));
    EXPECT_TRUE(pdf.texts.at(0).contains(QStringLiteral("DES")));
    EXPECT_TRUE(pdf.texts.at(1).contains(QStringLiteral("GR1B — Graphisme, BAC1 groupe B")));
    EXPECT_TRUE(QString(pdf.texts.at(1)).remove(u' ').contains(QStringLiteral("2/2")));
    for (const QSizeF& size : pdf.sizes) {
        EXPECT_GT(size.width(), size.height());
    }

    // The two groups stay in the request, yet only `current` gets a page once `all` is false.
    request.all = false;
    const TimetableExports::Output one = TimetableExports::makeGroupsPDF(request, *m_vm);
    ASSERT_TRUE(one.pdf);
    EXPECT_EQ(one.fileName, QStringLiteral("Horaires_2025-2026_Q1_GR1A"));
    EXPECT_EQ(PdfReadBack::of(*one.pdf).pages, 1);

    // A group whose only slot is on Saturday still has its (empty) page.
    request.current = b;
    // The new list is built from the old one before it replaces it. Day 6 is outside the weekday
    // grid, hence a page without "DES" rather than a refusal.
    request.periodSlots = { request.periodSlots.at(2) };
    const TimetableExports::Output saturday = TimetableExports::makeGroupsPDF(request, *m_vm);
    ASSERT_TRUE(saturday.pdf);
    const PdfReadBack empty = PdfReadBack::of(*saturday.pdf);
    ASSERT_EQ(empty.pages, 1);
    EXPECT_FALSE(empty.texts.first().contains(QStringLiteral("DES")));

    // A slot is still in the request, but without a current group there is no page to make: the
    // output has no PDF and carries a message for the user instead.
    request.current = std::nullopt;
    const TimetableExports::Output nothing = TimetableExports::makeGroupsPDF(request, *m_vm);
    EXPECT_FALSE(nothing.pdf);
    EXPECT_EQ(nothing.message, QStringLiteral("Aucun créneau à exporter. Aucun fichier n'a été créé."));
}

// The same two teachers are exported first on separate pages, then side by side on one page, and
// finally with the teacher list empty.
TEST_F(TimetableExportsTest, TeachersGetAPageEachOrShareAComparisonPage)
{
    TimetableExports::TeachersRequest request;
    request.common = m_common;
    request.teachers = { teacher(m_ana, QStringLiteral("Ana"), QStringLiteral("Zorn")),
        teacher(m_bob, QStringLiteral("Bob"), QStringLiteral("Élan")) };
    request.lastNameFirst = true;
    request.lastNameUppercase = true;
    // Only the grid half is passed, and it names a course but no teacher. Each slot is expected on
    // the page of the teacher whom SetUp linked to its course.
    request.gridSlots = { periodSlot(m_drawing, 1, "08:00", "10:00", std::nullopt).grid,
        periodSlot(m_history, 2, "10:00", "12:00", std::nullopt).grid };

    const TimetableExports::Output each = TimetableExports::makeTeachersPDF(request, *m_vm);
    ASSERT_TRUE(each.pdf);
    // The file name uses last names in request order, with accents folded. The upper-case option
    // changes the page heading to "ZORN Ana" but leaves "Zorn" in the name.
    EXPECT_EQ(each.fileName, QStringLiteral("Horaires_2025-2026_Q1_Zorn_Elan"));
    const PdfReadBack pages = PdfReadBack::of(*each.pdf);
    EXPECT_TRUE(pages.errors.isEmpty()) << pages.errors.join(u'\n').toStdString();
    ASSERT_EQ(pages.pages, 2);
    EXPECT_TRUE(pages.texts.at(0).contains(QStringLiteral("ZORN Ana"))) << pages.texts.at(0).toStdString();
    EXPECT_TRUE(pages.texts.at(0).contains(QStringLiteral("DES · GR1")));
    // The absence matters as much as the presence: without it, a document that drew every slot on
    // both pages would pass.
    EXPECT_FALSE(pages.texts.at(0).contains(QStringLiteral("HIS")));
    EXPECT_TRUE(pages.texts.at(1).contains(QStringLiteral("ÉLAN Bob")));
    EXPECT_TRUE(pages.texts.at(1).contains(QStringLiteral("HIS · BAC1")));

    // Comparing puts both teachers on one page and joins their names with "+" instead of "_". The
    // two name options are switched off as well, so the heading goes back to "Ana Zorn".
    request.compared = true;
    request.lastNameFirst = false;
    request.lastNameUppercase = false;
    const TimetableExports::Output compared = TimetableExports::makeTeachersPDF(request, *m_vm);
    ASSERT_TRUE(compared.pdf);
    EXPECT_EQ(compared.fileName, QStringLiteral("Horaires_2025-2026_Q1_Zorn+Elan"));
    const PdfReadBack page = PdfReadBack::of(*compared.pdf);
    ASSERT_EQ(page.pages, 1);
    EXPECT_TRUE(page.texts.first().contains(QStringLiteral("Ana Zorn · Bob Élan"))) << page.texts.first().toStdString();
    EXPECT_TRUE(page.texts.first().contains(QStringLiteral("DES")));
    EXPECT_TRUE(page.texts.first().contains(QStringLiteral("HIS")));
    EXPECT_TRUE(QString(page.texts.first()).remove(u' ').contains(QStringLiteral("1/1")));

    // No teachers gives the standard message even though slots remain and comparison is still on.
    request.teachers.clear();
    EXPECT_EQ(TimetableExports::makeTeachersPDF(request, *m_vm).message, TimetableExports::nothingToExport());
}

TEST_F(TimetableExportsTest, LabelsAndFileNamesLeaveOutWhatIsMissing)
{
    EXPECT_EQ(TimetableExports::periodLabel(m_common.period, m_common.yearLabel), QStringLiteral("Q1 2025-2026"));
    EXPECT_EQ(TimetableExports::periodLabel(m_common.period, std::nullopt), QStringLiteral("Q1"));
    EXPECT_EQ(TimetableExports::periodLabel(std::nullopt, m_common.yearLabel), QStringLiteral("2025-2026"));

    TimetableExports::Common gone = m_common;
    gone.period = std::nullopt;
    EXPECT_EQ(TimetableExports::pdfName(gone, QStringLiteral("Groupes")), QStringLiteral("Horaires_2025-2026_Groupes"));
    // The period is already gone from this copy, so now both parts are missing. With an empty last
    // piece too, only "Horaires" is left, without trailing underscores.
    gone.yearLabel = std::nullopt;
    EXPECT_EQ(TimetableExports::pdfName(gone, QString()), QStringLiteral("Horaires"));

    // The pieces become tokens as every export's file name does: accents folded,
    // apostrophes dropped, unsafe runs made one "-", hyphens trimmed at both ends.
    EXPECT_EQ(TimetableExports::pdfName(gone, QStringLiteral("Création d'Intérieurs")),
        QStringLiteral("Horaires_Creation-dInterieurs"));
    // The ">" and the two spaces between "h" and "i" form one run and give one "-". The outer
    // spaces would give hyphens at the ends, which are trimmed.
    EXPECT_EQ(TimetableExports::pdfName(gone, QStringLiteral(" a/b\\c:d*e?f\"g<h>  i|j ")),
        QStringLiteral("Horaires_a-b-c-d-e-f-g-h-i-j"));
    // The empty name is left out before joining, otherwise the result would hold "++". The flag
    // selects the separator: "+" when true, "_" when false.
    EXPECT_EQ(TimetableExports::people({ QStringLiteral("Dupont"), QString(), QStringLiteral("Lé Roy") }, true),
        QStringLiteral("Dupont+Le-Roy"));
    EXPECT_EQ(TimetableExports::people({ QStringLiteral("D'Hondt"), QStringLiteral("Martin") }, false),
        QStringLiteral("DHondt_Martin"));

    EXPECT_EQ(TimetableExports::groupLabel(Group { 2, 1, QStringLiteral("A") }), QStringLiteral("GR1A"));
    EXPECT_EQ(TimetableExports::groupLabel(Group { 3, 3, std::nullopt }), QStringLiteral("PH3"));
    // An option without a known code shows as "?" and the level is kept, so the label is never
    // empty.
    EXPECT_EQ(TimetableExports::groupLabel(Group { 0, 2, std::nullopt }), QStringLiteral("?2"));
    EXPECT_EQ(TimetableExports::groupTitle(Group { 3, 3, std::nullopt }), QStringLiteral("Photo/Vidéo, BAC3"));
    EXPECT_EQ(
        TimetableExports::groupTitle(Group { 2, 1, QStringLiteral("A") }), QStringLiteral("Graphisme, BAC1 groupe A"));
}

// Covers the three states of the setting: not set, naming a readable image, and naming a file that
// does not exist.
TEST_F(TimetableExportsTest, TheLogoComesFromTheInstitutionSettingWhenItReads)
{
    EXPECT_FALSE(TimetableExports::logo(m_settings));
    // The folder and the image in it are deleted when this object goes out of scope, so it has to
    // live until the last lookup.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("logo.png"));
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path));
    m_settings.setString(QString::fromLatin1(PreferenceKeys::logoPath), path);
    const std::optional<QImage> logo = TimetableExports::logo(m_settings);
    ASSERT_TRUE(logo);
    // The 40 by 20 size shows that the saved file itself was loaded.
    EXPECT_EQ(logo->size(), QSize(40, 20));

    // A path that cannot be read gives an empty optional, just like no setting, so callers have
    // one case to handle.
    m_settings.setString(QString::fromLatin1(PreferenceKeys::logoPath), dir.filePath(QStringLiteral("missing.png")));
    EXPECT_FALSE(TimetableExports::logo(m_settings));
}
