// Pictures of the courses screens, empty and on a large school, written to renders/
// for a look by eye; each also checks that the screen shows what it should.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QListView>
#include <QToolTip>

#include "services/courses/CoursesFixture.h"
#include "views/courses/CourseFormView.h"
#include "views/courses/CourseListModel.h"
#include "views/courses/CourseTeamEditor.h"
#include "views/courses/CoursesView.h"
#include "views/courses/PeriodsSheet.h"
#include "views/courses/TeacherPickerDialog.h"
#include "views/courses/TeachingUnitListModel.h"
#include "views/courses/TeachingUnitsSection.h"
#include "views/courses/TeachingUnitsView.h"
#include "views/lists/ExpandedGroups.h"

using TestSupport::await;
using TestSupport::saveRender;
using TestSupport::waitUntil;

class CoursesRendersTest : public CoursesFixture
{
protected:
    // Builds 30 teachers, 12 units and 120 courses from loop counters alone, so that each run
    // gives the same pictures. Level, colour, type and team size follow from remainders, which
    // spreads the variants over neighbouring rows.
    void fillSchool()
    {
        QStringList teachers;
        for (int t = 0; t < 30; ++t) {
            teachers.append(addTeacher(QStringLiteral("Prénom%1").arg(t), QStringLiteral("Nom%1").arg(t)));
        }
        const char* levels[] = { "BAC1", "BAC2", "BAC3" };
        QStringList units;
        for (int u = 0; u < 12; ++u) {
            // The level repeats every three units: number 0 gives 11UE01 in BAC1 and number 4
            // gives 22UE05 in BAC2. The last one, 33UE12, is archived.
            units.append(
                addUnit(QStringLiteral("%1%2UE%3").arg(1 + u % 3).arg(1 + u % 3).arg(u + 1, 2, 10, QLatin1Char('0')),
                    levels[u % 3],
                    1 + u % 3,
                    u == 11));
        }
        const char* colours[] = { "#FF3B30", "#34C759", "#007AFF", "#AF52DE", "#FF9500" };
        const char* types[] = { "atelier", "technique", "theorique" };
        for (int c = 0; c < 120; ++c) {
            // Numbers are padded to three digits, so that sorting by text is sorting by number.
            // Courses 6, 13, 20 and so on have no unit, which fills the group without a level.
            const QString id = addCourse(QStringLiteral("Cours %1").arg(c, 3, 10, QLatin1Char('0')),
                QStringLiteral("C%1").arg(c, 3, 10, QLatin1Char('0')),
                c % 7 == 6 ? QVariant() : units.at(c % 12),
                c % 2 ? m_q1 : m_q2);
            // Sets what addCourse is not given here; the credits run from 1 to 5.
            exec(QStringLiteral("UPDATE courses SET color = ?, type = ?, ects = ? WHERE id = ?"),
                { colours[c % 5], types[c % 3], 1 + c % 5, id });
            // Teams grow from one to five members. Steps of 7 among 30 teachers stay distinct,
            // since the furthest is 28 away: course 29 gets teachers 29, 6, 13, 20 and 27. The
            // first is the titulaire.
            for (int m = 0; m < 1 + c % 5; ++m) {
                link(id, teachers.at((c + m * 7) % teachers.size()), m == 0 ? "titulaire" : "suppleant");
            }
        }
        m_settings.setBool(QStringLiteral("preferences.showTeacherInCourseList"), true);
        // Names the groups by their displayed label, "BAC 1" and not the stored "BAC1". For the
        // courses BAC 3 is left closed, while the units below have all three open.
        m_settings.setString(QStringLiteral("courses.expandedLevels"), ExpandedGroups::encode({ "BAC 1", "BAC 2" }));
        m_settings.setString(
            QStringLiteral("units.expandedLevels"), ExpandedGroups::encode({ "BAC 1", "BAC 2", "BAC 3" }));
        // The rows were written straight to the database, so the view model has to read them
        // before a screen is built.
        load();
    }
};

namespace {

// The help texts that the first row that is not a header shows where the pointer
// rests, looked for over the row's leading part.
QStringList toolTipsOfFirstRow(QListView& list, int headerRole)
{
    // What the pointer rests on has been painted.
    list.viewport()->grab();
    QStringList found;
    for (int row = 0; row < list.model()->rowCount(); ++row) {
        const QModelIndex index = list.model()->index(row, 0);
        // Headers are skipped, and the return at the end of the loop body means that a single row
        // is probed.
        if (index.data(headerRole).toBool()) {
            continue;
        }
        const QRect rect = list.visualRect(index);
        // A step of 2 pixels is fine enough to hit small faces and pills, which are painted by the
        // list and are no widgets that could be looked up.
        for (int y = rect.top(); y <= rect.bottom(); y += 2) {
            for (int x = rect.left(); x <= rect.left() + 200; x += 2) {
                // Asks for any earlier text to go, so that a point without help is not credited
                // with its neighbour's.
                QToolTip::hideText();
                // The event is delivered directly to the viewport and handled before sendEvent
                // returns, so the text can be read on the next line without moving a real pointer.
                QHelpEvent help(QEvent::ToolTip, QPoint(x, y), list.viewport()->mapToGlobal(QPoint(x, y)));
                QApplication::sendEvent(list.viewport(), &help);
                const QString text = QToolTip::text();
                // Many points lie on the same face; its text is kept once.
                if (!text.isEmpty() && !found.contains(text)) {
                    found.append(text);
                }
            }
        }
        QToolTip::hideText();
        return found;
    }
    // Reached when the list is empty or holds nothing but headers.
    return found;
}

} // namespace

// The faces of a course's team name their teacher, a course's "local" badge what it
// means, and a unit's classification pill its option and level, where the pointer
// rests on them.
TEST_F(CoursesRendersTest, FacesAndPillsSayWhatTheyShow)
{
    fillSchool();
    // Marks each course as known to this computer alone. fillSchool has already loaded, so a
    // second load is needed for the badge to appear.
    exec(QStringLiteral("INSERT INTO local_only (entity, record_id) SELECT 'courses', id FROM courses"));
    load();
    CoursesView courses(*m_vm);
    courses.resize(560, 820);
    courses.show();
    auto* list = courses.findChild<QListView*>();
    ASSERT_NE(list, nullptr);
    QStringList teachers;
    // Takes the expected names from the first row that is not a header, the same row that
    // toolTipsOfFirstRow probes.
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        if (!index.data(CourseListModel::IsHeaderRole).toBool()) {
            for (const TeacherAvatar& avatar : index.data(CourseListModel::AvatarsRole).value<QList<TeacherAvatar>>()) {
                teachers.append(avatar.name);
            }
            break;
        }
    }
    ASSERT_FALSE(teachers.isEmpty());
    const QStringList shown = toolTipsOfFirstRow(*list, CourseListModel::IsHeaderRole);
    // The first face is enough: the probe covers 200 pixels, and later faces may lie beyond them.
    EXPECT_TRUE(shown.contains(teachers.first())) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Sur cet ordinateur uniquement — inconnu du serveur")))
        << shown.join(QLatin1Char('|')).toStdString();

    TeachingUnitsSection units(*m_vm);
    units.resize(400, 700);
    units.show();
    QListView* unitList = units.list()->findChild<QListView*>();
    // findChild looks at descendants and not at the object itself, so the case where the units'
    // list is itself the QListView needs its own cast.
    if (!unitList) {
        unitList = qobject_cast<QListView*>(units.list());
    }
    ASSERT_NE(unitList, nullptr);
    QString help;
    // Stops at the first unit that has a help text. That text must then be among those shown by
    // the first row, so the first unit needs an option or a level to explain.
    for (int row = 0; row < unitList->model()->rowCount() && help.isEmpty(); ++row) {
        const QModelIndex index = unitList->model()->index(row, 0);
        if (!index.data(TeachingUnitListModel::IsHeaderRole).toBool()) {
            help = index.data(TeachingUnitListModel::OptionHelpRole).toString();
        }
    }
    // Without this check an empty text would reach the comparison below, where it could not say
    // what went wrong.
    ASSERT_FALSE(help.isEmpty());
    EXPECT_TRUE(toolTipsOfFirstRow(*unitList, TeachingUnitListModel::IsHeaderRole).contains(help))
        << help.toStdString();
}

TEST_F(CoursesRendersTest, EmptySchool)
{
    // The fixture comes with periods of its own, and these have to go for the periods sheet to be
    // empty as well.
    exec(QStringLiteral("DELETE FROM academic_periods"));
    load();
    CoursesView courses(*m_vm);
    courses.resize(520, 640);
    courses.show();
    EXPECT_NE(courses.findChild<QWidget*>("courses.list.empty"), nullptr);
    EXPECT_TRUE(saveRender(courses, "courses-empty", false));
    PeriodsSheet periods(*m_vm);
    periods.resize(460, 380);
    periods.show();
    EXPECT_TRUE(saveRender(periods, "periods-empty", false));
    TeachingUnitsSection units(*m_vm);
    units.resize(900, 600);
    units.show();
    EXPECT_NE(units.findChild<QWidget*>("units.list.empty"), nullptr);
    EXPECT_TRUE(saveRender(units, "units-empty", false));
}

TEST_F(CoursesRendersTest, LargeSchool)
{
    fillSchool();
    CoursesView courses(*m_vm);
    courses.resize(560, 820);
    courses.show();
    // Closed groups would leave a few header rows, so more than 20 rows proves that the stored
    // open levels were applied.
    ASSERT_GT(courses.model()->rowCount(), 20);
    EXPECT_TRUE(saveRender(courses, "courses-large", false));

    PeriodsSheet periods(*m_vm);
    periods.resize(460, 380);
    periods.show();
    EXPECT_TRUE(saveRender(periods, "periods-large", false));
    // Opens the form on an existing period, so that the picture has filled fields.
    periods.openForm(m_vm->periods().first());
    periods.form()->resize(420, 380);
    EXPECT_TRUE(saveRender(*periods.form(), "period-form", false));

    TeachingUnitsSection units(*m_vm);
    units.resize(400, 700);
    units.show();
    const QString unitId = m_vm->teachingUnits().at(2).id;
    // The selection is set first because makeDetail below is given the section's selection.
    units.list()->setSelectedUnitId(unitId);
    EXPECT_EQ(units.selection(), QStringList { unitId });
    // Built without a parent, so the unique_ptr owns the page. It is declared after the section
    // and is therefore destroyed before it.
    std::unique_ptr<QWidget> detail(units.makeDetail(units.selection(), nullptr));
    ASSERT_NE(units.detail(), nullptr);
    detail->resize(600, 700);
    detail->show();
    EXPECT_TRUE(saveRender(units, "units-large", false));
    EXPECT_TRUE(saveRender(*detail, "unit-detail-large", false));

    const Course course = m_vm->courses().at(4);
    CourseFormView sheet(*m_vm, course);
    sheet.resize(520, 720);
    sheet.show();
    // The team is read after the form opens. fillSchool gives each course at least one teacher, so
    // waiting for a non-empty team works whichever course comes fifth.
    ASSERT_TRUE(waitUntil([&]() { return !sheet.teamEditor()->members().isEmpty(); }));
    EXPECT_TRUE(saveRender(sheet, "course-form", false));

    // The creating function is left empty since this test just takes a picture; the last one
    // grants the right to create.
    TeacherPickerDialog::Sources sources {
        [this]() { return m_vm->writes().loadAllTeachers(); }, {}, []() { return true; }
    };
    TeacherPickerDialog picker({}, sources);
    picker.resize(380, 420);
    picker.show();
    // Waits for all 30 teachers, otherwise the picture could show a list that is still loading.
    ASSERT_TRUE(waitUntil(
        [&]() { return picker.findChild<QListView*>("courses.teacher-picker.list")->model()->rowCount() == 30; }));
    EXPECT_TRUE(saveRender(picker, "teacher-picker", false));
}
