/*
 * Checks that courses saved through the courses store reach the grade and attendance stores
 * without the test loading those again, and from there the course pickers of two forms. The
 * fixture builds both stores on the database, years, options, access, settings and loads of the
 * courses fixture, then connects the three. The test loads them, creates two courses, waits for
 * both followers to catch up and compares each form's picker with one expected list.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QComboBox>

#include "app/CourseFollowers.h"
#include "services/attendance/AttendanceViewModel.h"
#include "services/courses/CourseWritesStore.h"
#include "services/courses/CoursesFixture.h"
#include "services/grades/GradesViewModel.h"
#include "views/attendance/AttendanceSessionFormView.h"
#include "views/grades/EvaluationFormView.h"

namespace {

// The courses store with the grade and attendance stores beside it, wired as the
// application wires them.
class CourseFollowersTest : public CoursesFixture
{
protected:
    void SetUp() override
    {
        CoursesFixture::SetUp();
        GradesViewModel::Dependencies grades;
        grades.years = m_years.get();
        grades.options = m_options.get();
        grades.access = m_access.get();
        grades.settings = &m_settings;
        grades.loads = &m_loads;
        m_grades = std::make_unique<GradesViewModel>(*m_database, grades);
        AttendanceViewModel::Dependencies attendance;
        attendance.years = m_years.get();
        attendance.options = m_options.get();
        attendance.access = m_access.get();
        attendance.settings = &m_settings;
        attendance.loads = &m_loads;
        m_attendance = std::make_unique<AttendanceViewModel>(*m_database, attendance);
        // Comes last because it takes the three stores by reference: both followers must exist by
        // now.
        CourseFollowers::wire(*m_vm, *m_grades, *m_attendance);
    }
    void TearDown() override
    {
        // Both stores were built on raw pointers and a reference to the base fixture's objects, so
        // they go before the base teardown runs.
        m_attendance.reset();
        m_grades.reset();
        CoursesFixture::TearDown();
    }

    QStringList pickerTexts(const QComboBox& picker)
    {
        QStringList texts;
        for (int i = 0; i < picker.count(); ++i) {
            // Entries with empty data stand for no course and are left out; trimming keeps any
            // indentation out of the comparison.
            if (!picker.itemData(i).toString().isEmpty()) {
                texts.append(picker.itemText(i).trimmed());
            }
        }
        return texts;
    }

    std::unique_ptr<GradesViewModel> m_grades;
    std::unique_ptr<AttendanceViewModel> m_attendance;
};

// A course created while the application runs, in an option already shown, is offered
// at once by the evaluation form's and the session form's pickers, in the French order
// of names and with its code when its name is taken.
TEST_F(CourseFollowersTest, ACourseCreatedWhileRunningIsOfferedByTheGradeAndSessionPickers)
{
    const QString first = addCourse(QStringLiteral("Anglais I"), QStringLiteral("ANGL01"));
    offer(first, 1);
    offer(addCourse(QStringLiteral("Zoologie"), QStringLiteral("ZOO1")), 1);
    TestSupport::await(m_vm->loadAfterUnlock());
    TestSupport::await(m_grades->loadAfterUnlock());
    TestSupport::await(m_attendance->loadAfterUnlock());
    // The stores must be loaded before the new courses exist. Otherwise a first load would bring
    // them in and the test would pass without the wiring.
    ASSERT_EQ(m_grades->courses().size(), 2);

    CourseDraft draft;
    draft.name = QStringLiteral("Anglais I");
    draft.code = QStringLiteral("ANGL04");
    const Course created = TestSupport::await(
        m_vm->writes().saveCourseForm(std::nullopt, draft, std::nullopt, { { 1, QStringLiteral("D1") } }, {}));
    // The same draft serves again with another name and code. This course's result is dropped,
    // since the wait below looks for the first one's id.
    draft.name = QStringLiteral("Éthique");
    draft.code = QStringLiteral("ETH1");
    TestSupport::await(
        m_vm->writes().saveCourseForm(std::nullopt, draft, std::nullopt, { { 1, QStringLiteral("D1") } }, {}));
    const auto offers = [&](const QList<Course>& courses) {
        return std::any_of(courses.begin(), courses.end(), [&](const Course& c) { return c.id == created.id; });
    };
    // The followers may catch up after the saves have returned, hence the wait: two courses loaded
    // plus two created make four in each store.
    ASSERT_TRUE(TestSupport::waitUntil([&]() {
        return m_grades->courses().size() == 4 && m_attendance->courses().size() == 4 && offers(m_grades->courses())
            && offers(m_attendance->courses());
    }));

    // Both courses named "Anglais I" carry their code, while "Éthique" goes without ETH1 because
    // its name is unique. It also stands before "Zoologie", where a plain comparison of character
    // codes would put É after Z.
    const QStringList expected { QStringLiteral("Anglais I · ANGL01"),
        QStringLiteral("Anglais I · ANGL04"),
        QStringLiteral("Éthique"),
        QStringLiteral("Zoologie") };
    EvaluationFormView evaluationForm(
        std::nullopt, EvaluationFormView::groupedCourses(*m_grades, *m_vm, m_settings, std::nullopt), {});
    auto* evaluationPicker = evaluationForm.findChild<QComboBox*>(QStringLiteral("grades.form.course"));
    ASSERT_NE(evaluationPicker, nullptr);
    EXPECT_EQ(pickerTexts(*evaluationPicker), expected);

    AttendanceSessionFormView::Context context { m_attendance.get(), m_vm.get(), m_access.get(), &m_settings, {}, {} };
    AttendanceSessionFormView sessionForm(std::nullopt, m_settings);
    sessionForm.setCourseGroups(AttendanceSessionFormView::groupedCourses(context, std::nullopt));
    auto* sessionPicker = sessionForm.findChild<QComboBox*>(QStringLiteral("attendance.form.course"));
    ASSERT_NE(sessionPicker, nullptr);
    EXPECT_EQ(pickerTexts(*sessionPicker), expected);
}

} // namespace
