/*
 * Checks how the students store handles notes and attached documents, using the fixture's database
 * and its own data folder. Notes are put in through SQL or through the store, each store call is
 * awaited, and the result is read back from the store's list, the table or the disk. The acting
 * teacher is m_teacher, which the fixture's callback reads when it is called, so a test changes
 * identity by assigning it and then reloads the notes to see the other view.
 */
#include <gtest/gtest.h>

#include "services/students/StudentFiles.h"
#include "services/students/StudentNotesStore.h"
#include "services/students/StudentsFixture.h"

using TestSupport::await;

class StudentNotesStoreTest : public StudentsFixture
{
protected:
    void SetUp() override
    {
        StudentsFixture::SetUp();
        // The fixture builds a new m_store in its own SetUp, so that call has to come first. The
        // pointer is borrowed and stops being valid once TearDown resets m_store.
        m_notes = &m_store->noteStore();
    }

    StudentNotesStore* m_notes = nullptr;
};

TEST_F(StudentNotesStoreTest, NotesShowSharedOnesAndTheTeachersOwnPrivateOnesNewestFirst)
{
    const QString me = addTeacher(QStringLiteral("Ada"), QStringLiteral("Lovelace"));
    const QString other = addTeacher(QStringLiteral("Bob"), QStringLiteral("Other"));
    const QString id = addCodedStudent(QStringLiteral("C1"), QStringLiteral("A"), QStringLiteral("B"));
    // One string serves as both content and creation time, so the expected order can be read
    // straight from the contents: "3" is newer than "1".
    const auto note = [&](const QString& when, const QVariant& author, int isPrivate) {
        exec(QStringLiteral("INSERT INTO student_notes (id, student_id, content, type, created_at, author_teacher_id, "
                            "is_private) VALUES (?, ?, ?, 'neutral', ?, ?, ?)"),
            { Uuid::generate(), id, when, when, author, isPrivate });
    };
    note(QStringLiteral("1"), other, 0);
    note(QStringLiteral("2"), other, 1);
    note(QStringLiteral("3"), me, 1);
    note(QStringLiteral("4"), QVariant(), 1);
    note(QStringLiteral("5"), other, 0);
    // A note whose type does not read is left out; the others stay.
    exec(QStringLiteral("UPDATE student_notes SET type = 'Positive' WHERE content = '5'"));

    m_teacher = me;
    m_settings.setBool(QStringLiteral("preferences.display.lastNameFirst"), true);
    m_settings.setBool(QStringLiteral("preferences.display.lastNameUppercase"), true);
    await(m_notes->loadNotes(id));
    QStringList shown;
    for (const StudentNote& n : m_notes->notes()) {
        shown << n.content;
    }
    // Note 2 is another teacher's private one, 4 is private with no author, and 5 has the
    // unreadable type, which leaves 3 and 1.
    EXPECT_EQ(shown, (QStringList { "3", "1" }));
    EXPECT_EQ(m_notes->noteAuthorNames().value(me), QStringLiteral("LOVELACE Ada"));

    m_teacher.reset();
    await(m_notes->loadNotes(id));
    shown.clear();
    for (const StudentNote& n : m_notes->notes()) {
        shown << n.content;
    }
    // With no teacher set, the private note without an author becomes visible and Ada's private
    // note 3 drops out.
    EXPECT_EQ(shown, (QStringList { "4", "1" }));
}

TEST_F(StudentNotesStoreTest, EditingANoteWritesOnlyRealChangesAndOnlyForItsAuthor)
{
    const QString id = addCodedStudent(QStringLiteral("C1"), QStringLiteral("A"), QStringLiteral("B"));
    await(m_notes->addNote(id, QStringLiteral("texte"), NoteType::Neutral, false));
    ASSERT_EQ(m_notes->notes().size(), 1);
    StudentNote n = m_notes->notes().first();
    EXPECT_FALSE(n.authorTeacherId.has_value());
    // Saving the same text and type again must not count as an edit, so updatedAt stays empty.
    // Changing only the privacy flag below leaves it empty too.
    await(m_notes->updateNote(n, n.content, n.type));
    EXPECT_FALSE(m_notes->notes().first().updatedAt.has_value());
    await(m_notes->setNotePrivate(n, true));
    EXPECT_TRUE(m_notes->notes().first().isPrivate);
    EXPECT_FALSE(m_notes->notes().first().updatedAt.has_value());
    await(m_notes->updateNote(m_notes->notes().first(), QStringLiteral("autre"), NoteType::Concerning));
    EXPECT_TRUE(m_notes->notes().first().updatedAt.has_value());

    m_teacher = addTeacher(QStringLiteral("Ada"), QStringLiteral("L"));
    // The note was written with no teacher set, so it has no author. Once Ada is the current
    // teacher it is not hers, and the delete throws and keeps the row.
    EXPECT_THROW(await(m_notes->deleteNote(m_notes->notes().first())), AppError);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM student_notes")), 1);
}

TEST_F(StudentNotesStoreTest, DocumentsAreCopiedUnderAnUpperCaseUuidAndDeletedOnlyInsideTheirFolder)
{
    const QString id = addCodedStudent(QStringLiteral("C1"), QStringLiteral("A"), QStringLiteral("B"));
    const QString source = m_dir.filePath(QStringLiteral("Bulletin.PDF"));
    {
        // The inner block destroys the QFile, which flushes and closes it before the store copies
        // it.
        QFile f(source);
        f.open(QIODevice::WriteOnly);
        f.write("pdf");
    }
    const StudentAttachment a = await(m_notes->addAttachment(source, id));
    EXPECT_TRUE(a.filename.endsWith(QStringLiteral(".pdf")));
    // A UUID with its hyphens is 36 characters long, so this compares just the generated part and
    // not the lower-cased extension.
    EXPECT_EQ(a.filename.left(36), a.filename.left(36).toUpper());
    EXPECT_EQ(a.originalName, QStringLiteral("Bulletin.PDF"));
    EXPECT_FALSE(a.mimeType.has_value());
    ASSERT_TRUE(m_notes->attachmentPath(a).has_value());
    EXPECT_TRUE(QFile::exists(source));
    const StudentAttachment second = await(m_notes->addAttachment(source, id));
    EXPECT_EQ(await(m_notes->loadAttachments(id)).size(), 2);

    await(m_notes->deleteAttachment(a));
    EXPECT_FALSE(m_notes->attachmentPath(a).has_value());
    EXPECT_TRUE(m_notes->attachmentPath(second).has_value());
    await(m_notes->deleteAttachment(a)) /* file already gone */;

    // A stored name that climbs out of the folder is never opened or deleted.
    const QString outside = writeDataFile(QStringLiteral("keep.txt"));
    StudentAttachment hostile = second;
    // Documents live in attachments/<student id>/, so two steps up reach the data folder, where
    // keep.txt really exists.
    hostile.filename = QStringLiteral("../../keep.txt");
    EXPECT_FALSE(m_notes->attachmentPath(hostile).has_value());
    await(m_notes->deleteAttachment(hostile));
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_FALSE(StudentFiles::attachmentFile(QStringLiteral(".."), QStringLiteral("keep.txt")).has_value());
}
