/*
 * Drives the enrolment, annual-path and promotion sheets as real widgets, then reads the database
 * back with SQL to see what was written. A case seeds rows through the fixture's helpers, reloads
 * the stores those rows affect, and only then builds the sheet. Most saves finish after the click
 * that starts them, so the checks wait on a condition or on the returned operation. Failed writes
 * come from triggers installed with refuse, and lost rights from publish, which sheets already
 * open must follow. The promotion cases derive from the same fixture and add a sheet builder and
 * readers for its rows.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "StudentRecordFixture.h"
#include "services/courses/CoursesViewModel.h"
#include "services/programme/PromotionViewModel.h"
#include "views/students/AddEnrollmentSheet.h"
#include "views/students/PathEditorView.h"
#include "views/students/PromotionListModel.h"
#include "views/students/PromotionListView.h"
#include "views/students/PromotionSheet.h"
#include "views/students/StudentDetailView.h"
#include "views/students/StudentHeader.h"
#include "views/students/StudentInfoTab.h"

using TestSupport::await;
using TestSupport::waitUntil;

// The enrolment, annual-path and promotion sheets over the small school of the
// record, with a courses store for the path editor.
class EnrolmentSheetsTest : public StudentRecordFixture
{
protected:
    // The base class runs first because the dependencies below are raw pointers into objects it
    // creates, and m_service is dereferenced here. m_context.courses comes last, so a sheet built
    // from m_context in a test body finds the courses store ready.
    void SetUp() override
    {
        StudentRecordFixture::SetUp();
        CoursesViewModel::Dependencies deps;
        deps.years = m_years.get();
        deps.options = m_options.get();
        deps.access = m_access.get();
        deps.settings = &m_settings;
        deps.loads = &m_loads;
        m_courses = std::make_unique<CoursesViewModel>(*m_service, deps);
        m_context.courses = m_courses.get();
    }

    // Undoes SetUp in reverse: the courses store holds raw pointers to the base's years, options
    // and access objects, so it has to go before they do. The sheets and screens are locals of the
    // test bodies and are already destroyed by now.
    void TearDown() override
    {
        m_courses.reset();
        StudentRecordFixture::TearDown();
    }

    // Called after setGroupCount and before any sheet is built, so that the years store knows the
    // new group counts when a picker asks for its choices.
    void reloadYears() { await(m_years->loadYears()); }

    // The group code as stored, such as BAC1B, not the text a picker shows. An invalid value
    // becomes nullopt because toString() would turn it into an empty string and blur "no group"
    // with a stored text.
    std::optional<QString> storedGroup(const QString& student, const QString& year)
    {
        const QVariant v
            = value(QStringLiteral("SELECT class_group FROM student_enrollments WHERE student_id = ? AND year_id = ?"),
                { student, year });
        return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
    }

    static QString groupText(const AddEnrollmentSheet& sheet) { return sheet.groupPicker()->currentText(); }

    // The text must match an entry completely. ASSERT_GE needs a void function and leaves only
    // this helper, not the calling test; it is there because findText gives -1 for an unknown
    // text, and setting index -1 would silently empty the picker.
    static void pickGroup(AddEnrollmentSheet& sheet, const QString& text)
    {
        const int index = sheet.groupPicker()->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        sheet.groupPicker()->setCurrentIndex(index);
    }

    // The names of the widgets Tab visits from `start`, once round.
    static QStringList tabStops(QWidget* start, int most = 60)
    {
        // Focus is only granted inside the active window, so callers show and activate their sheet
        // first. Otherwise focusWidget() is null and the list comes back empty.
        start->setFocus();
        QStringList names;
        QWidget* focus = QApplication::focusWidget();
        // The round ends when a named widget turns up a second time. Widgets without an object
        // name are recorded as empty strings and cannot end it, since several may share that name;
        // `most` bounds the walk in that case.
        for (int step = 0; step < most && focus; ++step) {
            if (names.contains(focus->objectName()) && !focus->objectName().isEmpty()) {
                break;
            }
            names.append(focus->objectName());
            QTest::keyClick(focus, Qt::Key_Tab);
            focus = QApplication::focusWidget();
        }
        return names;
    }

    // The level comes from the teaching unit, so each course gets a unit of its own. "Algèbre" at
    // BAC1 gives the unit code ALGBAC1 and the course code ALG; two names with the same first
    // three letters at one level would therefore share a unit code.
    QString addCourseAt(const QString& level, const QString& name)
    {
        const QString unit = addUnit(name.left(3).toUpper() + level, level);
        return addCourse(m_year, name, name.left(3).toUpper(), unit);
    }

    // The caller owns the editor. It is shown and made active so that keyboard focus works in it.
    // The student name is the same whatever `student` is, so it is no use for checking which
    // record is open. Units and courses have to be loaded beforehand for the editor to have
    // anything to list.
    std::unique_ptr<PathEditorView> editor(const QString& student, const std::optional<ClassGroup>& group)
    {
        PathEditorView::Inputs inputs;
        inputs.studentId = student;
        inputs.yearId = m_year;
        inputs.studentGroup = group;
        inputs.studentName = QStringLiteral("Léa Dubois");
        inputs.emptyPathMessage = QStringLiteral("Cette étudiante ne suit aucun cours dans son parcours.");
        auto sheet = std::make_unique<PathEditorView>(m_context, inputs);
        sheet->show();
        QApplication::setActiveWindow(sheet.get());
        return sheet;
    }

    // Borrows the base fixture's objects through raw pointers, and is itself lent to the sheets
    // through m_context.
    std::unique_ptr<CoursesViewModel> m_courses;
};

// --- enrolment sheet ---

TEST_F(EnrolmentSheetsTest, TheGroupPickerStartsOnTheEnrolmentsGroupAndOnlyNonDefinieClearsIt)
{
    const QString lea = addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), 1);
    const QString enrolment = enrol(lea, m_year, QStringLiteral("BAC1B"), QStringLiteral("passed"), true);
    const QString tom = addStudent(QStringLiteral("Martin"), QStringLiteral("Tom"), 1);
    enrol(tom, m_year, QStringLiteral("BAC2"));
    // Three BAC2 groups: the bare BAC2 of Tom's enrolment is not one the rules offer.
    setGroupCount(m_year, 1, QStringLiteral("BAC2"), 3);
    reloadYears();
    load();

    // Each case saves the sheet untouched: `shown` is the text the picker must start on and
    // `stored` the code that must come back out. Tom's case matters most, because his bare BAC2 is
    // not among the three groups of that year and a picker limited to those would lose it.
    struct Case
    {
        QString student;
        QString shown;
        QString stored;
    };
    for (const Case& c : { Case { lea, QStringLiteral("BAC 1 — Groupe B"), QStringLiteral("BAC1B") },
             Case { tom, QStringLiteral("BAC 2"), QStringLiteral("BAC2") } }) {
        AddEnrollmentSheet sheet(m_context, c.student);
        EXPECT_EQ(sheet.selectedYearId(), m_year);
        EXPECT_EQ(groupText(sheet), c.shown);
        await(sheet.save());
        EXPECT_EQ(sheet.result(), QDialog::Accepted);
        EXPECT_EQ(storedGroup(c.student, m_year), c.stored);
    }
    // The enrolment kept everything else.
    EXPECT_EQ(strings(QStringLiteral("SELECT id || outcome || has_pae FROM student_enrollments WHERE student_id = ?"),
                  { lea }),
        (QStringList { enrolment + QStringLiteral("passed1") }));

    AddEnrollmentSheet clearing(m_context, lea);
    // The loop above saved this same student without losing BAC1B, so the group disappears only
    // because this entry was picked.
    pickGroup(clearing, QStringLiteral("Non définie"));
    await(clearing.save());
    EXPECT_EQ(storedGroup(lea, m_year), std::nullopt);
}

TEST_F(EnrolmentSheetsTest, AnotherYearMovesThePickerToItsGroupOrToNonDefinie)
{
    const QString lea = addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), 1);
    enrol(lea, m_year, QStringLiteral("BAC1B"));
    setGroupCount(m_lastYear, 1, QStringLiteral("BAC1"), 1);
    reloadYears();
    load();
    // The sheet opens on m_year, where Léa is enrolled, so the picker starts from her stored group
    // before the year is changed.
    AddEnrollmentSheet sheet(m_context, lea);
    ASSERT_EQ(groupText(sheet), QStringLiteral("BAC 1 — Groupe B"));
    sheet.yearPicker()->setCurrentIndex(sheet.yearPicker()->findData(m_lastYear));
    // One BAC1 group that year: no BAC1B, and no enrolment there.
    EXPECT_EQ(groupText(sheet), QStringLiteral("Non définie"));
    // A level with a single group is offered as the bare BAC1, not as BAC1A.
    EXPECT_EQ(sheet.availableGroups().first(), ClassGroup::bac1());
    // This choice belongs to last year's entry. Going back to m_year must drop it in favour of the
    // group stored there, so that BAC 3 does not follow the user into another year.
    pickGroup(sheet, QStringLiteral("BAC 3"));
    sheet.yearPicker()->setCurrentIndex(sheet.yearPicker()->findData(m_year));
    EXPECT_EQ(groupText(sheet), QStringLiteral("BAC 1 — Groupe B"));
    // The first entry leaves the sheet without a year to enrol in, which has to block saving.
    sheet.yearPicker()->setCurrentIndex(0);
    EXPECT_FALSE(sheet.saveButton()->isEnabled());
}

TEST_F(EnrolmentSheetsTest, ANewYearIsCreatedThenEnrolledAndAnExistingLabelIsOfferedInstead)
{
    const QString lea = addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), {});
    load();
    AddEnrollmentSheet sheet(m_context, lea);
    sheet.show();
    sheet.toggleButton()->click();
    ASSERT_TRUE(sheet.inNewYearMode());
    EXPECT_EQ(sheet.toggleButton()->text(), QStringLiteral("Choisir une année existante"));
    // Three texts that must not create a year: only spaces, the existing label with whitespace
    // around it, and the same label with spaces around the dash. The last two would duplicate
    // m_year if the text were compared as typed.
    for (const QString& blank :
        { QStringLiteral("   "), QStringLiteral(" 2025-2026\t"), QStringLiteral("2025 - 2026") }) {
        sheet.newYearField()->setText(blank);
        EXPECT_FALSE(sheet.saveButton()->isEnabled()) << blank.toStdString();
    }
    // The field still holds the loop's last text, "2025 - 2026", which names m_year; that match is
    // what brings up the button. Taking the offer selects the year, leaves new-year mode and
    // empties the field.
    EXPECT_TRUE(sheet.useExistingButton()->isVisible());
    sheet.useExistingButton()->click();
    EXPECT_FALSE(sheet.inNewYearMode());
    EXPECT_EQ(sheet.selectedYearId(), m_year);
    EXPECT_TRUE(sheet.newYearField()->text().isEmpty());

    sheet.toggleButton()->click();
    // Typed with spaces around the dash on purpose: the query below looks for the normalised label
    // 2026-2027.
    sheet.newYearField()->setText(QStringLiteral("2026 - 2027"));
    ASSERT_TRUE(sheet.saveButton()->isEnabled());
    pickGroup(sheet, QStringLiteral("BAC 1 — Groupe A"));
    await(sheet.save());
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    const QVariant created
        = value(QStringLiteral("SELECT id FROM academic_years WHERE label = '2026-2027' AND is_active = 1"));
    // The id is needed to read the enrolment below, so the test stops here if the year was not
    // created, or was created inactive.
    ASSERT_TRUE(created.isValid());
    EXPECT_EQ(storedGroup(lea, created.toString()), QStringLiteral("BAC1A"));
}

TEST_F(EnrolmentSheetsTest, RefusedOrFailedEnrolmentsStayInTheSheetInRed)
{
    const QString lea = addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), {});
    load();
    // Takes away the right to write. The new-year toggle disappears but the save button stays
    // enabled, so the refusal has to come from the save itself and be shown in the sheet.
    publish(true, std::nullopt, {});
    AddEnrollmentSheet refused(m_context, lea);
    refused.show();
    EXPECT_FALSE(refused.toggleButton()->isVisible());
    ASSERT_TRUE(refused.saveButton()->isEnabled());
    refused.saveButton()->click();
    ASSERT_TRUE(waitUntil([&]() { return refused.errorLabel()->isVisible(); }));
    EXPECT_EQ(refused.errorLabel()->text(),
        QStringLiteral("Modification réservée à l'administration — rien n'a été enregistré."));

    // Rights are given back first, so that the next failure can only come from the database.
    publish(false, std::nullopt, {});
    // Installs a trigger that makes every insert into student_enrollments fail.
    refuse(QStringLiteral("BEFORE INSERT"), QStringLiteral("student_enrollments"));
    AddEnrollmentSheet failing(m_context, lea);
    failing.show();
    await(failing.save());
    EXPECT_TRUE(failing.isVisible());
    EXPECT_TRUE(failing.errorLabel()->isVisible());
    // After a failure the sheet must be ready for another try, so saving may not stay disabled.
    EXPECT_TRUE(failing.saveButton()->isEnabled());
    // Zero rows covers both halves: neither the refused save nor the failed one left an enrolment
    // behind.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM student_enrollments")), 0);
}

TEST_F(EnrolmentSheetsTest, TheInformationTabOpensTheSheetAndReadsTheEnrolmentsAgain)
{
    const QString lea = addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), {});
    enrol(lea, m_year, QStringLiteral("BAC1A"));
    load();
    StudentDetailView screen(m_context, lea);
    screen.show();
    // Gives -1 while the information tab does not exist yet, so the waits below can poll from the
    // start without dereferencing null or mistaking "no tab" for an empty history.
    const auto history = [&screen]() { return screen.infoTab() ? screen.infoTab()->enrollmentHistory().size() : -1; };
    ASSERT_TRUE(waitUntil([&]() { return history() == 1; }));
    auto* add = screen.infoTab()->findChild<QPushButton*>(QStringLiteral("students.info.add-enrollment"));
    ASSERT_TRUE(add);
    add->click();
    // Looked up straight after the click, without a wait: the click has to return with the sheet
    // already open, so the sheet cannot run a blocking loop of its own.
    AddEnrollmentSheet* sheet = screen.window()->findChild<AddEnrollmentSheet*>();
    ASSERT_TRUE(sheet);
    // Léa has no enrolment last year, so saving adds a row and the history grows from 1 to 2. On
    // m_year the save would only have updated the existing row.
    sheet->yearPicker()->setCurrentIndex(sheet->yearPicker()->findData(m_lastYear));
    await(sheet->save());
    ASSERT_TRUE(waitUntil([&]() { return history() == 2; }));

    publish(true, std::nullopt, {});
    // The button is searched again on each poll instead of reusing `add`, which may point to a
    // deleted widget once the tab has changed.
    ASSERT_TRUE(waitUntil([&]() {
        return screen.infoTab()
            && !screen.infoTab()->findChild<QPushButton*>(QStringLiteral("students.info.add-enrollment"));
    }));
}

// --- annual path editor ---

TEST_F(EnrolmentSheetsTest, ThePathEditorListsCoursesByLevelAndWritesEachChange)
{
    const QString lea = addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), {});
    enrol(lea, m_year, QStringLiteral("BAC2"), QStringLiteral("pending"), true);
    const QString algebra = addCourseAt(QStringLiteral("BAC1"), QStringLiteral("Algèbre"));
    const QString biology = addCourseAt(QStringLiteral("BAC2"), QStringLiteral("Biologie"));
    const QString chemistry = addCourseAt(QStringLiteral("BAC3"), QStringLiteral("Chimie"));
    // Added without a teaching unit, so it has no level to be listed under and gets no toggle.
    const QString loose = addCourse(m_year, QStringLiteral("Sans UE"), QStringLiteral("SUE"));
    // Both lists have to be in the store before the editor is built, because a course's place in
    // the editor depends on its unit's level.
    await(m_courses->loadTeachingUnits());
    await(m_courses->loadCourses());
    load();
    auto sheet = editor(lea, ClassGroup::bac2());
    for (const QString& id : { algebra, biology, chemistry }) {
        EXPECT_TRUE(sheet->courseToggle(id)) << id.toStdString();
    }
    EXPECT_FALSE(sheet->courseToggle(loose));
    // Collects just the two tag words from all the sheet's labels. The comparison below therefore
    // checks their number and order too, and an extra tag on any row would fail it.
    const QStringList words = [&]() {
        QStringList out;
        for (QLabel* label : sheet->findChildren<QLabel*>()) {
            if (label->text() == QStringLiteral("anticipé") || label->text() == QStringLiteral("à représenter")) {
                out.append(label->text());
            }
        }
        return out;
    }();
    EXPECT_EQ(words,
        (QStringList { QStringLiteral("à représenter"), QStringLiteral("à représenter"), QStringLiteral("anticipé") }));
    // "sélectionné" stays singular for 0 and 1 and turns plural from 2, as the later checks show.
    EXPECT_EQ(sheet->countLabel()->text(), QStringLiteral("0 cours sélectionné"));

    sheet->courseToggle(algebra)->click();
    // Waits on the store, not on the toggle: a checkbox changes as soon as it is clicked, which
    // says nothing about the write.
    ASSERT_TRUE(waitUntil([&]() { return m_store->pathCourseIds(lea, m_year).contains(algebra); }));
    EXPECT_EQ(sheet->countLabel()->text(), QStringLiteral("1 cours sélectionné"));
    sheet->prefillLevelPicker()->setCurrentIndex(sheet->prefillLevelPicker()->findText(QStringLiteral("BAC 3")));
    sheet->prefillButton()->click();
    // Prefilling adds to the path and does not replace it: Algèbre was there already and Chimie is
    // the one BAC3 course, which makes 2.
    ASSERT_TRUE(waitUntil([&]() { return m_store->pathCourseIds(lea, m_year).size() == 2; }));
    EXPECT_TRUE(sheet->courseToggle(chemistry)->isChecked());
    EXPECT_EQ(sheet->countLabel()->text(), QStringLiteral("2 cours sélectionnés"));
    sheet->courseToggle(algebra)->click();
    ASSERT_TRUE(waitUntil([&]() { return !m_store->pathCourseIds(lea, m_year).contains(algebra); }));

    // Read only: the path's courses as plain labels, nothing to tick.
    publish(true, std::nullopt, {});
    // Chimie is the only course left in the path after Algèbre was unticked, so its missing toggle
    // is due to the read-only state and not to its having left the path.
    ASSERT_TRUE(waitUntil([&]() { return !sheet->courseToggle(chemistry); }));
    EXPECT_FALSE(sheet->deactivateButton()->isVisible());
    EXPECT_FALSE(sheet->prefillButton()->isVisible());
}

TEST_F(EnrolmentSheetsTest, AFailedDeactivationKeepsTheEditorOpenAndSaysWhy)
{
    MessageBoxes::ScopedAnswers answers;
    const QString lea = addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), {});
    enrol(lea, m_year, QStringLiteral("BAC1"), QStringLiteral("pending"), true);
    const QString algebra = addCourseAt(QStringLiteral("BAC1"), QStringLiteral("Algèbre"));
    // Written directly in SQL, so it has to come before load(). It gives the failed deactivation a
    // path row it could wrongly remove.
    exec(QStringLiteral("INSERT INTO student_path_courses (id, student_id, year_id, course_id) VALUES (?, ?, ?, ?)"),
        { Uuid::generate(), lea, m_year, algebra });
    await(m_courses->loadTeachingUnits());
    await(m_courses->loadCourses());
    load();
    auto sheet = editor(lea, ClassGroup::bac1());
    refuse(QStringLiteral("BEFORE UPDATE"), QStringLiteral("student_enrollments"));
    // The click raises a confirmation, so its answer is queued beforehand; otherwise the box would
    // have no answer to take. Each deactivation uses up one answer, hence the second push further
    // down.
    MessageBoxes::pushNextAnswer(QMessageBox::DestructiveRole);
    sheet->deactivateButton()->click();
    ASSERT_TRUE(waitUntil([&]() { return sheet->failure().message().has_value(); }));
    EXPECT_TRUE(sheet->failure().message()->startsWith(QStringLiteral("Parcours non désactivé : ")));
    EXPECT_TRUE(sheet->isVisible());
    // The trigger blocks the update of the enrolment but not the deletion of path rows. A count of
    // 1 therefore shows that the deactivation is all or nothing.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM student_path_courses")), 1);
    EXPECT_TRUE(m_store->hasPAE(lea, m_year));

    sheet->failure().setMessage(std::nullopt);
    // Removes the trigger installed by refuse, under the name refuse gave it, so that the same
    // button can now succeed in the same editor.
    exec(QStringLiteral("DROP TRIGGER refuse_update_student_enrollments"));
    MessageBoxes::pushNextAnswer(QMessageBox::DestructiveRole);
    sheet->deactivateButton()->click();
    ASSERT_TRUE(waitUntil([&]() { return !sheet->isVisible(); }));
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_FALSE(m_store->hasPAE(lea, m_year));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM student_path_courses")), 0);
}

TEST_F(EnrolmentSheetsTest, TheRecordOpensTheEditorFromItsPathLineAndAfterAnActivationThatCanBeUndone)
{
    MessageBoxes::ScopedAnswers answers;
    const QString lea = addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), {});
    enrol(lea, m_year, QStringLiteral("BAC1B"));
    load();
    StudentDetailView screen(m_context, lea);
    screen.show();
    ASSERT_TRUE(
        waitUntil([&]() { return screen.findChild<QToolButton*>(QStringLiteral("students.detail.pae-activate")); }));
    screen.findChild<QToolButton*>(QStringLiteral("students.detail.pae-activate"))->click();
    PathEditorView* opened = nullptr;
    // The assignment inside the condition keeps the editor that ended the wait, for use below.
    ASSERT_TRUE(waitUntil([&]() { return (opened = screen.window()->findChild<PathEditorView*>()) != nullptr; }));
    // Activating a path replaces the lettered group with the bare level: BAC1B becomes BAC1.
    EXPECT_EQ(storedGroup(lea, m_year), QStringLiteral("BAC1"));
    // Withdrawn at once, the path gives the enrolment its group back.
    MessageBoxes::pushNextAnswer(QMessageBox::DestructiveRole);
    opened->deactivateButton()->click();
    ASSERT_TRUE(waitUntil([&]() { return !m_store->hasPAE(lea, m_year); }));
    EXPECT_EQ(storedGroup(lea, m_year), QStringLiteral("BAC1B"));
    QApplication::processEvents();

    // There is a single enrolment, so no WHERE is needed. The store does not see this direct write
    // until load() runs.
    exec(QStringLiteral("UPDATE student_enrollments SET has_pae = 1"));
    load();
    ASSERT_TRUE(waitUntil([&]() { return screen.findChild<QWidget*>(QStringLiteral("students.detail.pae-line")); }));
    QWidget* line = screen.findChild<QWidget*>(QStringLiteral("students.detail.pae-line"));
    EXPECT_TRUE(line->toolTip().endsWith(QStringLiteral(" Cliquer pour modifier.")));
    // Strong focus lets Tab reach the line as well as a click, and Space must then open the editor
    // as a click would.
    EXPECT_EQ(line->focusPolicy(), Qt::StrongFocus);
    line->setFocus();
    QTest::keyClick(line, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&]() {
        // The editor closed earlier may still be a child of the window, so finding one proves
        // nothing; only a visible one counts.
        for (PathEditorView* e : screen.window()->findChildren<PathEditorView*>()) {
            if (e->isVisible()) {
                return true;
            }
        }
        return false;
    }));
}

TEST_F(EnrolmentSheetsTest, AFailedActivationIsSaidAndOpensNoEditor)
{
    const QString lea = addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), {});
    enrol(lea, m_year, QStringLiteral("BAC1B"));
    load();
    StudentDetailView screen(m_context, lea);
    screen.show();
    ASSERT_TRUE(
        waitUntil([&]() { return screen.findChild<QToolButton*>(QStringLiteral("students.detail.pae-activate")); }));
    // Installed once the activation button is there, so the screen has loaded normally and only
    // the activation itself meets the trigger.
    refuse(QStringLiteral("BEFORE UPDATE"), QStringLiteral("student_enrollments"));
    screen.findChild<QToolButton*>(QStringLiteral("students.detail.pae-activate"))->click();
    ASSERT_TRUE(waitUntil([&]() { return screen.failure().message().has_value(); }));
    EXPECT_TRUE(screen.failure().message()->startsWith(QStringLiteral("PAE non activé : ")));
    // The failure message has already arrived, so there is nothing left to wait for. The search
    // would also find a hidden editor, so none may have been created at all.
    EXPECT_FALSE(screen.window()->findChild<PathEditorView*>());
    EXPECT_EQ(storedGroup(lea, m_year), QStringLiteral("BAC1B"));
}

// --- promotion sheet ---

class PromotionSheetTest : public EnrolmentSheetsTest
{
protected:
    // Hands back a sheet that is shown, active and loaded, so rows and counts can be read at once.
    // The wait uses EXPECT because ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<PromotionSheet> sheet()
    {
        auto* store
            = new PromotionViewModel(fixedQueue(m_service->queue()), *m_options, *m_years, m_settings, *m_access);
        // Mind the order: the ids go from the year being filled to the year being left, while the
        // labels go the other way, 2024-2025 before 2025-2026.
        auto made = std::make_unique<PromotionSheet>(
            PromotionTarget { m_year, m_lastYear, QStringLiteral("2024-2025"), QStringLiteral("2025-2026") },
            store,
            *m_access,
            m_settings);
        made->show();
        QApplication::setActiveWindow(made.get());
        EXPECT_TRUE(waitUntil([&]() { return !made->store().isLoading(); }));
        return made;
    }

    // A student without a row gives an invalid index and so an empty QVariant, which the readers
    // below turn into false or 0. Check rowOf(student).isValid() first where that matters.
    static QVariant rowData(const PromotionSheet& s, const QString& student, int role)
    {
        return s.rowOf(student).data(role);
    }
    static bool included(const PromotionSheet& s, const QString& student)
    {
        return rowData(s, student, PromotionListModel::SelectedRole).toBool();
    }
    // The position in the row's choices: 0 for A, 1 for B, and -1 while no group is chosen. A
    // student without a row also reads as 0, the same as group A.
    static int chosenGroup(const PromotionSheet& s, const QString& student)
    {
        return rowData(s, student, PromotionListModel::ChoiceIndexRole).toInt();
    }
    // A click where the row draws it, as the user gives it.
    static void clickAt(const PromotionSheet& s, const QRect& where)
    {
        ASSERT_TRUE(where.isValid());
        // The rectangles are in the coordinates of the list's viewport, so the click goes there
        // and not to the list widget, whose frame would shift it.
        QTest::mouseClick(s.list()->viewport(), Qt::LeftButton, {}, where.center());
    }
};

TEST_F(PromotionSheetTest, RowsFollowThePromotionRulesAndOnlyTheChosenOnesAreWritten)
{
    // Two BAC2 groups next year for option 1.
    setGroupCount(m_year, 1, QStringLiteral("BAC2"), 2);
    reloadYears();
    const QString promoted = addStudent(QStringLiteral("Aubert"), QStringLiteral("Ana"), 1);
    enrol(promoted, m_lastYear, QStringLiteral("BAC1A"), QStringLiteral("passed"));
    const QString repeating = addStudent(QStringLiteral("Bernard"), QStringLiteral("Bob"), 1);
    enrol(repeating, m_lastYear, QStringLiteral("BAC2B"), QStringLiteral("failed"));
    const QString graduate = addStudent(QStringLiteral("Colin"), QStringLiteral("Cléa"), 1);
    enrol(graduate, m_lastYear, QStringLiteral("BAC3"), QStringLiteral("passed"));
    const QString pending = addStudent(QStringLiteral("Dumas"), QStringLiteral("Dan"), 1);
    enrol(pending, m_lastYear, QStringLiteral("BAC1A"));
    const QString already = addStudent(QStringLiteral("Evrard"), QStringLiteral("Eve"), {});
    enrol(already, m_lastYear, QStringLiteral("BAC2"), QStringLiteral("passed"));
    enrol(already, m_year, QStringLiteral("BAC3"));
    const QString archived = addStudent(QStringLiteral("Faure"), QStringLiteral("Fil"), {}, true);
    enrol(archived, m_lastYear, QStringLiteral("BAC1A"), QStringLiteral("passed"));

    auto s = sheet();
    // Aubert and Evrard both passed and make the 2 promotions, even though Evrard is already
    // enrolled in m_year. Bernard failed, Colin passed the last level and Dumas has no result yet.
    // Faure is archived and counts nowhere.
    EXPECT_EQ(s->sectionTitles(),
        (QStringList { QStringLiteral("Promotions (2)"),
            QStringLiteral("Redoublants (1)"),
            QStringLiteral("Diplômés (1)"),
            QStringLiteral("Non délibéré (1)") }));
    EXPECT_EQ(s->findChild<QLabel*>(QStringLiteral("students.promotion.count"))->text(),
        QStringLiteral("0 inscription(s) à créer"));
    // Nothing counts at first: Aubert still lacks a group and Bernard's repeat starts switched
    // off.
    EXPECT_FALSE(s->confirmButton()->isEnabled());
    for (const QString& none : { promoted, repeating, graduate, pending, already }) {
        ASSERT_TRUE(s->rowOf(none).isValid()) << none.toStdString();
    }
    // A promotion into split groups: no group yet, no switch.
    EXPECT_EQ(s->pickerRect(promoted).width(), PromotionSheet::groupPickerWidth(2));
    // The check above would follow any change to the width formula; the fixed number pins the
    // result for two segments.
    EXPECT_EQ(s->pickerRect(promoted).width(), 90);
    EXPECT_EQ(rowData(*s, promoted, PromotionListModel::ChoiceLabelsRole).toStringList(),
        (QStringList { QStringLiteral("A"), QStringLiteral("B") }));
    EXPECT_EQ(chosenGroup(*s, promoted), -1);
    EXPECT_FALSE(s->switchRect(promoted).isValid());
    // A repeat keeps its group, switched off.
    EXPECT_EQ(chosenGroup(*s, repeating), 1);
    EXPECT_TRUE(s->switchRect(repeating).isValid());
    EXPECT_FALSE(included(*s, repeating));
    // These rows are listed for information only: a graduate, an undecided student and one already
    // enrolled have nothing to decide.
    for (const QString& none : { graduate, pending, already }) {
        EXPECT_FALSE(s->switchRect(none).isValid()) << none.toStdString();
        EXPECT_FALSE(s->pickerRect(none).isValid()) << none.toStdString();
    }
    // A click outside the switch and the segments changes nothing.
    clickAt(*s, QRect(s->switchRect(repeating).topRight() + QPoint(60, 0), QSize(2, 2)));
    EXPECT_FALSE(included(*s, repeating));

    // Choosing a group also includes the row, so one click on A both sets the choice and makes the
    // count 1.
    clickAt(*s, s->segmentRect(promoted, 0));
    EXPECT_EQ(chosenGroup(*s, promoted), 0);
    EXPECT_TRUE(s->switchRect(promoted).isValid());
    EXPECT_TRUE(included(*s, promoted));
    EXPECT_EQ(s->store().committableCount(), 1);
    clickAt(*s, s->switchRect(repeating));
    EXPECT_TRUE(included(*s, repeating));
    EXPECT_EQ(s->findChild<QLabel*>(QStringLiteral("students.promotion.count"))->text(),
        QStringLiteral("2 inscription(s) à créer"));
    ASSERT_TRUE(s->confirmButton()->isEnabled());
    s->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&]() { return !s->isVisible(); }));
    EXPECT_EQ(s->result(), QDialog::Accepted);
    // Aubert's BAC1A became the chosen BAC2A and Bernard kept BAC2B, both starting as pending.
    // Evrard's row is the one seeded above, unchanged. Colin, Dumas and Faure have none.
    EXPECT_EQ(
        strings(QStringLiteral("SELECT s.last_name || ':' || e.class_group || e.outcome FROM student_enrollments e "
                               "JOIN students s ON s.id = e.student_id WHERE e.year_id = ? ORDER BY s.last_name"),
            { m_year }),
        (QStringList { QStringLiteral("Aubert:BAC2Apending"),
            QStringLiteral("Bernard:BAC2Bpending"),
            QStringLiteral("Evrard:BAC3pending") }));
}

TEST_F(PromotionSheetTest, ARefusedOrFailedCommitStaysOpenWithEveryChoice)
{
    const QString promoted = addStudent(QStringLiteral("Aubert"), QStringLiteral("Ana"), {});
    enrol(promoted, m_lastYear, QStringLiteral("BAC2"), QStringLiteral("passed"));
    const QString archived = addStudent(QStringLiteral("Faure"), QStringLiteral("Fil"), {}, true);
    enrol(archived, m_lastYear, QStringLiteral("BAC1A"), QStringLiteral("passed"));
    auto s = sheet();
    // No group count is set in this test, so this promotion needs no choice and counts as soon as
    // the sheet opens, unlike the split BAC2 of the preceding test.
    EXPECT_EQ(s->store().committableCount(), 1);
    EXPECT_TRUE(s->findChild<QLabel*>(QStringLiteral("students.promotion.count"))->isVisible());
    bool archivedLine = false;
    for (QLabel* label : s->findChildren<QLabel*>()) {
        // Visibility is part of the condition, since a hidden label with the right text would tell
        // the user nothing.
        archivedLine = archivedLine
            || (label->isVisible() && label->text() == QStringLiteral("1 étudiant(s) archivé(s) exclu(s)"));
    }
    EXPECT_TRUE(archivedLine);

    refuse(QStringLiteral("BEFORE INSERT"), QStringLiteral("student_enrollments"));
    s->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&]() { return s->errorLabel()->isVisible(); }));
    EXPECT_TRUE(s->errorLabel()->text().startsWith(QStringLiteral("Échec : ")));
    EXPECT_TRUE(s->isVisible());
    // The choice survives the failure and the button stays enabled, so the user can try again
    // without redoing the selection.
    EXPECT_TRUE(included(*s, promoted));
    EXPECT_TRUE(s->confirmButton()->isEnabled());

    publish(true, std::nullopt, {});
    // Checked without a wait: the open sheet has to react to the change of rights before publish
    // returns.
    EXPECT_FALSE(s->confirmButton()->isVisible());
    EXPECT_TRUE(s->closeButton()->isVisible());
    // Called directly because the confirm button is now hidden. The refusal therefore has to come
    // from the commit itself and not only from the missing button.
    await(s->commit());
    EXPECT_EQ(
        s->errorLabel()->text(), QStringLiteral("Modification réservée à l'administration — rien n'a été enregistré."));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM student_enrollments WHERE year_id = ?"), { m_year }), 0);
}

// --- keyboard ---

TEST_F(PromotionSheetTest, EverySheetIsWorkedFromTheKeyboard)
{
    // Two groups give the arrow keys something to move between, and leave the promotion without a
    // group at the start.
    setGroupCount(m_year, 1, QStringLiteral("BAC2"), 2);
    reloadYears();
    const QString promoted = addStudent(QStringLiteral("Aubert"), QStringLiteral("Ana"), 1);
    enrol(promoted, m_lastYear, QStringLiteral("BAC1A"), QStringLiteral("passed"));
    // Serves the first two sheets: the enrolment sheet starts from it and the path editor needs
    // its active path. It is deleted before the promotion sheet opens.
    enrol(promoted, m_year, QStringLiteral("BAC1A"), QStringLiteral("pending"), true);
    const QString algebra = addCourseAt(QStringLiteral("BAC1"), QStringLiteral("Algèbre"));
    await(m_courses->loadTeachingUnits());
    await(m_courses->loadCourses());
    load();

    AddEnrollmentSheet enrolment(m_context, promoted);
    enrolment.show();
    QApplication::setActiveWindow(&enrolment);
    const QStringList enrolmentStops = tabStops(enrolment.yearPicker());
    // Only reachability is checked, not the order in which Tab visits the controls.
    for (const QString& id : { QStringLiteral("students.enrollment.year"),
             QStringLiteral("students.enrollment.toggle-new-year"),
             QStringLiteral("students.enrollment.class-group"),
             QStringLiteral("students.enrollment.cancel"),
             QStringLiteral("students.enrollment.save") }) {
        EXPECT_TRUE(enrolmentStops.contains(id)) << id.toStdString();
    }

    auto path = editor(promoted, ClassGroup::bac1A());
    const QStringList pathStops = tabStops(path->prefillLevelPicker());
    for (const QString& id : { QStringLiteral("students.path.prefill-apply"),
             QStringLiteral("students.path.course.") + algebra,
             QStringLiteral("students.path.deactivate"),
             QStringLiteral("students.path.done") }) {
        EXPECT_TRUE(pathStops.contains(id)) << id.toStdString();
    }
    path->courseToggle(algebra)->setFocus();
    QTest::keyClick(path->courseToggle(algebra), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&]() { return m_store->pathCourseIds(promoted, m_year).contains(algebra); }));

    // A student already enrolled in m_year gets no switch or picker, as Evrard's row showed, so
    // this enrolment must go for the list to hold a proposal. The sheet is built afterwards and
    // loads the new state.
    exec(QStringLiteral("DELETE FROM student_enrollments WHERE year_id = ?"), { m_year });
    auto promotion = sheet();
    PromotionListView* list = promotion->list();
    EXPECT_TRUE(tabStops(promotion->cancelButton()).contains(list->objectName()));
    // Tabbing into the list makes the first proposal current, never a heading.
    promotion->cancelButton()->setFocus();
    // The loop has no step limit; it relies on the list being on the Tab round that starts at this
    // button, which the check above looks at.
    while (QApplication::focusWidget() != list) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(list->currentIndex(), promotion->rowOf(promoted));
    // Only a heading lies above the first proposal, so Up must leave the current row where it is.
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->currentIndex(), promotion->rowOf(promoted));
    // Space does nothing until a group is chosen; Left and Right move the group and stop at the ends.
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(promotion->store().committableCount(), 0);
    // From no group, Right takes the first one, which also includes the row, just as a click on a
    // segment does.
    QTest::keyClick(list, Qt::Key_Right);
    EXPECT_EQ(chosenGroup(*promotion, promoted), 0);
    EXPECT_EQ(promotion->store().committableCount(), 1);
    // Pressed twice from A: the first press moves to B, the second must stay there and not wrap
    // round to A.
    QTest::keyClick(list, Qt::Key_Right);
    QTest::keyClick(list, Qt::Key_Right);
    EXPECT_EQ(chosenGroup(*promotion, promoted), 1);
    // Space takes the row out and puts it back in. The group must survive this, since B is what
    // gets written at the end.
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(promotion->store().committableCount(), 0);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(promotion->store().committableCount(), 1);
    // Return goes to the sheet and not to the list, and has to confirm as the button would.
    QTest::keyClick(promotion.get(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&]() { return !promotion->isVisible(); }));
    // BAC1A passed leads to BAC2, and the second segment, index 1, makes it BAC2B.
    EXPECT_EQ(storedGroup(promoted, m_year), QStringLiteral("BAC2B"));
}
