/*
 * Drives the evaluation form through its real widgets, found by object name, then checks with SQL
 * what reached the database. A typical test seeds rows, opens the form for a new or a stored
 * evaluation, types and clicks, and waits for the window to go away, because a save finishes
 * asynchronously. The paths covered are creation, editing, refusal for lack of rights, failed
 * reads and writes, layout and keyboard use. Rights come from the access object of the fixture:
 * lock() takes them away, and clearing m_synchronised before an awaited refresh() gives them back.
 * A course added after SetUp needs another load before a form is opened on it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "platform/Settings.h"
#include "platform/SettingsKeys.h"
#include "services/preferences/PreferenceKeys.h"
#include "support/FocusShown.h"
#include "support/TestSupport.h"
#include "views/grades/EvaluationFormView.h"
#include "views/grades/GradesScreensFixture.h"
#include "views/widgets/DateField.h"
#include "views/widgets/FailureAlert.h"

using TestSupport::waitUntil;

namespace {

// Selects by item data rather than by label, so the tests do not depend on the wording. If the
// data is absent, findData gives -1 and the box ends up with no selection instead of failing here.
void choose(QComboBox* box, const QVariant& data)
{
    box->setCurrentIndex(box->findData(data));
}

} // namespace

// Adds one course to the grades fixture and a host widget for the forms, so that a test starts
// with something to choose in the course picker.
class EvaluationFormViewTest : public GradesScreensFixture
{
protected:
    // The course goes in before the two loads, so that what they read already includes it.
    void SetUp() override
    {
        GradesScreensFixture::SetUp();
        m_course = addCourse(QStringLiteral("Chimie"), QStringLiteral("CHI"));
        load();
        loadGrades();
    }
    // Passing std::nullopt opens the form for a new evaluation; passing a value opens it for
    // editing that one.
    EvaluationFormView* open(const std::optional<Evaluation>& evaluation)
    {
        return EvaluationFormView::open(*m_grades, *m_vm, m_settings, evaluation, &m_host);
    }
    // Reloads first, because rows inserted straight into the database are not yet in m_grades. An
    // unknown id is reported with ADD_FAILURE, since FAIL cannot be used in a function that
    // returns a value; the test then goes on with a default Evaluation.
    Evaluation stored(const QString& id)
    {
        loadGrades();
        for (const Evaluation& e : m_grades->evaluations()) {
            if (e.id == id) {
                return e;
            }
        }
        ADD_FAILURE() << "no evaluation " << id.toStdString();
        return {};
    }

    // Handed to each form that open() creates. As a member of the derived class it is destroyed
    // before the members of the base fixture.
    QWidget m_host;
    QString m_course;
};

// Walks one form from its defaults to a stored evaluation, checking after each step whether the
// save button follows what is still missing.
TEST_F(EvaluationFormViewTest, NewFormValidatesAndCreatesOneCriteriaEvaluation)
{
    EvaluationFormView* form = open(std::nullopt);
    auto* save = find<QPushButton>(*form, "grades.form.save");
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Nouvelle évaluation"));
    EXPECT_EQ(find<QComboBox>(*form, "grades.form.course")->currentText(), "Aucun");
    EXPECT_EQ(find<QComboBox>(*form, "grades.form.mode")->currentText(), "Note unique");
    EXPECT_EQ(find<QComboBox>(*form, "grades.form.type")->currentText(), QStringLiteral("Intermédiaire"));
    // isHidden() reports the state of the widget itself, whereas isVisible() would also be false
    // whenever a parent is not on screen.
    EXPECT_TRUE(find<QComboBox>(*form, "grades.form.jury")->isHidden());
    EXPECT_EQ(find<QLineEdit>(*form, "grades.form.max-score")->text(), "20");
    EXPECT_FALSE(save->isEnabled());

    choose(find<QComboBox>(*form, "grades.form.course"), m_course);
    find<QLineEdit>(*form, "grades.form.name")->setText("   ");
    EXPECT_FALSE(save->isEnabled()) << "a name of spaces";
    // The spaces around the name are deliberate: the query at the end looks for exactly 'DS 1', so
    // the stored name has to be trimmed.
    find<QLineEdit>(*form, "grades.form.name")->setText(" DS 1 ");
    EXPECT_TRUE(save->isEnabled());
    choose(find<QComboBox>(*form, "grades.form.type"), int(EvalType::Formal));
    EXPECT_FALSE(find<QComboBox>(*form, "grades.form.jury")->isHidden());

    // In criteria mode the maximum is no longer typed but added up from the criteria, so the field
    // gives way to a total, which is 0 while there are none.
    choose(find<QComboBox>(*form, "grades.form.mode"), int(EvaluationMode::Multi));
    EXPECT_TRUE(find<QLineEdit>(*form, "grades.form.max-score")->isHidden());
    EXPECT_EQ(find<QLabel>(*form, "grades.form.total-max")->text(), "0 pts");
    EXPECT_FALSE(save->isEnabled()) << "criteria mode needs a criterion";
    find<QPushButton>(*form, "grades.form.criterion-add")->click();
    find<QPushButton>(*form, "grades.form.criterion-add")->click();
    ASSERT_EQ(form->draft().criterionDrafts.size(), 2);
    EXPECT_EQ(find<QLabel>(*form, "grades.form.total-max")->text(), "10 pts");
    EXPECT_FALSE(save->isEnabled()) << "unnamed criteria";
    // The widgets of a row carry the id of its criterion in their object name. The ids are taken
    // now, since positions shift once a row is removed.
    const QString first = form->draft().criterionDrafts[0].id;
    const QString second = form->draft().criterionDrafts[1].id;
    find<QLineEdit>(*form, "grades.form.criterion-name." + first)->setText("Oral");
    find<QLineEdit>(*form, "grades.form.criterion-name." + second)->setText("Écrit");
    auto* max = find<QLineEdit>(*form, "grades.form.criterion-max." + second);
    // Selecting first makes the keys replace the old maximum instead of adding to it. Key clicks
    // also pass through the field as typing does, which setText would bypass.
    max->selectAll();
    QTest::keyClicks(max, "0");
    EXPECT_FALSE(save->isEnabled()) << "a maximum of 0";
    max->selectAll();
    QTest::keyClicks(max, "15");
    EXPECT_TRUE(save->isEnabled());
    // Removing the first criterion leaves the one of 15 alone, so the total has to drop to 15.
    find<QPushButton>(*form, "grades.form.criterion-remove." + first)->click();
    EXPECT_EQ(find<QLabel>(*form, "grades.form.total-max")->text(), "15 pts");

    // The form may be deleted once it closes. The QPointer turns null in that case, so the wait
    // can accept either a deleted or a hidden form without touching freed memory.
    QPointer<EvaluationFormView> guard(form);
    save->click();
    ASSERT_TRUE(waitUntil([&]() { return guard.isNull() || !guard->isVisible(); }));
    // The 15 in max_score was never typed as the maximum of the evaluation: it is the sum of the
    // one criterion left.
    EXPECT_EQ(count("SELECT COUNT(*) FROM evaluations WHERE name = 'DS 1' AND mode = 'multi' AND max_score = 15"), 1);
    EXPECT_EQ(strings("SELECT name FROM evaluation_criteria"), QStringList({ QStringLiteral("Écrit") }));
}

// A date that does not exist has to block the save by itself, and a corrected one has to release
// it.
TEST_F(EvaluationFormViewTest, ARefusedDateKeepsCreerOffAndStoresNothing)
{
    EvaluationFormView* form = open(std::nullopt);
    QPointer<EvaluationFormView> guard(form);
    auto* save = find<QPushButton>(*form, "grades.form.save");
    choose(find<QComboBox>(*form, "grades.form.course"), m_course);
    find<QLineEdit>(*form, "grades.form.name")->setText(QStringLiteral("DS 1"));
    // Checked before the date is touched, so that the refusal below can come from nothing but the
    // date.
    ASSERT_TRUE(save->isEnabled());
    auto* date = find<DateField>(*form, "grades.form.date");
    // April has 30 days, so this text is well formed but names no day.
    QTest::keyClicks(date, QStringLiteral("31/04/2027"));
    QTest::keyClick(date, Qt::Key_Return);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(find<QLabel>(*form, "grades.form.date.refused")->isVisible());
    // click() on a disabled button does nothing. The short wait gives a wrongly started write the
    // time to land before the rows are counted.
    save->click();
    QTest::qWait(50);
    EXPECT_TRUE(guard && guard->isVisible());
    EXPECT_EQ(count("SELECT COUNT(*) FROM evaluations WHERE name = 'DS 1'"), 0);

    // Typed without separators this time. No button is clicked afterwards: Return in the date
    // field accepts the date and submits the form, and the day is stored as 2027-04-30.
    QTest::keyClicks(date, QStringLiteral("30042027"));
    QTest::keyClick(date, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&]() { return guard.isNull() || !guard->isVisible(); }));
    EXPECT_EQ(strings("SELECT date FROM evaluations WHERE name = 'DS 1'"), QStringList({ "2027-04-30" }));
}

// A form opened on a stored evaluation has its criteria only after an asynchronous read. Saving
// before that would risk writing an empty list over them, so the button has to wait.
TEST_F(EvaluationFormViewTest, EditWaitsForTheStoredCriteriaThenKeepsThem)
{
    // The criteria go in out of order: B has position 1 and A position 0. Finding A first in the
    // draft shows that the position decides, not the order of insertion. Their maxima, 4 and 8,
    // give the total of 12.
    const QString id = addEvaluation(m_course, "TP", "2025-10-10", "multi", 12);
    addCriterion(id, "B", 4, 1);
    addCriterion(id, "A", 8, 0);
    EvaluationFormView* form = open(stored(id));
    auto* save = find<QPushButton>(*form, "grades.form.save");
    EXPECT_EQ(save->text(), "Enregistrer");
    // Checked right after opening, before the event loop has run again, so the read cannot have
    // been delivered yet.
    EXPECT_FALSE(save->isEnabled()) << "before the criteria are read";
    ASSERT_TRUE(waitUntil([&]() { return form->criteriaReady(); }));
    ASSERT_EQ(form->draft().criterionDrafts.size(), 2);
    EXPECT_EQ(form->draft().criterionDrafts[0].name, "A");
    EXPECT_EQ(find<QLabel>(*form, "grades.form.total-max")->text(), "12 pts");
    EXPECT_TRUE(save->isEnabled());
    QPointer<EvaluationFormView> guard(form);
    save->click();
    ASSERT_TRUE(waitUntil([&]() { return guard.isNull() || !guard->isVisible(); }));
    // Saving without a change must leave both criteria in place.
    EXPECT_EQ(count("SELECT COUNT(*) FROM evaluation_criteria WHERE evaluation_id = ?", { id }), 2);
}

// When the criteria cannot be read, the form does not know what it would overwrite, so neither the
// button nor a direct submission may write.
TEST_F(EvaluationFormViewTest, AFailedCriteriaReadNeverLeadsToASave)
{
    const QString id = addEvaluation(m_course, "TP", "2025-10-10", "multi", 12);
    addCriterion(id, "A", 8, 0);
    // Read before the table is renamed, so that only the read made by the form itself fails.
    const Evaluation evaluation = stored(id);
    // Renaming the table makes the query fail while the rows stay intact, which lets the test
    // count them afterwards.
    exec("ALTER TABLE evaluation_criteria RENAME TO evaluation_criteria_away");
    EvaluationFormView* form = open(evaluation);
    auto* state = find<QLabel>(*form, "grades.form.criteria-state");
    ASSERT_TRUE(waitUntil([&]() { return state->text().contains(QStringLiteral("n'ont pas pu être lus")); }));
    auto* save = find<QPushButton>(*form, "grades.form.save");
    // Changes the name so that a save, if one got through, would show in the database.
    find<QLineEdit>(*form, "grades.form.name")->setText("TP bis");
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(find<QPushButton>(*form, "grades.form.criterion-add")->isEnabled());
    save->click(); // a disabled button does nothing, and the submit path checks again
    // Emitting the signal goes round the disabled button and reaches the submit path directly.
    Q_EMIT form->submitted();
    QTest::qWait(50);
    // The table gets its name back before the checks, which query it under that name.
    exec("ALTER TABLE evaluation_criteria_away RENAME TO evaluation_criteria");
    EXPECT_EQ(count("SELECT COUNT(*) FROM evaluation_criteria WHERE evaluation_id = ?", { id }), 1);
    EXPECT_EQ(value("SELECT name FROM evaluations WHERE id = ?", { id }).toString(), "TP");
}

// Two ways for a save to fail: the form refuses it itself for lack of rights, or the database
// rejects it. In both cases the user keeps what was typed.
TEST_F(EvaluationFormViewTest, RefusedSaveWritesNothingAndAFailedSaveKeepsTheForm)
{
    const QString id = addEvaluation(m_course, "DS", "2025-10-10");
    const Evaluation evaluation = stored(id);
    // Locked before the form opens, so the picker is filled without the right to write, and the
    // course of the evaluation must still be in it.
    lock();
    EvaluationFormView* form = open(evaluation);
    EXPECT_EQ(find<QComboBox>(*form, "grades.form.course")->currentData().toString(), m_course)
        << "the evaluation's own course is listed";
    find<QLineEdit>(*form, "grades.form.name")->setText("DS modifié");
    // The refusal is checked at once, without a wait, so it has to be shown during the click
    // itself.
    find<QPushButton>(*form, "grades.form.save")->click();
    EXPECT_FALSE(find<QLabel>(*form, "grades.form.refused")->isHidden());
    EXPECT_EQ(value("SELECT name FROM evaluations WHERE id = ?", { id }).toString(), "DS");
    form->close();

    // Gives the rights back, so that the second form gets past its own check and reaches the
    // database.
    m_synchronised = false;
    TestSupport::await(m_access->refresh());
    EvaluationFormView* second = open(evaluation);
    // The trigger aborts any update of the table, which makes the write fail although the user is
    // allowed to make it.
    exec("CREATE TRIGGER no_update BEFORE UPDATE ON evaluations BEGIN SELECT RAISE(ABORT, 'disque plein'); END");
    find<QLineEdit>(*second, "grades.form.name")->setText("DS modifié");
    find<QPushButton>(*second, "grades.form.save")->click();
    auto* failure = second->findChild<FailureAlert*>();
    // The message is an optional that stays empty until the failure arrives, so the checks below
    // may read it only after this wait.
    ASSERT_TRUE(waitUntil([&]() { return failure->message().has_value(); }));
    EXPECT_TRUE(failure->message()->startsWith(QStringLiteral("Évaluation non modifiée : ")))
        << failure->message()->toStdString();
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->draft().name, QStringLiteral("DS modifié"));
    // The button has to be usable again, otherwise the user could not retry with the text that was
    // kept.
    EXPECT_TRUE(find<QPushButton>(*second, "grades.form.save")->isEnabled());
}

// Calls the check directly, without a form. Under a lock the write passes only if the id is among
// the local ones given and the draft keeps its course: {id} passes, an empty list does not, and
// {id} with the other course does not either.
TEST_F(EvaluationFormViewTest, LocalOnlyEvaluationPassesOnlyForItsOwnCourse)
{
    const QString other = addCourse(QStringLiteral("Droit"), QStringLiteral("DRO"));
    const QString id = addEvaluation(m_course, "DS", "2025-10-10");
    const Evaluation evaluation = stored(id);
    lock();
    EvaluationDraft draft = EvaluationDraft::from(evaluation);
    EXPECT_TRUE(EvaluationFormView::mayWrite(*m_access, draft, evaluation, { id }));
    EXPECT_FALSE(EvaluationFormView::mayWrite(*m_access, draft, evaluation, {}));
    // Moving the evaluation to another course would be a write for that course, which its own
    // local id does not cover.
    draft.courseId = other;
    EXPECT_FALSE(EvaluationFormView::mayWrite(*m_access, draft, evaluation, { id }));
}

// The course picker follows the rights while the form is open: a lock takes away the
// courses the user may no longer write for, but not the course chosen, which stays
// chosen and shown; saving it is refused in red and writes nothing.
TEST_F(EvaluationFormViewTest, TheCoursePickerFollowsTheRightsWhileOpenAndKeepsTheChoice)
{
    // Added after SetUp has already loaded, hence the second pair of loads; without them the
    // picker would lack this course.
    const QString other = addCourse(QStringLiteral("Droit"), QStringLiteral("DRO"));
    load();
    loadGrades();
    EvaluationFormView* form = open(std::nullopt);
    auto* course = find<QComboBox>(*form, "grades.form.course");
    // findData gives -1 for a missing entry, so 0 or more means the course is offered.
    ASSERT_GE(course->findData(m_course), 0);
    ASSERT_GE(course->findData(other), 0);
    choose(course, m_course);
    const QString shown = course->currentText();
    find<QLineEdit>(*form, "grades.form.name")->setText("DS 1");
    lock();
    ASSERT_TRUE(waitUntil([&]() { return course->findData(other) < 0; })) << "the other course is no longer offered";
    EXPECT_EQ(form->draft().courseId, m_course);
    EXPECT_EQ(course->currentData().toString(), m_course);
    EXPECT_EQ(course->currentText(), shown);
    auto* save = find<QPushButton>(*form, "grades.form.save");
    // The lock does not disable the button: the refusal comes at the click, where its reason can
    // be shown.
    EXPECT_TRUE(save->isEnabled());
    save->click();
    EXPECT_FALSE(find<QLabel>(*form, "grades.form.refused")->isHidden());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(count("SELECT COUNT(*) FROM evaluations"), 0);

    // The rights return while the same form is open. The other course has to come back, the choice
    // has to survive this second refill, and the save refused before now goes through.
    m_synchronised = false;
    TestSupport::await(m_access->refresh());
    ASSERT_TRUE(waitUntil([&]() { return course->findData(other) >= 0; }));
    EXPECT_EQ(course->currentData().toString(), m_course);
    QPointer<EvaluationFormView> guard(form);
    save->click();
    ASSERT_TRUE(waitUntil([&]() { return guard.isNull() || !guard->isVisible(); }));
    EXPECT_EQ(count("SELECT COUNT(*) FROM evaluations WHERE course_id = ?", { m_course }), 1);
}

// With "coursesPersonalOnly" on, an evaluation of a course outside the teacher's own
// list keeps its course in the picker, from the opening and after every refresh.
TEST_F(EvaluationFormViewTest, APersonalListKeepsTheEvaluationsOwnCourse)
{
    // Only this course is linked to the teacher. The one from SetUp is not, which puts it outside
    // the personal list.
    const QString mine = addCourse(QStringLiteral("Droit"), QStringLiteral("DRO"));
    const QString teacher = addTeacher(QStringLiteral("Anne"), QStringLiteral("Roy"));
    link(mine, teacher);
    m_personalTeacher = teacher;
    Settings::shared().setString(QString(SettingsKeys::personalTeacherId), teacher);
    // The shared settings outlive the test, so the key is removed on any way out, including the
    // early return of a failed ASSERT.
    const auto forget = qScopeGuard([]() { Settings::shared().remove(QString(SettingsKeys::personalTeacherId)); });
    m_settings.setBool(QString::fromLatin1(PreferenceKeys::coursesPersonalOnly), true);
    load();
    loadGrades();
    const QString id = addEvaluation(m_course, "DS", "2025-10-10");
    const Evaluation evaluation = stored(id);
    EvaluationFormView* form = open(evaluation);
    auto* course = find<QComboBox>(*form, "grades.form.course");
    EXPECT_GE(course->findData(mine), 0);
    EXPECT_EQ(course->currentData().toString(), m_course);
    // The signal is also emitted by hand, so the form sees a change of context even if the refresh
    // found nothing new. Processing events then delivers what was queued.
    TestSupport::await(m_access->refresh());
    Q_EMIT m_access->contextChanged();
    QApplication::processEvents();
    EXPECT_EQ(course->currentData().toString(), m_course);
    EXPECT_EQ(form->draft().courseId, m_course);
}

// A number field whose text does not read keeps that text, says so and keeps the form
// from saving; nothing is saved that the form did not show. Once it reads, it saves.
TEST_F(EvaluationFormViewTest, ANumberFieldThatDoesNotReadRefusesTheSave)
{
    // One numeric field under test: its object name, the start of its error message, and the
    // column where its value is stored.
    struct Case
    {
        const char* field;
        const char* message;
        const char* column;
    };
    for (const Case& c : { Case { "grades.form.max-score", "La note max n'est pas un nombre.", "max_score" },
             Case { "grades.form.coefficient", "Le coefficient n'est pas un nombre.", "coefficient" } }) {
        SCOPED_TRACE(c.field);
        EvaluationFormView* form = open(std::nullopt);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        choose(find<QComboBox>(*form, "grades.form.course"), m_course);
        auto* name = find<QLineEdit>(*form, "grades.form.name");
        // The object name of the field doubles as the name of the evaluation, which is how the
        // query at the end of the loop finds the row.
        name->setText(QString::fromLatin1(c.field));
        auto* number = find<QLineEdit>(*form, c.field);
        auto* save = find<QPushButton>(*form, "grades.form.save");
        auto* error = find<QLabel>(*form, "grades.form.number-error");
        number->setFocus();
        number->selectAll();
        QTest::keyClicks(number, "abc");
        EXPECT_FALSE(save->isEnabled());
        EXPECT_FALSE(error->isHidden());
        EXPECT_TRUE(error->text().startsWith(QString::fromUtf8(c.message))) << error->text().toStdString();
        // Return in the field, as a user ends a form.
        QTest::keyClick(number, Qt::Key_Return);
        // Moving the focus away ends the editing of the field, the moment at which a field could
        // put back its former value.
        name->setFocus();
        EXPECT_EQ(number->text(), "abc") << "the field keeps what was typed";
        // Submits without the button, to show that the submit path also refuses a number that does
        // not read.
        Q_EMIT form->submitted();
        QTest::qWait(20);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(count("SELECT COUNT(*) FROM evaluations"), 0);

        number->setFocus();
        number->selectAll();
        // The comma is a decimal separator here: "2,5" has to be stored as 2.5.
        QTest::keyClicks(number, "2,5");
        EXPECT_TRUE(error->isHidden());
        ASSERT_TRUE(save->isEnabled());
        QPointer<EvaluationFormView> guard(form);
        save->click();
        ASSERT_TRUE(waitUntil([&]() { return guard.isNull() || !guard->isVisible(); }));
        // A column name cannot be bound as a parameter, so it is put into the text of the query;
        // the name of the evaluation is bound as usual.
        EXPECT_EQ(value(QStringLiteral("SELECT %1 FROM evaluations WHERE name = ?").arg(QString::fromLatin1(c.column)),
                      { QString::fromLatin1(c.field) })
                      .toDouble(),
            2.5);
        // The next case expects an empty table after its refused save, so the row of this one has
        // to go.
        exec("DELETE FROM evaluations");
    }
}

// "Annuler" stands before the action, whatever the platform lays out by itself.
TEST_F(EvaluationFormViewTest, CancelStandsBeforeTheAction)
{
    EvaluationFormView* form = open(std::nullopt);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    auto* cancel = find<QPushButton>(*form, "grades.form.cancel");
    auto* save = find<QPushButton>(*form, "grades.form.save");
    // Both positions are mapped to the form, because x() alone is relative to the parent of each
    // button and the two could not be compared.
    EXPECT_LT(cancel->mapTo(form, QPoint()).x(), save->mapTo(form, QPoint()).x());
    EXPECT_TRUE(save->isDefault());
}

// The form grows with its criteria from its least size up to the screen, every row at
// its full height, and scrolls beyond; removing a row gives the keyboard to the next one.
TEST_F(EvaluationFormViewTest, TheFormGrowsWithItsCriteriaAndScrollsBeyondTheScreen)
{
    EvaluationFormView* form = open(std::nullopt);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    EXPECT_GE(form->width(), 420);
    EXPECT_GE(form->height(), 380);
    choose(find<QComboBox>(*form, "grades.form.mode"), int(EvaluationMode::Multi));
    auto* add = find<QPushButton>(*form, "grades.form.criterion-add");
    // Four rows are few enough to fit, which the scroll bar confirms further down; the 40 added
    // later are meant to overflow.
    for (int i = 0; i < 4; ++i) {
        add->click();
    }
    QApplication::processEvents();
    for (const CriterionDraft& criterion : form->draft().criterionDrafts) {
        QLineEdit* name = nullptr;
        // Several fields can carry the same name while a removed row waits for its deletion. The
        // one whose row is not hidden is the one on screen.
        for (QLineEdit* field : form->findChildren<QLineEdit*>("grades.form.criterion-name." + criterion.id)) {
            name = field->parentWidget()->isHidden() ? name : field;
        }
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(waitUntil([&]() { return name->height() >= name->sizeHint().height(); }))
            << "a squeezed row: " << name->height();
    }
    EXPECT_EQ(TestSupport::fitFindings(*form), "");
    auto* scroll = form->findChild<QScrollArea*>(QStringLiteral("grades.form.scroll"));
    ASSERT_NE(scroll, nullptr);
    // A scroll bar whose maximum is 0 has no range, so nothing lies outside the view.
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "four criteria fit without scrolling";

    for (int i = 0; i < 40; ++i) {
        add->click();
    }
    QApplication::processEvents();
    // The available geometry leaves out the space that the desktop reserves, such as a task bar,
    // so it is the true limit for the height.
    const QRect screen = form->screen()->availableGeometry();
    EXPECT_LE(form->height(), screen.height());
    EXPECT_TRUE(waitUntil([&]() { return scroll->verticalScrollBar()->maximum() > 0; }));
    EXPECT_TRUE(find<QPushButton>(*form, "grades.form.save")->isVisible());

    // The keyboard after a removal: the row that takes its place, else the add button.
    const auto shownName = [form](const QString& id) -> QLineEdit* {
        for (QLineEdit* field : form->findChildren<QLineEdit*>("grades.form.criterion-name." + id)) {
            if (!field->parentWidget()->isHidden()) {
                return field; // not a removed row waiting for its deletion
            }
        }
        return nullptr;
    };
    // A copy taken before the removals: rows[2] still names the row that follows the removed
    // rows[1], whatever the draft holds by then.
    const QList<CriterionDraft> rows = form->draft().criterionDrafts;
    find<QPushButton>(*form, "grades.form.criterion-remove." + rows[1].id)->click();
    EXPECT_TRUE(waitUntil([&]() { return QApplication::focusWidget() == shownName(rows[2].id); }));
    // Nothing follows the last row, so the keyboard falls back to the add button.
    find<QPushButton>(*form, "grades.form.criterion-remove." + rows.last().id)->click();
    EXPECT_TRUE(waitUntil([&]() { return QApplication::focusWidget() == add; }));
}

// A criteria form done from the keyboard: Space on "Ajouter un critère" adds a row and
// gives its name the keyboard, Tab goes through the fields as they are read, Return
// creates the evaluation even from the add button, and a removal gives the room back.
TEST_F(EvaluationFormViewTest, TheKeyboardFinishesACriteriaForm)
{
    // Held in a QPointer from the start, since the last step closes the form and may delete it.
    QPointer<EvaluationFormView> form = open(std::nullopt);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    choose(find<QComboBox>(*form, "grades.form.course"), m_course);
    find<QLineEdit>(*form, "grades.form.name")->setText("Exposé");
    choose(find<QComboBox>(*form, "grades.form.mode"), int(EvaluationMode::Multi));
    auto* add = find<QPushButton>(*form, "grades.form.criterion-add");
    // The height without any criterion, which the form has to come back to once its rows are gone.
    const int oneRowLess = form->height();
    add->setFocus();
    QTest::keyClick(add, Qt::Key_Space);
    ASSERT_EQ(form->draft().criterionDrafts.size(), 1);
    const QString id = form->draft().criterionDrafts.first().id;
    ASSERT_TRUE(waitUntil([&]() {
        return QApplication::focusWidget()
            && QApplication::focusWidget()->objectName() == "grades.form.criterion-name." + id;
    }));
    // Sent to whatever has the focus rather than to a field looked up by name, so the text lands
    // in the row only if the focus really moved there.
    QTest::keyClicks(QApplication::focusWidget(), "Oral");
    EXPECT_EQ(form->draft().criterionDrafts.first().name, "Oral");

    // The Tab chain from the first field, once round.
    QStringList chain;
    find<QComboBox>(*form, "grades.form.course")->setFocus();
    // Stops at the first name met twice, which means the chain has come round. The limit of 20
    // keeps a chain that does not close from looping for good.
    for (int i = 0; i < 20 && QApplication::focusWidget(); ++i) {
        const QString name = QApplication::focusWidget()->objectName();
        if (chain.contains(name)) {
            break;
        }
        chain.append(name);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    const QStringList reading = { "grades.form.course",
        "grades.form.name",
        "grades.form.description",
        "grades.form.criterion-name." + id,
        "grades.form.criterion-max." + id,
        "grades.form.criterion-add",
        "grades.form.cancel",
        "grades.form.save" };
    // Other fields may stand between the listed ones; only the order counts. A missing name gives
    // -1 and fails, as -1 is not greater than the previous place. The maximum keeps one misplaced
    // field from lowering the bar: after places 0 and 2, a field at 1 fails and the next must
    // still lie beyond 2.
    qsizetype previous = -1;
    for (const QString& name : reading) {
        const qsizetype at = chain.indexOf(name);
        EXPECT_GT(at, previous) << name.toStdString() << " in " << chain.join(", ").toStdString();
        previous = std::max(previous, at);
    }

    // A removal gives back the room of the row.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(add, Qt::Key_Space);
    }
    ASSERT_TRUE(waitUntil([&]() { return form->height() > oneRowLess; }));
    // Removes from the end until the first row is left, which then goes by its known id. Events
    // are processed each time so that the layout can follow.
    while (form->draft().criterionDrafts.size() > 1) {
        find<QPushButton>(*form, "grades.form.criterion-remove." + form->draft().criterionDrafts.last().id)->click();
        QApplication::processEvents();
    }
    find<QPushButton>(*form, "grades.form.criterion-remove." + id)->click();
    EXPECT_TRUE(waitUntil([&]() { return form->height() <= oneRowLess; })) << form->height() << " " << oneRowLess;
    // The earlier row is gone, so a new one is added and its id read afresh. It needs a name, or
    // the form could not be saved.
    QTest::keyClick(add, Qt::Key_Space);
    const QString kept = form->draft().criterionDrafts.first().id;
    find<QLineEdit>(*form, "grades.form.criterion-name." + kept)->setText("Oral");

    // Return on the add button creates; it adds nothing.
    add->setFocus();
    // Space pressed this same button to add a row, but Return has to submit the form. The single
    // stored criterion below shows that no row was added.
    QTest::keyClick(add, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&]() { return form.isNull() || !form->isVisible(); }));
    EXPECT_EQ(count("SELECT COUNT(*) FROM evaluations WHERE name = 'Exposé' AND mode = 'multi'"), 1);
    EXPECT_EQ(strings("SELECT name FROM evaluation_criteria"), QStringList { QStringLiteral("Oral") });
}

// The form opens with the keyboard in its first field, its ring drawn at once, in
// both themes.
TEST_F(EvaluationFormViewTest, TheFirstFieldShowsItsFocusOnOpening)
{
    EvaluationFormView* form = open(std::nullopt);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    // Qt reports no focus widget while none of the application's windows is active, so the form is
    // activated before the focus is read.
    QApplication::setActiveWindow(form);
    ASSERT_TRUE(waitUntil([&]() { return form->isActiveWindow(); }));
    auto* course = find<QComboBox>(*form, "grades.form.course");
    EXPECT_EQ(QApplication::focusWidget(), course);
    EXPECT_TRUE(FocusShown::ringDrawnInBothThemes(course, find<QLineEdit>(*form, "grades.form.name")));
}
