/*
 * Drives the students list, its row model, the student form, the bulk actions and the filters
 * popover as a user would, and compares the French texts literally. Tests put rows in the database
 * with the helpers or plain SQL, call load() so that the store and the view take them in, then act
 * on widgets found by object name. Most results arrive asynchronously, so they are awaited with
 * waitUntil, while checks on a passing state come straight after the click, before control returns
 * to the event loop. The access callbacks given to the view read members of the fixture, which
 * lets a test change the rights, the mode or the teacher midway. Two tests do without the fixture:
 * one runs the form on stub services, the other only computes colours.
 */
#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

#include "services/students/StudentsFixture.h"
#include "support/PaintedTexts.h"
#include "support/TestSupport.h"
#include "views/lists/BulkActionState.h"
#include "views/lists/FilterChip.h"
#include "views/lists/FiltersButton.h"
#include "views/students/StudentContactSection.h"
#include "views/students/StudentFormDialog.h"
#include "views/students/StudentListModel.h"
#include "views/students/StudentRowDelegate.h"
#include "views/students/StudentsListView.h"
#include "views/style/Colours.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/PillColours.h"

using TestSupport::await;
using TestSupport::waitUntil;

namespace {

// Entries are found by object name, so the tests do not depend on their wording. The search is
// recursive and also reaches actions owned by a submenu; a null result is how tests check that an
// entry is not offered.
QAction* findAction(QMenu& menu, const QString& name)
{
    return menu.findChild<QAction*>(name);
}

} // namespace

// Gives each test its own visible view over the store, settings and options of the base fixture.
// Nothing is loaded here: a test adds its rows first and calls load() itself.
class StudentsListViewTest : public StudentsFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the store and the options dereferenced below must
        // already exist when the view is built.
        StudentsFixture::SetUp();
        StudentsListView::Access access;
        // The callbacks capture the fixture and read its members at each call, so a change to
        // m_canEdit or m_teacher counts for a view already built. The student id is ignored: the
        // right holds for everyone or for no one.
        access.canEditStudents = [this](const std::optional<QString>&) { return m_canEdit; };
        access.synchronised = [this]() { return m_synchronised; };
        access.currentTeacherId = [this]() { return m_teacher; };
        m_view = std::make_unique<StudentsListView>(*m_store, m_settings, *m_options, access);
        // A fixed size keeps the number of rows on screen and the scroll range the same from run
        // to run; the scrolling and cut-text tests rely on it.
        m_view->resize(520, 640);
        // Child widgets report isVisible() as false while their window is hidden, so the view has
        // to be shown for the visibility checks to mean anything.
        m_view->show();
    }

    void TearDown() override
    {
        // The view was built on the store and the options of the base fixture, so it is destroyed
        // before the base tears its own things down.
        m_view.reset();
        StudentsFixture::TearDown();
    }

    // Adds a student and enrols him in the current year m_year, then returns his id. A null group
    // enrols him without one, which puts him in the section for students with no group. The view
    // knows nothing of him until load() is called.
    QString enrolled(const QString& last, const QString& first, const QVariant& group, bool archived = false)
    {
        const QString id = addStudent(last, first, QVariant(), archived);
        enrol(id, m_year, group);
        return id;
    }

    // Read at each call of canEditStudents, so a test can withdraw the right while a form or a
    // menu is already in use.
    bool m_canEdit = true;
    bool m_synchronised = false;
    std::unique_ptr<StudentsListView> m_view;
};

// Follows the row count through each state of the same three students: headers alone, one section
// open, a search, then a flat list. The model tester runs alongside and aborts on an inconsistent
// model signal or index.
TEST_F(StudentsListViewTest, SectionsStartCollapsedOpenOnClickAndASearchOpensThemAll)
{
    enrolled(QStringLiteral("Dubois"), QStringLiteral("Léa"), QStringLiteral("BAC1A"));
    enrolled(QStringLiteral("Adam"), QStringLiteral("Tom"), QStringLiteral("BAC1A"));
    enrolled(QStringLiteral("Zed"), QStringLiteral("Old"), QVariant(), true);
    load();
    StudentListModel& model = m_view->model();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    // Léa and Tom share BAC1A and the archived student has no group: three students, two sections,
    // and no student row while both are closed.
    ASSERT_EQ(model.rowCount(), 2) << "two collapsed headers";
    EXPECT_EQ(model.index(0).data(StudentListModel::SectionTitleRole).toString(), QStringLiteral("BAC 1A"));
    EXPECT_EQ(model.index(0).data(StudentListModel::CountLabelRole).toString(), QStringLiteral("2 étudiants"));
    EXPECT_EQ(model.index(1).data(StudentListModel::CountLabelRole).toString(), QStringLiteral("1 étudiant"));
    EXPECT_EQ(model.index(1).data(StudentListModel::TestIdRole).toString(), QStringLiteral("students.list.group.none"));

    model.toggleSection(0);
    // One section open gives its header, Tom, Léa and the other header: 1 + 2 + 1 = 4. Tom Adam
    // precedes Léa Dubois because order goes by last name, although the first name is displayed
    // first.
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.index(1).data(Qt::DisplayRole).toString(), QStringLiteral("Tom Adam"));

    m_view->setSearchText(QStringLiteral("zed"));
    // Only the archived student matches "zed": his header and his row make two, although his
    // section was never toggled.
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_TRUE(model.index(1).data(StudentListModel::ArchivedRole).toBool());
    m_view->setSearchText(QString());

    // A settings change reaches the rows without another load(). The search was emptied just
    // before, so the three students are back, now with no header between them.
    m_settings.setString(QStringLiteral("filter.students.sort"), QStringLiteral("nameAscending"));
    EXPECT_EQ(model.rowCount(), 3) << "no headers when sorted by name";
    // Setting this key to true takes one of the three rows away, again with no reload.
    m_settings.setBool(QStringLiteral("filter.students.archived"), true);
    EXPECT_EQ(model.rowCount(), 2);
}

// Covers both directions of the link between sections and selection: selecting opens a section,
// closing a section deselects.
TEST_F(StudentsListViewTest, CollapsingASectionDeselectsItsStudentsAndSelectingFromElsewhereOpensIt)
{
    const QString lea = enrolled(QStringLiteral("Dubois"), QStringLiteral("Léa"), QStringLiteral("BAC2"));
    load();
    m_view->setSelection({ lea });
    // Row 0 is the section header, so a row number for Léa shows that she now has a row of her own
    // to select.
    EXPECT_GE(m_view->model().rowOf(lea), 0) << "its section opened";
    EXPECT_EQ(m_view->list()->selectionModel()->selectedIndexes().size(), 1);
    // Row 0 is the header of the only section. Closing it takes Léa's row away, and the view's own
    // selection must empty with it, not just the highlight in the list.
    m_view->model().toggleSection(0);
    EXPECT_TRUE(m_view->selection().isEmpty());
}

// Opening the section of a chosen student only rebuilds the rows, once, over the
// students the list already kept; the list's students stay the store's.
TEST_F(StudentsListViewTest, SelectingAStudentOpensItsSectionInOneReset)
{
    const QString lea = enrolled(QStringLiteral("Dubois"), QStringLiteral("Léa"), QStringLiteral("BAC2"));
    enrolled(QStringLiteral("Adam"), QStringLiteral("Tom"), QStringLiteral("BAC2"));
    enrolled(QStringLiteral("Zed"), QStringLiteral("Ann"), QStringLiteral("BAC1A"));
    load();
    StudentListModel& model = m_view->model();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The spy is set after load(), so the resets of the load itself are not counted and the single
    // one expected comes from setSelection.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    m_view->setSelection({ lea });
    EXPECT_EQ(resets.count(), 1);
    // The rows are header BAC 1A, header BAC 2, Adam, Dubois, which puts Léa at row 3.
    ASSERT_EQ(model.rowCount(), 4) << "BAC 1A closed, BAC 2 open with its two students";
    EXPECT_EQ(model.index(3).data(StudentListModel::IdRole).toString(), lea) << "after Adam";
    // visibleCount counts students rather than rows, those of closed sections included: Ann is one
    // of the three although BAC 1A shows only its header.
    EXPECT_EQ(model.visibleCount(), 3);
    ASSERT_TRUE(model.visibleStudent(lea).has_value());
    EXPECT_EQ(model.visibleStudent(lea)->lastName, QStringLiteral("Dubois"));
    // An id the list does not hold gives an empty optional, so callers must test the result before
    // they dereference it.
    EXPECT_FALSE(model.visibleStudent(QStringLiteral("absent")).has_value());
}

// A chosen student deleted elsewhere (a round, another screen) leaves the selection at
// the reload that no longer holds him, also when another student takes his row and the
// rows on screen look the same as before.
TEST_F(StudentsListViewTest, AChosenStudentDeletedElsewhereLeavesTheSelectionAtTheReload)
{
    // Deleted alone, the list goes from two students to one. With another arriving it stays at
    // two, so a comparison of row counts would notice nothing; the second pass covers that case.
    for (const bool another : { false, true }) {
        SCOPED_TRACE(another ? "another student arrives" : "deleted alone");
        // The first pass leaves Adam stored. Without this the second pass would start with two of
        // him and its counts would be off.
        exec(QStringLiteral("DELETE FROM students"));
        const QString lea = enrolled(QStringLiteral("Dubois"), QStringLiteral("Léa"), QStringLiteral("BAC1A"));
        enrolled(QStringLiteral("Adam"), QStringLiteral("Tom"), QStringLiteral("BAC1A"));
        load();
        m_view->setSelection({ lea });
        ASSERT_EQ(m_view->list()->selectionModel()->selectedIndexes().size(), 1);
        // Created after setSelection, so the one signal expected is the one sent when the reload
        // drops Léa.
        QSignalSpy changed(m_view.get(), &StudentsListView::selectionChanged);

        // Plain SQL bypasses the store and the view; both learn of the deletion only at the load()
        // below.
        exec(QStringLiteral("DELETE FROM students WHERE id = ?"), { lea });
        if (another) {
            enrolled(QStringLiteral("Roy"), QStringLiteral("Zoé"), QStringLiteral("BAC1A"));
        }
        load();
        // Adam remains in both passes, and Roy joins him in the second: two students, otherwise
        // one.
        EXPECT_EQ(m_view->model().visibleCount(), another ? 2 : 1);
        EXPECT_TRUE(m_view->selection().isEmpty());
        EXPECT_TRUE(m_view->list()->selectionModel()->selectedIndexes().isEmpty());
        ASSERT_EQ(changed.count(), 1);
        // The first argument of the first signal is the new selection, and it must be the emptied
        // one.
        EXPECT_TRUE(changed.front().front().value<QSet<QString>>().isEmpty());
    }
}

// Walks the whole creation path with typed keys: focus order, code proposal, overlay while saving,
// stored student, closed form, new selection.
TEST_F(StudentsListViewTest, TheFormCreatesAStudentFromTheKeyboardWithAProposedCode)
{
    load();
    m_view->openCreateForm();
    StudentFormDialog* form = m_view->form();
    ASSERT_NE(form, nullptr);
    auto* save = form->findChild<QPushButton*>(QStringLiteral("students.form.save"));
    // Saving is not possible while the names are empty; the button is checked again once both are
    // typed and the code has arrived.
    EXPECT_FALSE(save->isEnabled());
    // The keyboard starts in the name, and Tab goes on to the first name.
    ASSERT_TRUE(form->focusWidget());
    EXPECT_EQ(form->focusWidget()->objectName(), QStringLiteral("students.form.last-name"));
    QTest::keyClicks(form->focusWidget(), QStringLiteral("Dupont"));
    QTest::keyClick(form->focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(form->focusWidget()->objectName(), QStringLiteral("students.form.first-name"));
    QTest::keyClicks(form->focusWidget(), QStringLiteral("Marie"));
    auto* code = form->findChild<QLineEdit*>(QStringLiteral("students.form.code"));
    // The proposal arrives asynchronously. It joins three letters of the last name, one of the
    // first name and a number: Dupont, Marie gives DUP + M + 01.
    ASSERT_TRUE(waitUntil([&]() { return code->text() == QStringLiteral("DUPM01"); }));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Nouvel étudiant"));
    ASSERT_TRUE(save->isEnabled());
    // The save carries on after the click returns. The overlay checks below must stay ahead of the
    // next waitUntil, which runs the event loop and would let the save finish.
    QTest::mouseClick(save, Qt::LeftButton);
    // While the store saves, the form says so over its fields.
    auto* saving = form->findChild<QFrame*>(QStringLiteral("students.form.saving"));
    ASSERT_NE(saving, nullptr);
    EXPECT_TRUE(saving->isVisible());
    EXPECT_TRUE(form->rect().contains(saving->geometry()));
    ASSERT_NE(saving->findChild<QLabel*>(), nullptr);
    EXPECT_EQ(saving->findChild<QLabel*>()->text(), QStringLiteral("Enregistrement…"));
    EXPECT_FALSE(save->isEnabled());
    ASSERT_TRUE(waitUntil([&]() { return m_store->students().size() == 1; }));
    EXPECT_EQ(m_store->students().first().internalCode, QStringLiteral("DUPM01"));
    EXPECT_EQ(m_store->students().first().firstName, QStringLiteral("Marie"));
    // A closed form may already be deleted or only hidden, and either counts as closed.
    EXPECT_TRUE(waitUntil([&]() { return m_view->form() == nullptr || !m_view->form()->isVisible(); }));
    EXPECT_EQ(m_settings.intValue(QStringLiteral("students.form.lastBranch")), 0);
    // The new student becomes the whole selection. The id is read from the store, since the test
    // cannot know it in advance.
    EXPECT_EQ(m_view->selection(), (QSet<QString> { m_store->students().first().id }));
    EXPECT_GE(m_view->model().rowOf(m_store->students().first().id), 0) << "its section is open";
}

// The right is checked at the moment of saving, not only when the form opens, and a refusal leaves
// the form up with its reason.
TEST_F(StudentsListViewTest, ARefusedRightWritesNothingAndSaysSo)
{
    load();
    m_view->openCreateForm();
    StudentFormDialog* form = m_view->form();
    QTest::keyClicks(form->findChild<QLineEdit*>(QStringLiteral("students.form.last-name")), QStringLiteral("A"));
    QTest::keyClicks(form->findChild<QLineEdit*>(QStringLiteral("students.form.first-name")), QStringLiteral("B"));
    // Withdrawn once the form is open and filled, so only the save itself can notice it.
    m_canEdit = false;
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("students.form.save")), Qt::LeftButton);
    auto* error = form->findChild<QLabel*>(QStringLiteral("students.form.error"));
    ASSERT_TRUE(waitUntil([&]() { return error->isVisible(); }));
    EXPECT_EQ(error->text(), QStringLiteral("Modification réservée à l'administration — rien n'a été enregistré."));
    // Counted in the database and not in the store, which shows that no row was written at all.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students")), 0);
}

// A failed save reaches the user: the form cannot be closed while it runs, and a
// form gone with its window hands the failure to the list's alert.
TEST_F(StudentsListViewTest, AFailedSaveIsNeverDropped)
{
    // The trigger makes SQLite refuse each insert into students with a known text, which can then
    // be looked for in the message shown to the user.
    exec(QStringLiteral(
        "CREATE TRIGGER no_students BEFORE INSERT ON students BEGIN SELECT RAISE(ABORT, 'disque plein'); END"));
    load();
    for (const bool formGoesAway : { false, true }) {
        m_view->openCreateForm();
        // The form may be deleted by the test or after it closes. QPointer turns null in that
        // case, where a plain pointer would dangle.
        QPointer<StudentFormDialog> form = m_view->form();
        ASSERT_NE(form, nullptr);
        QTest::keyClicks(form->findChild<QLineEdit*>(QStringLiteral("students.form.last-name")), QStringLiteral("A"));
        QTest::keyClicks(form->findChild<QLineEdit*>(QStringLiteral("students.form.first-name")), QStringLiteral("B"));
        auto* save = form->findChild<QPushButton*>(QStringLiteral("students.form.save"));
        ASSERT_TRUE(waitUntil([&]() { return save->isEnabled(); }));
        QTest::mouseClick(save, Qt::LeftButton);
        // Nothing has run the event loop since the click, so the save is still under way and the
        // steps below, deletion or Escape, act on a form that is saving.
        ASSERT_TRUE(form->isSaving());
        if (formGoesAway) {
            // The form goes while its save runs, so it can no longer show the error itself; the
            // failure has to come out in the alert that belongs to the view.
            delete form.data();
            auto* alert = m_view->findChild<FailureAlert*>();
            ASSERT_NE(alert, nullptr);
            ASSERT_TRUE(waitUntil([&]() { return alert->message().has_value(); }));
            EXPECT_TRUE(alert->message()->contains(QStringLiteral("disque plein"))) << alert->message()->toStdString();
            alert->setMessage(std::nullopt);
            continue;
        }
        // Escape and close() are tried one after the other, since a dialog can be dismissed by
        // either way.
        QTest::keyClick(form, Qt::Key_Escape);
        form->close();
        EXPECT_TRUE(form->isVisible()) << "the save still runs";
        auto* error = form->findChild<QLabel*>(QStringLiteral("students.form.error"));
        // After the failure the form stays up, no longer saving, with the error in view; only then
        // does Escape close it.
        ASSERT_TRUE(waitUntil([&]() { return error->isVisible(); }));
        EXPECT_TRUE(error->text().contains(QStringLiteral("disque plein"))) << error->text().toStdString();
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(form->isSaving());
        QTest::keyClick(form, Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&]() { return !form || !form->isVisible(); })) << "closes once the save is over";
    }
    // The trigger stopped the insert in both passes, so the table must still be empty.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students")), 0);
}

// The contact section opens from anywhere on its row, its chevron turning as its
// fields unfold; folding hides them once the move is over.
TEST_F(StudentsListViewTest, TheContactSectionUnfoldsFromItsWholeRow)
{
    load();
    m_view->openCreateForm();
    StudentFormDialog* form = m_view->form();
    auto* row = form->findChild<QAbstractButton*>(QStringLiteral("students.form.contact"));
    ASSERT_NE(row, nullptr);
    // The section is reached as the direct parent of its clickable row. Wrapping the row in
    // another widget would make this cast give null.
    auto* section = qobject_cast<StudentContactSection*>(row->parentWidget());
    ASSERT_NE(section, nullptr);
    auto* email = form->findChild<QLineEdit*>(QStringLiteral("students.form.email"));
    EXPECT_FALSE(email->isVisible());
    EXPECT_EQ(row->accessibleDescription(), QStringLiteral("fermé"));
    // The click lands 4 pixels from the right edge at mid-height, far from the label, to show that
    // the whole width of the row reacts.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 4, row->height() / 2));
    EXPECT_TRUE(section->isOpen());
    EXPECT_EQ(row->accessibleDescription(), QStringLiteral("ouvert"));
    // The chevron turns from 0 to 90 degrees. The exact comparison holds only once the move is
    // over, so this also waits for the animation to end.
    ASSERT_TRUE(waitUntil([&]() { return section->chevronAngle() == 90.0; }));
    EXPECT_TRUE(email->isVisible());
    row->click();
    EXPECT_FALSE(section->isOpen());
    // isOpen() changes at the click, but the fields stay until the chevron is back at 0, so both
    // conditions are awaited together.
    EXPECT_TRUE(waitUntil([&]() { return section->chevronAngle() == 0.0 && !email->isVisible(); }));

    // The notes grow with their text from three lines to six.
    row->click();
    auto* notes = form->findChild<QPlainTextEdit*>(QStringLiteral("students.form.notes"));
    // Measured while the notes are empty, which gives the smallest height the field takes.
    const int three = notes->height();
    notes->setPlainText(QStringLiteral("1\n2\n3\n4\n5"));
    EXPECT_GT(notes->height(), three);
    notes->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9"));
    const int six = notes->height();
    notes->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11"));
    // Nine lines and eleven give the same height: beyond six the field stops growing.
    EXPECT_EQ(notes->height(), six);
    // Taking one height from the other cancels the margins and the frame, so what is left is
    // exactly the three extra lines, 6 - 3.
    EXPECT_EQ(six - three, 3 * notes->fontMetrics().lineSpacing());
}

// A stored code blocks saving, unlike a mere name match, and the way out is to say that this is
// another person, which puts a proposed code back.
TEST_F(StudentsListViewTest, AStoredCodeDisablesSavingAndAnotherPersonTakesTheCodeBack)
{
    addCodedStudent(QStringLiteral("ABC01"), QStringLiteral("Martin"), QStringLiteral("Paul"), QStringLiteral("male"));
    load();
    m_view->openCreateForm();
    StudentFormDialog* form = m_view->form();
    QTest::keyClicks(form->findChild<QLineEdit*>(QStringLiteral("students.form.last-name")), QStringLiteral("Autre"));
    QTest::keyClicks(form->findChild<QLineEdit*>(QStringLiteral("students.form.first-name")), QStringLiteral("Nom"));
    auto* code = form->findChild<QLineEdit*>(QStringLiteral("students.form.code"));
    // Waits until the field holds the proposal for Autre Nom, so that the typing below replaces a
    // proposed code and not an empty field.
    ASSERT_TRUE(waitUntil([&]() { return !code->text().isEmpty(); }));
    code->selectAll();
    // Typed in lower case on purpose: "abc01" must still be recognised as the stored ABC01.
    QTest::keyClicks(code, QStringLiteral("abc01"));
    ASSERT_TRUE(waitUntil([&]() { return form->existing().has_value(); }));
    EXPECT_EQ(form->existing()->reason, ExistingStudentMatch::Reason::Code);
    EXPECT_FALSE(form->findChild<QPushButton*>(QStringLiteral("students.form.save"))->isEnabled());
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("students.form.existing.other")), Qt::LeftButton);
    // Choosing another person discards the typed code for the proposal AUT + N + 01. The field
    // then counts as proposed again, not as typed, and the match goes with the code.
    ASSERT_TRUE(waitUntil([&]() { return code->text() == QStringLiteral("AUTN01"); }));
    EXPECT_FALSE(form->codeManuallyEdited());
    ASSERT_TRUE(waitUntil([&]() { return !form->existing().has_value(); }));
}

// A proposal still running when the user types a code never overwrites it.
namespace {
// Takes its texts by value because the coroutine suspends, and a reference to a caller's temporary
// could be dead when it resumes. Dupont with no first name gives DUP01, since left(1) of an empty
// string is empty.
QCoro::Task<QString> slowProposal(QString last, QString first)
{
    // Keeps the proposal pending long enough for the test to type a code of its own in the
    // meantime.
    co_await QCoro::sleepFor(std::chrono::milliseconds(150));
    co_return last.left(3).toUpper() + first.left(1).toUpper() + QStringLiteral("01");
}

// Finds no one whatever is typed, so a match never interferes with the code field in this test.
QCoro::Task<std::optional<ExistingStudentMatch>> noMatch(QString, QString, QString, std::optional<QString>)
{
    co_return std::nullopt;
}
} // namespace

// Runs the form without a store: stub services fix how long a proposal takes, which a database
// would not allow.
TEST(StudentFormRace, ARunningProposalLeavesATypedCodeAlone)
{
    StudentFormServices services;
    services.proposeCode = slowProposal;
    services.findExisting = noMatch;
    // Empty answers are enough for the other services, because the test looks at nothing but the
    // code field.
    services.groupCounts = [](std::optional<Branch>) { return LevelCounts {}; };
    services.offeredOptions = [](std::optional<Branch>) { return QList<Branch> {}; };
    services.optionLabel = [](int) { return QString(); };
    StudentFormDialog form(std::nullopt, StudentDraft(), services, false, nullptr);
    form.show();
    // The last name alone asks for a proposal. The code is typed straight after it, before the 150
    // ms are over.
    QTest::keyClicks(form.findChild<QLineEdit*>(QStringLiteral("students.form.last-name")), QStringLiteral("Dupont"));
    auto* code = form.findChild<QLineEdit*>(QStringLiteral("students.form.code"));
    QTest::keyClicks(code, QStringLiteral("MINE"));
    // A fixed wait, since there is no event to wait for when nothing should happen. It must stay
    // well above the 150 ms of the slow proposal, or the check would pass before the proposal
    // ends.
    QTest::qWait(400);
    EXPECT_EQ(code->text(), QStringLiteral("MINE"));
    EXPECT_TRUE(form.codeManuallyEdited());

    // QLineEdit does not report clear() as an edit by the user. Typing a space and deleting it
    // makes a real edit that ends with an empty field, and that is what brings the proposals back.
    code->clear();
    QTest::keyClick(code, Qt::Key_Space);
    QTest::keyClick(code, Qt::Key_Backspace); // emptied by hand: proposals come back
    EXPECT_TRUE(waitUntil([&]() { return code->text() == QStringLiteral("DUP01"); }));
}

// Compares the menus for one archived student, for three mixed students and for a user without
// rights, then applies an outcome that fits only one of the three.
TEST_F(StudentsListViewTest, TheBulkMenuFollowsTheSelectionAndReportsSkippedStudents)
{
    // The three differ in what bulk actions may do: a is enrolled and active, b is enrolled but
    // archived, c is enrolled last year only.
    const QString a = enrolled(QStringLiteral("A"), QStringLiteral("Enrolled"), QStringLiteral("BAC1"));
    const QString b = enrolled(QStringLiteral("B"), QStringLiteral("Archived"), QStringLiteral("BAC1"), true);
    const QString c = addStudent(QStringLiteral("C"), QStringLiteral("Elsewhere"), QVariant());
    enrol(c, m_lastYear, QVariant());
    // The gender decides the agreement in the text expected below, "Étudiante archivée".
    exec(QStringLiteral("UPDATE students SET gender = 'female' WHERE id = ?"), { b });
    load();

    auto single = m_view->bulkMenu({ b });
    ASSERT_NE(findAction(*single, QStringLiteral("students.bulk.edit")), nullptr);
    // For a single archived student the edit entry is present but disabled, and unarchive is
    // offered in place of archive.
    EXPECT_FALSE(findAction(*single, QStringLiteral("students.bulk.edit"))->isEnabled());
    EXPECT_NE(findAction(*single, QStringLiteral("students.bulk.unarchive")), nullptr);
    EXPECT_EQ(findAction(*single, QStringLiteral("students.bulk.archive")), nullptr);
    auto* groups = single->findChild<QMenu*>(QStringLiteral("students.bulk.group"));
    ASSERT_NE(groups, nullptr);
    // The group submenu holds no group to choose, only one entry that says why.
    ASSERT_EQ(groups->actions().size(), 1);
    EXPECT_EQ(groups->actions().first()->text(), QStringLiteral("Étudiante archivée \u2014 à réactiver d'abord"));

    auto three = m_view->bulkMenu({ a, b, c });
    // With several students the edit entry is absent, not merely disabled.
    EXPECT_EQ(findAction(*three, QStringLiteral("students.bulk.edit")), nullptr);
    // Only a can receive the outcome. b is archived and c is not enrolled this year, which makes
    // the two skipped students of the message; b keeps its pending outcome.
    findAction(*three, QStringLiteral("students.bulk.outcome.passed"))->trigger();
    ASSERT_TRUE(waitUntil([&]() { return m_view->bulk().message().has_value(); }));
    EXPECT_EQ(
        *m_view->bulk().message(), QStringLiteral("2 étudiants ignorés : non inscrits en 2025-2026, ou archivés."));
    EXPECT_EQ(m_store->outcome(a), EnrollmentOutcome::Passed);
    EXPECT_EQ(m_store->outcome(b), EnrollmentOutcome::Pending);
    m_view->bulk().setMessage(std::nullopt);

    // Without the right to edit the menu has no entry at all, even for a student it served before.
    m_canEdit = false;
    EXPECT_TRUE(m_view->bulkMenu({ a })->isEmpty());
}

// In synchronised mode the link entry, offered only when every chosen student is kept on
// this computer, asks the link sheet for them by record key.
TEST_F(StudentsListViewTest, TheLinkEntryAsksTheLinkSheetForTheChosenStudents)
{
    m_synchronised = true;
    const QString local = enrolled(QStringLiteral("A"), QStringLiteral("Local"), QStringLiteral("BAC1"));
    const QString shared = enrolled(QStringLiteral("B"), QStringLiteral("Shared"), QStringLiteral("BAC1"));
    markLocal(QStringLiteral("students"), local);
    load();
    QList<BulkActionState::LinkRequest> asked;
    // Stands in for the link sheet: it records what it is asked for and returns no dialog, so
    // nothing opens during the test.
    m_view->setLinkSheet([&asked](const BulkActionState::LinkRequest& request, QWidget*) -> QDialog* {
        asked.append(request);
        return nullptr;
    });
    // One shared student among the chosen is enough to withdraw the entry.
    EXPECT_EQ(findAction(*m_view->bulkMenu({ local, shared }), QStringLiteral("sync.link.bulk.students")), nullptr);
    auto menu = m_view->bulkMenu({ local });
    QAction* link = findAction(*menu, QStringLiteral("sync.link.bulk.students"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text(), QStringLiteral("Rattacher au serveur…"));
    link->trigger();
    ASSERT_EQ(asked.size(), 1);
    // A record key is the table name, a colon and the id, not the bare id the rest of the view
    // uses.
    EXPECT_EQ(asked.first().recordIds, QSet<QString> { QStringLiteral("students:") + local });
    EXPECT_FALSE(asked.first().courseId);
}

// Triggering the entry only raises a question; the student goes once the confirm button is
// pressed.
TEST_F(StudentsListViewTest, DeletingAsksWithTheImpactAndDeletesOnConfirmation)
{
    const QString a = enrolled(QStringLiteral("Dubois"), QStringLiteral("Léa"), QStringLiteral("BAC1"));
    load();
    auto menu = m_view->bulkMenu({ a });
    findAction(*menu, QStringLiteral("students.bulk.delete"))->trigger();
    // The confirmation comes asynchronously, and its title names the student when only one is
    // chosen.
    ASSERT_TRUE(waitUntil([&]() { return m_view->bulk().confirmation().has_value(); }));
    EXPECT_EQ(m_view->bulk().confirmation()->title, QStringLiteral("Supprimer « Léa Dubois » ?"));
    EXPECT_EQ(m_view->bulk().confirmation()->message, QStringLiteral("Cette action est irréversible."));
    QPushButton* confirm = nullptr;
    ASSERT_TRUE(waitUntil([&]() {
        // Searched from the window and not from the view, as the confirmation need not be a child
        // of the list. It may also appear after the state is set, hence a second wait.
        confirm = m_view->window()->findChild<QPushButton*>(QStringLiteral("nav.bulk-confirm.confirm"));
        return confirm != nullptr;
    }));
    confirm->click();
    // The store empties first in the test's eyes; the count below then confirms that the database
    // row is gone too.
    ASSERT_TRUE(waitUntil([&]() { return m_store->students().isEmpty(); }));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students")), 0);
}

// The copy must be a student in its own right: own id, own code, selected alone, with the form
// open on it.
TEST_F(StudentsListViewTest, DuplicatingGivesANewCodeSelectsTheCopyAndOpensItsForm)
{
    const QString a = enrolled(QStringLiteral("Dupont"), QStringLiteral("Marie"), QStringLiteral("BAC1"));
    // The source needs a known code for the next one to be predictable: DUPM01 is taken, so the
    // copy gets DUPM02.
    exec(QStringLiteral("UPDATE students SET internal_code = 'DUPM01' WHERE id = ?"), { a });
    load();
    m_view->duplicate(*rosterStudent(a));
    ASSERT_TRUE(waitUntil([&]() { return m_store->students().size() == 2; }));
    ASSERT_TRUE(waitUntil([&]() { return m_view->form() != nullptr; }));
    EXPECT_EQ(m_view->selection().size(), 1);
    EXPECT_FALSE(m_view->selection().contains(a));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students WHERE internal_code = 'DUPM02'")), 1);
    // The copy is already stored when its form opens, so the form edits it; a creating form would
    // add a third student.
    EXPECT_FALSE(m_view->form()->isCreating());
}

// The list empty, on a small school and on one of 5 000 students, at its usual width and
// at the narrowest the window gives it, and the student form: no text is cut or covered
// (the floating add button over the counts), nothing leaves the screen.
TEST_F(StudentsListViewTest, NoTextIsCutEmptySmallOrLargeAtBothWidths)
{
    // Checks one state of the list at both sizes and then restores the usual one, so each state
    // starts from the same width. The events are processed after each resize so that the layout is
    // settled before it is measured; an empty finding means that everything fits.
    const auto fits = [this](const char* what) {
        for (const QSize size : { QSize(520, 640), QSize(260, 480) }) {
            m_view->resize(size);
            QApplication::processEvents();
            EXPECT_EQ(TestSupport::fitFindings(*m_view), "") << what << " at " << size.width();
        }
        m_view->resize(520, 640);
    };
    load();
    fits("empty");

    const QString lea = enrolled(QStringLiteral("Dubois"), QStringLiteral("Léa"), QStringLiteral("BAC1A"));
    enrolled(QStringLiteral("Adam"), QStringLiteral("Tom"), QStringLiteral("BAC1A"));
    enrolled(QStringLiteral("Martin"), QStringLiteral("Zoé"), QStringLiteral("BAC2"), true);
    const QString noGroup = enrolled(QStringLiteral("Petit"), QStringLiteral("Noé"), QVariant());
    // Together with the archived student and the outcome set below, this varies what the rows have
    // to show, so more than the plain row is measured.
    exec(QStringLiteral("UPDATE students SET branch = 1 WHERE id = ?"), { noGroup });
    exec(QStringLiteral("UPDATE student_enrollments SET outcome = 'passed' WHERE student_id = ?"), { lea });
    // The open sections are stored by displayed title, one per line: "BAC 1A" and not the raw
    // "BAC1A". "Sans promotion" is the title for students without a group.
    m_settings.setString(StudentListModel::expandedGroupsKey(), QStringLiteral("BAC 1A\nBAC 2\nSans promotion"));
    load();
    fits("small");

    m_view->openEditForm(*rosterStudent(lea));
    ASSERT_NE(m_view->form(), nullptr);
    QApplication::processEvents();
    EXPECT_EQ(TestSupport::fitFindings(*m_view->form()), "");
    m_view->form()->close();

    // One recursive statement inserts the 5 000 students, far quicker than one call per student.
    // Their codes L1 to L5000 let the next statement pick them out.
    exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
        "INSERT INTO students (id, internal_code, last_name, first_name, created_at, is_archived) "
        "SELECT lower(hex(randomblob(16))), 'L' || i, 'Nom' || i, 'Prénom' || i, '2025-09-01T08:00:00Z', 0 FROM n"));
    // Each student draws one of four groups at random, so a group holds about 5 000 / 4 = 1 250.
    exec(QStringLiteral(
             "INSERT INTO student_enrollments (id, student_id, year_id, class_group, outcome) SELECT "
             "lower(hex(randomblob(16))), id, ?, CASE abs(random()) % 4 WHEN 0 THEN 'BAC1A' WHEN 1 THEN 'BAC1B' "
             "WHEN 2 THEN 'BAC2' ELSE 'BAC3' END, 'pending' FROM students WHERE internal_code LIKE 'L%'"),
        { m_year });
    load();
    m_settings.setString(StudentListModel::expandedGroupsKey(), QStringLiteral("BAC 2"));
    // Only BAC 2 is open, with about 1 250 students, so the bound of 1 000 leaves ample room for
    // the random draw.
    EXPECT_GT(m_view->model().rowCount(), 1000);
    fits("large");
}

// A name match shows the stored student's last outcome as a pill; "C'est une autre
// personne" slides the banner away.
TEST_F(StudentsListViewTest, TheMatchBannerShowsTheLastOutcomeAndSlidesAway)
{
    // Known from last year only and not enrolled in the current one: the banner must look back to
    // find an outcome.
    const QString old = addStudent(QStringLiteral("Dupont"), QStringLiteral("Jean"), QVariant());
    enrol(old, m_lastYear, QStringLiteral("BAC1A"), QStringLiteral("passed"));
    load();
    m_view->openCreateForm();
    StudentFormDialog* form = m_view->form();
    QTest::keyClicks(form->findChild<QLineEdit*>(QStringLiteral("students.form.last-name")), QStringLiteral("Dupont"));
    QTest::keyClicks(form->findChild<QLineEdit*>(QStringLiteral("students.form.first-name")), QStringLiteral("Jean"));
    ASSERT_TRUE(waitUntil([&]() { return form->existing().has_value(); }));
    auto* banner = form->findChild<QWidget*>(QStringLiteral("students.form.existing"));
    ASSERT_NE(banner, nullptr);
    auto* outcome = banner->findChild<QLabel*>(QStringLiteral("students.form.existing.outcome"));
    ASSERT_NE(outcome, nullptr);
    EXPECT_EQ(outcome->text(), QStringLiteral("Réussi"));
    // Goes through the labels of the banner to make sure that the outcome is not also appended to
    // a line of text.
    for (const QLabel* label : banner->findChildren<QLabel*>()) {
        EXPECT_FALSE(label->text().endsWith(QStringLiteral(" · Réussi"))) << "the outcome is the pill alone";
    }
    // The height limit is lifted when the slide ends. Waiting for that means the click below meets
    // a banner fully in place.
    ASSERT_TRUE(waitUntil([&]() { return banner->maximumHeight() == QWIDGETSIZE_MAX; })) << "slid in";

    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("students.form.existing.other")), Qt::LeftButton);
    // Still visible straight after the click, because it is hidden only at the end of the move.
    EXPECT_TRUE(banner->isVisible()) << "it slides out";
    EXPECT_TRUE(waitUntil([&]() { return !banner->isVisible(); }));
}

// "Préfère ne pas préciser" is offered only while the student has it.
TEST_F(StudentsListViewTest, TheKeptGenderRadioGoesOnceAnotherIsChosen)
{
    // This stored value is the reason the form offers the extra radio at all.
    const QString id = addCodedStudent(
        QStringLiteral("ABC01"), QStringLiteral("Martin"), QStringLiteral("Alex"), QStringLiteral("prefer_not_to_say"));
    enrol(id, m_year, QStringLiteral("BAC2"));
    load();
    m_view->openEditForm(*rosterStudent(id));
    StudentFormDialog* form = m_view->form();
    ASSERT_NE(form, nullptr);
    const QString kept = QStringLiteral("students.form.gender.prefer_not_to_say");
    auto* radio = form->findChild<QAbstractButton*>(kept);
    ASSERT_NE(radio, nullptr);
    EXPECT_TRUE(radio->isChecked());
    form->findChild<QAbstractButton*>(QStringLiteral("students.form.gender.female"))->click();
    EXPECT_EQ(form->draft().gender, Gender::Female);
    // Looked up again by name instead of through radio, which may point to a deleted widget by
    // now. The radio must be gone, not just hidden.
    EXPECT_TRUE(waitUntil([&]() { return form->findChild<QAbstractButton*>(kept) == nullptr; }));
}

// Takes the enrol button of the banner all the way: the archived student is reactivated, enrolled
// this year and opened, and the form's own entry is never stored.
TEST_F(StudentsListViewTest, ANameMatchOffersToEnrolTheStoredStudentInsteadOfADuplicate)
{
    const QString old = addStudent(QStringLiteral("Dupont"), QStringLiteral("Jean Pierre"), QVariant(), true);
    enrol(old, m_lastYear, QStringLiteral("BAC1A"), QStringLiteral("failed"));
    load();
    QSignalSpy opened(m_view.get(), &StudentsListView::openStudentRequested);
    m_view->openCreateForm();
    StudentFormDialog* form = m_view->form();
    // The match ignores case and takes a hyphen for a space: DUPONT, jean-pierre finds Dupont,
    // Jean Pierre.
    QTest::keyClicks(form->findChild<QLineEdit*>(QStringLiteral("students.form.last-name")), QStringLiteral("DUPONT"));
    QTest::keyClicks(
        form->findChild<QLineEdit*>(QStringLiteral("students.form.first-name")), QStringLiteral("jean-pierre"));
    ASSERT_TRUE(waitUntil([&]() { return form->existing().has_value(); }));
    EXPECT_EQ(form->existing()->reason, ExistingStudentMatch::Reason::Name);
    // A name match only warns, as two people can share a name; a code match disables the button.
    EXPECT_TRUE(form->findChild<QPushButton*>(QStringLiteral("students.form.save"))->isEnabled());
    auto* enroll = form->findChild<QPushButton*>(QStringLiteral("students.form.existing.enroll"));
    ASSERT_NE(enroll, nullptr);
    EXPECT_EQ(enroll->text(), QStringLiteral("Réactiver et inscrire en 2025-2026"));
    ASSERT_NE(form->findChild<QPushButton*>(QStringLiteral("students.form.existing.open")), nullptr);
    QTest::mouseClick(enroll, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&]() { return opened.count() == 1; }));
    EXPECT_EQ(opened.first().first().toString(), old);
    EXPECT_TRUE(m_store->isEnrolled(old));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students")), 1) << "no duplicate";
    // With a single student left, the helper returns the value of the column itself: 0 means no
    // longer archived.
    EXPECT_EQ(count(QStringLiteral("SELECT is_archived FROM students")), 0);
}

// The filters popover shows the list settings, the roster and the teacher as they are
// whenever it opens and while it stays open, and every group of every level is there
// to be chosen, on wrapping lines.
TEST_F(StudentsListViewTest, TheFiltersPopoverFollowsTheStateAndReachesEveryGroup)
{
    enrolled(QStringLiteral("Dubois"), QStringLiteral("Léa"), QStringLiteral("BAC1A"));
    enrolled(QStringLiteral("Adam"), QStringLiteral("Tom"), QStringLiteral("BAC1B"));
    load();
    auto* filters = m_view->findChild<FiltersButton*>(QStringLiteral("students.list.filters"));
    ASSERT_TRUE(filters);
    filters->setPresented(true);
    QFrame* popover = filters->popover();
    ASSERT_TRUE(waitUntil([&]() { return popover->isVisible(); }));
    // Builds the object name from the raw group and gives null when no such chip exists, which the
    // waits below use to see a chip arrive.
    const auto chip = [&](const QString& raw) {
        return popover->findChild<FilterChip*>(QStringLiteral("students.list.filters.group.") + raw);
    };
    // Lists the visible selected chips by the last part of their name, sorted so that the result
    // does not depend on the order of the children. No group chosen reads as "all", which is a
    // chip of its own.
    const auto selected = [&]() {
        QStringList raws;
        for (FilterChip* c : popover->findChildren<FilterChip*>()) {
            if (c->isVisible() && c->isSelected()) {
                raws.append(c->objectName().section(QLatin1Char('.'), -1));
            }
        }
        raws.sort();
        return raws.join(QLatin1Char(' '));
    };
    EXPECT_EQ(selected(), QStringLiteral("all"));
    // No teacher is set yet, so there is no "my-only" choice to offer.
    EXPECT_FALSE(popover->findChild<QWidget*>(QStringLiteral("students.list.filters.my-only")));

    // Each click is shown at once, the popover staying open.
    struct Step
    {
        const char* what;
        std::function<void()> act;
        const char* shown;
    };
    // Each step starts from what the previous one left: the second click on BAC1B undoes the
    // first. The chips are looked up when a step runs, so a popover that rebuilds its chips does
    // no harm.
    const QList<Step> steps {
        { "a chip", [&]() { chip(QStringLiteral("BAC1B"))->click(); }, "BAC1B" },
        { "the same chip again", [&]() { chip(QStringLiteral("BAC1B"))->click(); }, "all" },
        { "another chip", [&]() { chip(QStringLiteral("BAC1A"))->click(); }, "BAC1A" },
        { "Toutes", [&]() { chip(QStringLiteral("all"))->click(); }, "all" },
        { "a chip then Réinitialiser",
            [&]() {
                chip(QStringLiteral("BAC1B"))->click();
                popover->findChild<QPushButton*>(QStringLiteral("students.list.filters.reset"))->click();
            },
            "all" },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_TRUE(waitUntil([&]() { return selected() == QLatin1String(step.shown); })) << selected().toStdString();
        EXPECT_TRUE(popover->isVisible());
    }

    // A group that appears in the roster (another program's write, read again) is
    // offered while the popover is open; a teacher set meanwhile is there at the next
    // opening.
    const QString other = addStudent(QStringLiteral("Martin"), QStringLiteral("Zoé"), QVariant());
    // Written over another connection, as another program would do, so the store cannot know of it
    // before load() reads the tables again.
    execOnOtherConnection(QStringLiteral("INSERT INTO student_enrollments (id, student_id, year_id, class_group, "
                                         "outcome) VALUES ('%1', '%2', '%3', 'BAC2C', 'pending')")
                              .arg(Uuid::generate(), other, m_year));
    load();
    EXPECT_TRUE(
        waitUntil([&]() { return chip(QStringLiteral("BAC2C")) && chip(QStringLiteral("BAC2C"))->isVisible(); }));
    // Closed and opened again, as the choice that depends on the teacher is required only at the
    // next opening.
    m_teacher = QStringLiteral("t1");
    filters->setPresented(false);
    filters->setPresented(true);
    ASSERT_TRUE(waitUntil([&]() { return popover->isVisible(); }));
    EXPECT_TRUE(popover->findChild<QWidget*>(QStringLiteral("students.list.filters.my-only")));

    // Eight groups in each level: every chip shows whole inside the popover.
    for (const char* level : { "BAC1", "BAC2", "BAC3" }) {
        // Eight groups take the letters A to H, which is why BAC3H is awaited below as the last
        // chip to come.
        setGroupCount(m_year, 1, QString::fromLatin1(level), 8);
    }
    await(m_years->loadYears());
    ASSERT_TRUE(waitUntil([&]() { return chip(QStringLiteral("BAC3H")) != nullptr; }));
    QApplication::processEvents();
    EXPECT_EQ(TestSupport::fitFindings(*popover), "");
    TestSupport::saveRender(*popover, QStringLiteral("students-filters-popover"), false);
    for (const QString& level : { QStringLiteral("BAC1"), QStringLiteral("BAC2"), QStringLiteral("BAC3") }) {
        for (const QChar letter : QStringLiteral("ABCDEFGH")) {
            FilterChip* c = chip(level + letter);
            ASSERT_TRUE(c) << (level + letter).toStdString();
            EXPECT_TRUE(c->isVisible());
            // The chip's corner is mapped to the popover's coordinates, since its own position is
            // relative to its direct parent. All 3 x 8 = 24 chips must lie wholly inside.
            EXPECT_TRUE(popover->rect().contains(QRect(c->mapTo(popover, QPoint(0, 0)), c->size())))
                << (level + letter).toStdString();
        }
    }
}

// A list scrolled far down: a new search shows its first results, and so does
// clearing it; the same search again leaves the list where it is.
TEST_F(StudentsListViewTest, ANewSearchStartsAtTheTop)
{
    // 80 students in all. "Bastin" finds 40, and "p3" finds P30 to P39 under both names, 20; the
    // padding to two digits keeps P03 out. Each result must be longer than one view for the scroll
    // checks to count.
    for (int i = 0; i < 40; ++i) {
        enrolled(
            QStringLiteral("Bastin"), QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("BAC1A"));
        enrolled(
            QStringLiteral("Collard"), QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("BAC1A"));
    }
    // Sorted by name the list has no headers and no closed sections, so all the students have a
    // row without opening anything.
    m_settings.setString(QStringLiteral("filter.students.sort"), QStringLiteral("nameAscending"));
    load();
    auto* list = find<QListView>(*m_view, "students.list");
    ASSERT_TRUE(list);
    QScrollBar* bar = list->verticalScrollBar();
    // True when row 0 lies wholly within the viewport, which backs up the value of the scroll bar
    // with what is actually on screen.
    const auto firstRowShown = [&]() {
        const QRect first = list->visualRect(m_view->model().index(0));
        return first.isValid() && first.top() >= 0 && first.bottom() <= list->viewport()->height();
    };
    for (const QString& search : { QStringLiteral("Bastin"), QStringLiteral("p3"), QString() }) {
        SCOPED_TRACE(search.toStdString());
        // Back to the bottom before each search, so that a value of 0 afterwards can only come
        // from the search.
        bar->setValue(bar->maximum());
        ASSERT_GT(bar->value(), 0);
        m_view->setSearchText(search);
        QApplication::processEvents();
        ASSERT_GT(bar->maximum(), 0) << "the results take more than one view";
        EXPECT_EQ(bar->value(), 0);
        EXPECT_TRUE(firstRowShown());
    }
    bar->setValue(bar->maximum());
    const int scrolled = bar->value();
    // The last pass of the loop left the search empty, so this sets the same text again and must
    // not move the list.
    m_view->setSearchText(QString());
    EXPECT_EQ(bar->value(), scrolled) << "the same search again keeps the place";
}

// A student created while a search is active is selected and in view: the search
// stays when it finds the new student, and is emptied (and the window told) when not.
TEST_F(StudentsListViewTest, ANewStudentIsSelectedAndShownWhateverTheSearch)
{
    // "Dup" finds Dupont, so that search stays; "Bastin" does not find Martin, so it has to be
    // emptied for him to be shown.
    const struct
    {
        const char* search;
        const char* lastName;
        bool cleared;
    } cases[] = { { "Dup", "Dupont", false }, { "Bastin", "Martin", true } };
    // Thirty students of one group fill more than a screen, so the new one is not in view by
    // chance.
    for (int i = 0; i < 30; ++i) {
        enrolled(
            QStringLiteral("Bastin"), QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("BAC1A"));
    }
    load();
    auto* list = find<QListView>(*m_view, "students.list");
    ASSERT_TRUE(list);
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        m_view->setSearchText(QString::fromLatin1(c.search));
        // A spy for each pass, so the count starts from zero and a signal of the first case cannot
        // pass for one of the second.
        QSignalSpy cleared(m_view.get(), &StudentsListView::searchCleared);
        m_view->openCreateForm();
        StudentFormDialog* form = m_view->form();
        ASSERT_NE(form, nullptr);
        // Types wherever the form puts the focus: first the last name, then the first name after
        // Tab.
        QTest::keyClicks(form->focusWidget(), QString::fromLatin1(c.lastName));
        QTest::keyClick(form->focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(form->focusWidget(), QStringLiteral("Zoe"));
        auto* save = form->findChild<QPushButton*>(QStringLiteral("students.form.save"));
        auto* code = form->findChild<QLineEdit*>(QStringLiteral("students.form.code"));
        ASSERT_TRUE(waitUntil([&]() { return !code->text().isEmpty() && save->isEnabled(); }));
        QTest::mouseClick(save, Qt::LeftButton);
        // Thirty to begin with plus the one being made: 31 in the first pass, then 32.
        ASSERT_TRUE(waitUntil([&]() { return m_store->students().size() == 31 + made; }));
        ++made;
        ASSERT_TRUE(waitUntil([&]() { return m_view->selection().size() == 1; }));
        const QString id = *m_view->selection().begin();
        EXPECT_EQ(m_view->model().searchText().isEmpty(), c.cleared);
        EXPECT_EQ(cleared.count(), c.cleared ? 1 : 0);
        const int row = m_view->model().rowOf(id);
        ASSERT_GE(row, 0);
        QApplication::processEvents();
        // Having a row is not enough: its rectangle must lie wholly inside the viewport, so the
        // list has scrolled to it.
        EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(m_view->model().index(row))));
        // The form must be gone before the next pass opens another, or its old instance could be
        // picked up.
        EXPECT_TRUE(waitUntil([&]() { return m_view->form() == nullptr || !m_view->form()->isVisible(); }));
    }
}

// A student row's name (red when at risk) and its avatar's initials read on the row's
// ground in both themes: the list's base, or the tint of a selection in the accent or
// in any class group's colour (an orange BAC 3 among them): at least 4.5:1.
TEST(StudentRowColoursTest, NameAndInitialsReadOnEveryGroundInBothThemes)
{
    const struct
    {
        const char* theme;
        QPalette palette;
    } themes[] = { { "light", QApplication::style()->standardPalette() }, { "dark", Colours::darkPalette() } };
    for (const auto& theme : themes) {
        // An empty optional is a row that is not selected. With the accent and nine group colours
        // that makes 11 grounds, each tried with and without risk in two themes: 44 cases.
        QList<std::optional<QColor>> selections = { std::nullopt, theme.palette.color(QPalette::Highlight) };
        for (const char* group : { "BAC1", "BAC1A", "BAC1B", "BAC1E", "BAC2", "BAC2C", "BAC3", "BAC3F", "BAC3H" }) {
            selections.append(Colours::defaultBadgeColor(QString::fromLatin1(group), theme.palette));
        }
        for (const std::optional<QColor>& selection : std::as_const(selections)) {
            for (const bool atRisk : { false, true }) {
                // The delegate computes its colours from the palette, the selection and the risk
                // alone, so no list and no painting are needed here.
                const StudentRowDelegate::Ink ink = StudentRowDelegate::ink(theme.palette, selection, atRisk);
                const std::string where = std::string(theme.theme) + (atRisk ? " at risk " : " ")
                    + (selection ? selection->name().toStdString() : "unselected");
                EXPECT_GE(PillColours::contrast(ink.name, ink.ground), 4.5) << where;
                // The avatar's fill is first laid over the row's ground, and the initials are
                // measured against the result, the colour really behind them.
                EXPECT_GE(PillColours::contrast(ink.initials, PillColours::over(ink.avatarFill, ink.ground)), 4.5)
                    << where;
            }
        }
    }
}

namespace {

// The texts painted on the list's viewport, and what stands where a row has help.
QStringList paintedTexts(QListView& list)
{
    QStringList out;
    for (const PaintedTexts::Text& t : PaintedTexts::of(*list.viewport())) {
        out.append(t.text);
    }
    return out;
}

// Rebuilds the option a delegate receives for this row. helpAt works from its rectangle and its
// font, so both are taken from the list as it stands; otherwise the places of the marks would not
// agree with the painted ones.
QStyleOptionViewItem rowOption(QListView& list, const QModelIndex& index)
{
    QStyleOptionViewItem option;
    option.initFrom(list.viewport());
    option.rect = list.visualRect(index);
    option.font = list.font();
    return option;
}

// Every help met across a row, each once, in the order met.
QStringList helpsAcross(QListView& list, const QModelIndex& index)
{
    const QStyleOptionViewItem option = rowOption(list, index);
    QStringList helps;
    // Scans the row every 2 pixels, line by line from the top and from left to right. A mark that
    // starts higher is therefore met before one further left, and the expected lists follow that
    // order.
    for (int y = option.rect.top(); y <= option.rect.bottom(); y += 2) {
        for (int x = option.rect.left(); x <= option.rect.right(); x += 2) {
            const QString help = StudentRowDelegate::helpAt(option, index, QPoint(x, y));
            if (!help.isEmpty() && !helps.contains(help)) {
                helps.append(help);
            }
        }
    }
    return helps;
}

} // namespace

// A group header shows its count only while folded, its title in the secondary colour,
// says what a click does and shows the pointing hand; during a search it is a title alone.
TEST_F(StudentsListViewTest, GroupHeadersSayWhatAClickDoesAndCountOnlyWhileFolded)
{
    enrolled(QStringLiteral("Dubois"), QStringLiteral("Léa"), QStringLiteral("BAC1A"));
    enrolled(QStringLiteral("Adam"), QStringLiteral("Tom"), QStringLiteral("BAC1A"));
    load();
    StudentListModel& model = m_view->model();
    QListView& list = *m_view->list();
    const QModelIndex header = model.index(0);
    ASSERT_TRUE(header.data(StudentListModel::IsHeaderRole).toBool());
    // Stays valid through the test, because this header remains the first row whether folded, open
    // or under a search.
    const QPoint inHeader = list.visualRect(header).center();
    EXPECT_EQ(StudentRowDelegate::helpAt(rowOption(list, header), header, inHeader), QStringLiteral("Afficher BAC 1A"));
    EXPECT_TRUE(paintedTexts(list).contains(QStringLiteral("2 étudiants")));
    QTest::mouseMove(list.viewport(), inHeader);
    EXPECT_EQ(list.viewport()->cursor().shape(), Qt::PointingHandCursor);

    model.toggleSection(0);
    // The index is asked for again, since opening the section rebuilds the rows and an index kept
    // from before must not be used.
    EXPECT_EQ(StudentRowDelegate::helpAt(rowOption(list, model.index(0)), model.index(0), inHeader),
        QStringLiteral("Replier BAC 1A"));
    EXPECT_FALSE(paintedTexts(list).contains(QStringLiteral("2 étudiants"))) << "no count while open";

    // "dub" keeps Léa and her header, but during a search there is nothing to fold: no help and
    // the ordinary arrow.
    m_view->setSearchText(QStringLiteral("dub"));
    EXPECT_TRUE(StudentRowDelegate::helpAt(rowOption(list, model.index(0)), model.index(0), inHeader).isEmpty());
    // One pixel away from the last position, so that the pointer really moves and the cursor is
    // worked out again.
    QTest::mouseMove(list.viewport(), inHeader + QPoint(1, 0));
    EXPECT_EQ(list.viewport()->cursor().shape(), Qt::ArrowCursor);
}

// Each mark of a student's row has its own help, and the rest of the row none.
TEST_F(StudentsListViewTest, EachMarkOfARowHasItsOwnHelp)
{
    // Léa is in BAC2 in this older year and in BAC2A now, which makes her a repeating student. The
    // years are loaded again so that the store knows the new one.
    const QString older = addYear(QStringLiteral("2023-2024"), false);
    await(m_years->loadYears());
    const QString repeats = enrolled(QStringLiteral("Dubois"), QStringLiteral("Léa"), QStringLiteral("BAC2A"));
    enrol(repeats, older, QStringLiteral("BAC2"));
    const QString onPath = enrolled(QStringLiteral("Adam"), QStringLiteral("Tom"), QStringLiteral("BAC2A"));
    // Limited to the current year's enrolment, which is the one the row shows.
    exec(QStringLiteral("UPDATE student_enrollments SET has_pae = 1 WHERE student_id = ? AND year_id = ?"),
        { onPath, m_year });
    exec(QStringLiteral("UPDATE students SET gender = 'female' WHERE id = ?"), { onPath });
    load();
    // Selecting both opens their section. Without it they would have no row, and the indexes below
    // have to be taken after the rows are rebuilt.
    m_view->setSelection({ repeats, onPath });
    StudentListModel& model = m_view->model();
    QListView& list = *m_view->list();
    const QModelIndex repeatRow = model.index(model.rowOf(repeats));
    const QModelIndex pathRow = model.index(model.rowOf(onPath));
    const QString badge = repeatRow.data(StudentListModel::GroupBadgeHelpRole).toString();
    ASSERT_FALSE(badge.isEmpty());
    // Exactly two helps, the repeat mark and then the group badge; another entry would mean that
    // some other part of the row answers too.
    EXPECT_EQ(helpsAcross(list, repeatRow),
        (QStringList { repeatRow.data(StudentListModel::RepeatHelpRole).toString(), badge }));
    const QString path = pathRow.data(StudentListModel::PathHelpRole).toString();
    ASSERT_FALSE(path.isEmpty());
    // Both students are in BAC2A, so the badge help read from Léa's row is expected word for word
    // on Tom's.
    EXPECT_EQ(helpsAcross(list, pathRow), (QStringList { path, badge }));
    // The avatar, the code and the free end of the row have none.
    const QRect row = list.visualRect(pathRow);
    EXPECT_TRUE(
        StudentRowDelegate::helpAt(rowOption(list, pathRow), pathRow, row.topLeft() + QPoint(20, 20)).isEmpty());
    EXPECT_TRUE(StudentRowDelegate::helpAt(rowOption(list, pathRow), pathRow, QPoint(row.right() - 4, row.center().y()))
                    .isEmpty());
    QTest::mouseMove(list.viewport(), row.center());
    EXPECT_EQ(list.viewport()->cursor().shape(), Qt::PointingHandCursor);
}

// A rebuild of the rows puts back every chosen student, in runs and apart, under
// several sections, and none of the others.
TEST_F(StudentsListViewTest, ARebuildPutsBackTheChosenStudentsInRunsAndApart)
{
    QStringList ids;
    for (const char* name : { "Adam", "Bodart", "Claes", "Dubois", "Evrard" }) {
        ids.append(enrolled(QString::fromUtf8(name), QStringLiteral("X"), QStringLiteral("BAC1A")));
    }
    const QString other = enrolled(QStringLiteral("Fontaine"), QStringLiteral("X"), QStringLiteral("BAC2A"));
    // Enough others that one student is looked up alone and four by a walk of the rows.
    for (int i = 0; i < 20; ++i) {
        enrolled(QStringLiteral("Zed%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("X"), QStringLiteral("BAC1A"));
    }
    load();
    // Adam and Bodart are neighbours, Dubois stands alone after the unchosen Claes, and Fontaine
    // is in another section: a run, a single row and a second section in one selection.
    const QSet<QString> chosen { ids[0], ids[1], ids[3], other };
    m_view->setSelection(chosen);
    // Rebuilds the rows without reading the database again, so the list has to restore its
    // selection from the ids the view holds.
    m_view->model().refresh();
    QSet<QString> shown;
    for (const QModelIndex& index : m_view->list()->selectionModel()->selectedIndexes()) {
        shown.insert(index.data(StudentListModel::IdRole).toString());
    }
    EXPECT_EQ(shown, chosen);
    EXPECT_EQ(m_view->model().rowsOf(chosen).size(), 4);
    // rowsOf gives the rows from top to bottom: Adam, Bodart, Dubois, Fontaine, so Dubois is at
    // position 2 whatever the order of the set.
    EXPECT_EQ(m_view->model().rowOf(ids[3]), m_view->model().rowsOf(chosen).at(2));
    EXPECT_EQ(m_view->model().rowsOf({ ids[3] }), QList<int> { m_view->model().rowOf(ids[3]) });
    // An id without a student in the list is left out of the answer and causes no failure.
    EXPECT_EQ(m_view->model().shownAmong({ ids[3], QStringLiteral("inconnu") }), QSet<QString> { ids[3] });
    EXPECT_EQ(m_view->model().shownAmong(chosen), chosen);
}
