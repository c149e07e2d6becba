/*
 * Tests the form that creates and edits a teacher, and the sheet that marks one inactive, against
 * a real store on a fresh database. A test opens the sheet over a shown host, fills fields found
 * by object name, clicks, and waits until the sheet is deleted or hidden, because saving finishes
 * later. Sheets are held in QPointer, which turns null if closing deletes them. Results are then
 * read from the store or counted in the table. Refusals are produced by switching the fixture to
 * synchronised with no known caller, which locks shared records.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "TeachersFixture.h"
#include "views/teachers/MarkInactiveSheet.h"
#include "views/teachers/TeacherFormView.h"
#include "views/teachers/TeacherSheets.h"
#include "views/widgets/DateField.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/PortraitFile.h"

namespace {

class TeacherFormViewTest : public TeachersFixture
{
protected:
    // The base set-up has to come first, since it builds the store, rights and settings that the
    // sheets are opened with. The host is shown so that a sheet over it can become visible and
    // take the focus.
    void SetUp() override
    {
        TeachersFixture::SetUp();
        m_host.resize(800, 600);
        m_host.show();
    }

    // Writes a file under the temporary folders and gives its full path, replacing a file of the
    // same name. It makes no folders, so the parent of a nested name must exist beforehand. The
    // file is closed, and its content flushed, when the local QFile goes out of scope.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_folders.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    // A real picture, which the form accepts as a portrait.
    QString portrait()
    {
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = m_folders.filePath(QStringLiteral("face.png"));
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    // setText() replaces the old content, so a second call starts over. Leaving out the email
    // empties that field too.
    void type(TeacherFormView& form, const QString& first, const QString& last, const QString& email = {})
    {
        find<QLineEdit>(form, QStringLiteral("teachers.form.first-name"))->setText(first);
        find<QLineEdit>(form, QStringLiteral("teachers.form.last-name"))->setText(last);
        find<QLineEdit>(form, QStringLiteral("teachers.form.email"))->setText(email);
    }

    QPushButton* saveButton(TeacherFormView& form)
    {
        return find<QPushButton>(form, QStringLiteral("teachers.form.save"));
    }

    MessageBoxes::ScopedAnswers m_answers;
    // Parent of the sheets, so one still open at the end of a test is deleted with it. As a member
    // of the derived class it is destroyed before the base's store and rights, which those sheets
    // were given by reference.
    QWidget m_host;
};

// Differs from QString::trimmed() in the last case: line breaks at the ends stay, where the Qt
// function would strip them. The double space inside a name is kept as well, since only the ends
// are touched.
TEST_F(TeacherFormViewTest, TrimsSpacesAndTabsOnly)
{
    const struct
    {
        QString input;
        QString expected;
    } cases[] = {
        { QStringLiteral("  Anne \t"), QStringLiteral("Anne") },
        { QStringLiteral("\t \t"), QString() },
        { QStringLiteral("Jean  Luc"), QStringLiteral("Jean  Luc") },
        { QStringLiteral("\nA\n"), QStringLiteral("\nA\n") },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TeacherFormView::trimmed(c.input), c.expected) << c.input.toStdString();
    }
}

TEST_F(TeacherFormViewTest, CreatesOneTrimmedTeacherAndCloses)
{
    QPointer<TeacherFormView> form = TeacherSheets::openForm(&m_host, std::nullopt, *m_store, *m_access, m_settings);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Nouvel enseignant"));
    ASSERT_TRUE(form->focusWidget());
    EXPECT_EQ(form->focusWidget()->objectName(), QStringLiteral("teachers.form.first-name"));
    // isVisibleTo() asks whether the button would show if the form did, so the answer does not
    // depend on the form's own state. While a teacher is being created, the offer to make it the
    // personal profile is hidden.
    EXPECT_FALSE(find<QWidget>(*form, QStringLiteral("teachers.form.set-personal"))->isVisibleTo(form));
    // A space and a tab trim to nothing, so the first name counts as missing and the last name
    // alone does not enable saving.
    type(*form, QStringLiteral(" \t"), QStringLiteral("Bel"));
    EXPECT_FALSE(saveButton(*form)->isEnabled());
    // The names are stored as Ana and Bel. An email of three spaces counts as none, so the stored
    // optional has no value instead of holding blanks.
    type(*form, QStringLiteral("  Ana "), QStringLiteral("Bel\t"), QStringLiteral("   "));
    ASSERT_TRUE(saveButton(*form)->isEnabled());
    saveButton(*form)->click();
    // isNull() is tested first, so a form that has already been deleted is not asked for its
    // visibility.
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return form.isNull() || !form->isVisible(); }));
    ASSERT_EQ(m_store->allTeachers().size(), 1);
    const Teacher t = m_store->allTeachers().first();
    EXPECT_EQ(t.firstName, QStringLiteral("Ana"));
    EXPECT_EQ(t.lastName, QStringLiteral("Bel"));
    EXPECT_FALSE(t.email);
    EXPECT_FALSE(t.photo);
}

// Saving writes the teacher's row before it stores the portrait, so the second step can fail when
// the first has succeeded. The form then has to remember the row it made, or another click would
// insert a second teacher.
TEST_F(TeacherFormViewTest, AFailedPortraitAfterCreationSwitchesToEditSoARetryInsertsNoSecondTeacher)
{
    QPointer<TeacherFormView> form = TeacherSheets::openForm(&m_host, std::nullopt, *m_store, *m_access, m_settings);
    type(*form, QStringLiteral("Ana"), QStringLiteral("Bel"));
    // The photos folder cannot be made: a file holds its name.
    const QString blocker = m_folders.filePath(QStringLiteral("data/photos"));
    // Only the parent folder is made, because writeFile() needs it. Creating photos as a folder
    // here would let the portrait be stored and leave nothing to test.
    QDir().mkpath(QFileInfo(blocker).absolutePath());
    writeFile(QStringLiteral("data/photos"), "in the way");
    // The picture itself is good, so choosing it raises no message. The failure appears later,
    // when saving tries to store it.
    form->choosePhotoFile(portrait());
    saveButton(*form)->click();
    // Waits for the end of the save and not for the form to close, since this form is expected to
    // stay open.
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !form->isSaving(); }));
    ASSERT_TRUE(form->isVisible());
    EXPECT_TRUE(form->isEditing());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Modifier l'enseignant"));
    EXPECT_EQ(saveButton(*form)->text(), QStringLiteral("Enregistrer"));
    const auto message = form->findChild<FailureAlert*>()->message();
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->startsWith(QStringLiteral("Photo non enregistrée : "))) << message->toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM teachers")), 1);

    // Clears the alert and frees the folder's name, so the same form can be saved again with its
    // fields and chosen picture as they stand.
    form->findChild<FailureAlert*>()->setMessage(std::nullopt);
    ASSERT_TRUE(QFile::remove(blocker));
    saveButton(*form)->click();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return form.isNull() || !form->isVisible(); }));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM teachers")), 1);
    // The row made by the first save is the one that now has a photo, as there is still just one.
    // The stored path is relative and starts at photos/.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM teachers WHERE photo LIKE 'photos/teacher_%.png'")), 1);
}

// A file that cannot be a portrait is refused when it is chosen, with a French reason;
// the form keeps no photo from it.
TEST_F(TeacherFormViewTest, APictureThatCannotServeIsRefusedWhenChosen)
{
    QPointer<TeacherFormView> form = TeacherSheets::openForm(&m_host, std::nullopt, *m_store, *m_access, m_settings);
    type(*form, QStringLiteral("Ana"), QStringLiteral("Bel"));
    // The name ends in .png and the content begins with the PNG signature, but no image follows.
    // Looking at the name or the first bytes would let it through, so the refusal has to come from
    // reading the picture.
    form->choosePhotoFile(writeFile(QStringLiteral("face.png"), QByteArrayLiteral("\x89PNG\r\n\x1a\nrest")));
    const auto message = form->findChild<FailureAlert*>()->message();
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, PortraitFile::notAnImage());
    // The form is then saved as it is. A teacher whose photo is NULL shows that the refused file
    // left nothing behind in the form.
    form->findChild<FailureAlert*>()->setMessage(std::nullopt);
    saveButton(*form)->click();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return form.isNull() || !form->isVisible(); }));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM teachers WHERE photo IS NULL")), 1);
}

TEST_F(TeacherFormViewTest, RefusedSaveWritesNothingAndPersonalProfileIsKept)
{
    const QString id = addTeacher(QStringLiteral("Ana"), QStringLiteral("Bel"));
    load();
    setSynchronised(true); // synchronised, caller unknown: shared records locked
    QPointer<TeacherFormView> form
        = TeacherSheets::openForm(&m_host, *m_store->teacher(id), *m_store, *m_access, m_settings);
    // New names are typed and the button is clicked despite the lock. The refusal has to show
    // straight after the click, with the store still giving the old first name.
    type(*form, QStringLiteral("Autre"), QStringLiteral("Nom"));
    saveButton(*form)->click();
    EXPECT_TRUE(find<QLabel>(*form, QStringLiteral("teachers.form.refused"))->isVisibleTo(form));
    EXPECT_EQ(m_store->teacher(id)->firstName, QStringLiteral("Ana"));

    // The personal profile: confirmed once, kept after "Annuler".
    auto* setPersonal = find<QPushButton>(*form, QStringLiteral("teachers.form.set-personal"));
    // Offered even though the shared record is locked: this choice is kept in the settings and not
    // in the teachers table.
    ASSERT_TRUE(setPersonal->isVisibleTo(form));
    // The answer is queued before the click, because the click is what opens the question.
    MessageBoxes::pushNextAnswer(QMessageBox::DestructiveRole);
    setPersonal->click();
    ASSERT_TRUE(TestSupport::waitUntil(
        [&]() { return m_settings.stringValue(QStringLiteral("app.personalTeacherId")).has_value(); }));
    EXPECT_TRUE(find<QLabel>(*form, QStringLiteral("teachers.form.personal-active"))->isVisibleTo(form));
    TestSupport::saveRender(*form, QStringLiteral("teachers-form-edit"));
    // The setting was written when the question was confirmed, not by the form's save, so
    // cancelling the form must leave it in place.
    find<QPushButton>(*form, QStringLiteral("teachers.form.cancel"))->click();
    EXPECT_EQ(m_settings.stringValue(QStringLiteral("app.personalTeacherId")), id);
}

// A day after today, or one that does not exist, stands refused: the sheet's button is
// off and the teacher stays active.
TEST_F(TeacherFormViewTest, MarkInactiveSheetRefusesADayItCannotTake)
{
    const QString id = addTeacher(QStringLiteral("Ana"), QStringLiteral("Bel"));
    load();
    QPointer<MarkInactiveSheet> sheet
        = TeacherSheets::openMarkInactive(&m_host, *m_store->teacher(id), *m_store, *m_access, m_settings);
    auto* day = find<DateField>(*sheet, QStringLiteral("teachers.mark-inactive.since"));
    auto* confirm = find<QPushButton>(*sheet, QStringLiteral("teachers.mark-inactive.confirm"));
    // Two kinds of refusal: tomorrow is a real day that lies in the future, and 31/09/2025 does
    // not exist because September has 30 days. Tomorrow is computed so that the case holds
    // whenever the test runs.
    for (const QString& typed :
        { QDate::currentDate().addDays(1).toString(QStringLiteral("dd/MM/yyyy")), QStringLiteral("31/09/2025") }) {
        QTest::keyClicks(day, typed);
        QTest::keyClick(day, Qt::Key_Return);
        EXPECT_FALSE(confirm->isEnabled()) << typed.toStdString();
        EXPECT_TRUE(find<QLabel>(*sheet, QStringLiteral("teachers.mark-inactive.since.refused"))->isVisibleTo(sheet));
        // A disabled button ignores click(), so this shows that the sheet cannot be confirmed with
        // the refused day.
        confirm->click();
        // The condition is never true, so this simply runs the event loop for 50 milliseconds. A
        // write started by mistake gets time to reach the store before the teacher is checked.
        TestSupport::waitUntil([]() { return false; }, std::chrono::milliseconds(50));
        EXPECT_FALSE(m_store->teacher(id)->isInactive()) << typed.toStdString();
    }
    // No click follows, so Return both ends the entry and confirms the sheet once the day is
    // valid. The day typed as 30/09/2025 is stored as 2025-09-30.
    QTest::keyClicks(day, QStringLiteral("30/09/2025"));
    QTest::keyClick(day, Qt::Key_Return);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return sheet.isNull() || !sheet->isVisible(); }));
    EXPECT_EQ(m_store->teacher(id)->inactiveSince, QStringLiteral("2025-09-30"));
}

TEST_F(TeacherFormViewTest, MarkInactiveSheetWritesTodayAndRefusesWithoutRights)
{
    const QString id = addTeacher(QStringLiteral("Ana"), QStringLiteral("Bel"));
    // Both display settings are on, yet the title expected below follows only one of them: the
    // last name is in capitals while the first name still comes first, as Ana BEL.
    m_settings.setBool(QStringLiteral("preferences.display.lastNameFirst"), true);
    m_settings.setBool(QStringLiteral("preferences.display.lastNameUppercase"), true);
    load();
    QPointer<MarkInactiveSheet> sheet
        = TeacherSheets::openMarkInactive(&m_host, *m_store->teacher(id), *m_store, *m_access, m_settings);
    EXPECT_EQ(find<QLabel>(*sheet, QStringLiteral("teachers.mark-inactive.title"))->text(),
        QStringLiteral("Marquer Ana BEL inactif ?"));
    TestSupport::saveRender(*sheet, QStringLiteral("teachers-mark-inactive"));
    // Confirmed without touching the day, so the value stored is the one the sheet starts with:
    // today.
    find<QPushButton>(*sheet, QStringLiteral("teachers.mark-inactive.confirm"))->click();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return sheet.isNull() || !sheet->isVisible(); }));
    EXPECT_EQ(m_store->teacher(id)->inactiveSince, DateTexts::today());

    // The teacher is made active again, and the write awaited, before rights are taken away. The
    // second sheet then starts from an active teacher, so finding it still active proves that
    // nothing was written.
    TestSupport::await(m_store->reactivate(*m_store->teacher(id)));
    setSynchronised(true);
    sheet = TeacherSheets::openMarkInactive(&m_host, *m_store->teacher(id), *m_store, *m_access, m_settings);
    find<QPushButton>(*sheet, QStringLiteral("teachers.mark-inactive.confirm"))->click();
    // Read directly after the click with no wait, so the sheet has to refuse within the click
    // itself.
    auto* error = find<QLabel>(*sheet, QStringLiteral("teachers.mark-inactive.error"));
    EXPECT_TRUE(error->isVisibleTo(sheet));
    EXPECT_EQ(error->text(), MarkInactiveSheet::refusalText());
    EXPECT_FALSE(m_store->teacher(id)->isInactive());
}

} // namespace
