/*
 * Drives creation, editing, archiving, deletion, photos, codes, enrolments and annual paths of
 * students, and checks what reaches the tables, the data folder and the in-memory roster. The
 * record store is borrowed from the fixture's view model, so a write made through m_records can be
 * observed through m_store. Tests seed rows with SQL, call load() where the roster must know them,
 * then await the store call. Temporary SQL triggers make a chosen write fail, which shows what is
 * kept and what is undone. Many checks join columns with || and compare one string.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>

#include "db/DatabaseError.h"
#include "services/students/StudentFiles.h"
#include "services/students/StudentRecordsStore.h"
#include "services/students/StudentsError.h"
#include "services/students/StudentsFixture.h"
#include "services/sync/PortraitImage.h"

using TestSupport::await;

class StudentRecordsStoreTest : public StudentsFixture
{
protected:
    void SetUp() override
    {
        StudentsFixture::SetUp();
        m_records = &m_store->recordStore();
    }

    // Fills just the names and the code; the other fields keep their defaults, so a test sets the
    // ones it is about.
    StudentDraft draft(const QString& last, const QString& first, const QString& code)
    {
        StudentDraft d;
        d.lastName = last;
        d.firstName = first;
        d.internalCode = code;
        return d;
    }

    // Borrowed from m_store, which owns it; valid from SetUp until the fixture's TearDown.
    StudentRecordsStore* m_records = nullptr;
};

TEST_F(StudentRecordsStoreTest, CreatingWritesTheTrimmedRowAndItsPendingEnrolmentThenReloads)
{
    // The names carry trailing blanks and a tab that must be trimmed, while the leading space of
    // the code must survive. Trimming is decided per field, not applied to the whole draft.
    StudentDraft d = draft(QStringLiteral("Dubois  "), QStringLiteral("Léa\t"), QStringLiteral(" DUBL01"));
    d.chosenFirstName = QStringLiteral("   ");
    d.email = QStringLiteral(" ");
    d.classGroup = ClassGroup::bac1A();
    d.isErasmus = true;
    d.hasPae = true;
    QSignalSpy alerts(m_store.get(), &StudentsViewModel::alertsNeedRefresh);

    const Student created = await(m_records->createStudent(d));

    EXPECT_EQ(created.lastName, QStringLiteral("Dubois"));
    EXPECT_EQ(created.firstName, QStringLiteral("Léa"));
    EXPECT_EQ(value(QStringLiteral("SELECT internal_code FROM students WHERE id = ?"), { created.id }).toString(),
        QStringLiteral(" DUBL01"));
    // A chosen first name made of blanks is stored as NULL, which reads back as an invalid
    // QVariant. The blank email below is kept as it was typed.
    EXPECT_FALSE(
        value(QStringLiteral("SELECT chosen_first_name FROM students WHERE id = ?"), { created.id }).isValid());
    EXPECT_EQ(value(QStringLiteral("SELECT email FROM students WHERE id = ?"), { created.id }).toString(),
        QStringLiteral(" "));
    EXPECT_FALSE(value(QStringLiteral("SELECT phone FROM students WHERE id = ?"), { created.id }).isValid());
    EXPECT_EQ(count(QStringLiteral("SELECT is_erasmus FROM students WHERE id = ?"), { created.id }), 1);
    // Group BAC1A, outcome pending and has_pae 0 give "BAC1Apending0". The draft asked for hasPae,
    // yet a new enrolment starts without an annual path.
    EXPECT_EQ(
        strings(QStringLiteral("SELECT class_group || outcome || has_pae FROM student_enrollments WHERE student_id = ? "
                               "AND year_id = ?"),
            { created.id, m_year }),
        (QStringList { "BAC1Apending0" }));
    EXPECT_EQ(alerts.count(), 1);
    // No load() was called here, so finding the student in the roster proves that creating reloads
    // it.
    ASSERT_TRUE(rosterStudent(created.id).has_value());
    EXPECT_EQ(rosterStudent(created.id)->classGroup, ClassGroup::bac1A());
    EXPECT_EQ(created.id, created.id.toLower());
}

TEST_F(StudentRecordsStoreTest, AFailedEnrolmentLeavesNoStudentBehind)
{
    // The trigger rejects the enrolment, not the student row, so creation fails at its second
    // table. The student must then be gone as well, or its code would stay taken.
    exec(
        QStringLiteral("CREATE TRIGGER refuse_enrolment BEFORE INSERT ON student_enrollments BEGIN SELECT RAISE(ABORT, "
                       "'refusé'); END"));
    EXPECT_THROW(
        await(m_records->createStudent(draft(QStringLiteral("Dubois"), QStringLiteral("Léa"), QStringLiteral("C1")))),
        DatabaseError);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students")), 0);

    exec(QStringLiteral("DROP TRIGGER refuse_enrolment"));
    EXPECT_NO_THROW(
        await(m_records->createStudent(draft(QStringLiteral("Dubois"), QStringLiteral("Léa"), QStringLiteral("C1")))))
        << "the code is free for the second try";
}

TEST_F(StudentRecordsStoreTest, ATakenCodeWritesNothingAndWithoutYearOnlyTheRowIsWritten)
{
    addCodedStudent(QStringLiteral("C1"), QStringLiteral("A"), QStringLiteral("B"));
    // Code C1 already belongs to a student, so the insert is refused and the table still holds one
    // row.
    EXPECT_THROW(await(m_records->createStudent(draft(QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("C1")))),
        DatabaseError);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students")), 1);

    exec(QStringLiteral("UPDATE academic_years SET is_active = 0"));
    // The year service keeps the years it loaded, so it must read them again before the store can
    // see that none is active.
    await(m_years->loadYears());
    const Student s
        = await(m_records->createStudent(draft(QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("C2"))));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM student_enrollments WHERE student_id = ?"), { s.id }), 0);
}

TEST_F(StudentRecordsStoreTest, CreatingWithAPhotoStoresItInsideThePhotosFolder)
{
    StudentDraft d = draft(QStringLiteral("Dubois"), QStringLiteral("Léa"), QStringLiteral("C1"));
    QImage face(40, 50, QImage::Format_RGB32);
    face.fill(Qt::darkCyan);
    // The buffer writes directly into the draft's byte array, so the photo is in the draft as soon
    // as save() returns.
    QBuffer jpeg(&d.selectedPhotoJpeg);
    jpeg.open(QIODevice::WriteOnly);
    ASSERT_TRUE(face.save(&jpeg, "JPEG"));
    const Student s = await(m_records->createStudent(d));
    ASSERT_TRUE(s.photoPath.has_value());
    // The column holds a path relative to the data folder; ApplicationFolder::fileFor turns it
    // into a full path, as the next check does.
    EXPECT_EQ(*s.photoPath, QStringLiteral("photos/") + s.id + QStringLiteral(".jpg"));
    EXPECT_TRUE(QFile::exists(ApplicationFolder::fileFor(*s.photoPath)));
    // The hash is that of the web copy the server is sent, not of the stored bytes.
    EXPECT_EQ(
        s.photoHash, PortraitImage::hash(PortraitImage::webCopy(d.selectedPhotoJpeg, QStringLiteral("jpg")).data));
}

TEST_F(StudentRecordsStoreTest, EditingNeverTouchesThePhotoColumnsAndFailsForAMissingRow)
{
    const QString id = addCodedStudent(QStringLiteral("C1"), QStringLiteral("Dubois"), QStringLiteral("Léa"));
    // Known values are planted in both photo columns so that any write to them would show. No
    // photo file is needed, since only the columns are compared.
    exec(QStringLiteral("UPDATE students SET photo_path = 'photos/a.jpg', photo_hash = 'h' WHERE id = ?"), { id });
    enrol(id, m_year, QVariant());
    load();
    Student s = *rosterStudent(id);
    s.lastName = QStringLiteral("Durand");
    // One photo field is emptied and the other changed, so the edit would damage the row if it
    // wrote either of them.
    s.photoPath.reset();
    s.photoHash = QStringLiteral("other");
    s.classGroup = ClassGroup::bac2();
    await(m_records->updateStudent(s));
    // The new name, the two planted photo values and the new group join to "Durand" +
    // "photos/a.jpg" + "h" + "BAC2".
    EXPECT_EQ(strings(QStringLiteral(
                          "SELECT last_name || photo_path || photo_hash || class_group FROM students WHERE id = ?"),
                  { id }),
        (QStringList { "Durandphotos/a.jpghBAC2" }));
    EXPECT_EQ(rosterStudent(id)->lastName, QStringLiteral("Durand"));

    // No row has this new id. In SQL an UPDATE that matches nothing succeeds, so the store has to
    // turn that case into an error itself.
    s.id = Uuid::generate();
    EXPECT_THROW(await(m_records->updateStudent(s)), DatabaseError);
}

TEST_F(StudentRecordsStoreTest, ArchivingReportsARefusedWrite)
{
    const QString id = addCodedStudent(QStringLiteral("C1"), QStringLiteral("Dubois"), QStringLiteral("Léa"));
    enrol(id, m_year, QVariant());
    load();
    await(m_records->archiveStudent(*rosterStudent(id)));
    EXPECT_TRUE(rosterStudent(id)->isArchived);
    // The student is looked up again because rosterStudent returns a copy; the one passed to the
    // previous call would still say not archived.
    await(m_records->unarchiveStudent(*rosterStudent(id)));
    EXPECT_FALSE(rosterStudent(id)->isArchived);

    // From here on each UPDATE of students aborts. The store must pass the failure on, and the
    // flag must stay 0 in the table.
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON students BEGIN SELECT RAISE(ABORT, 'non'); END"));
    EXPECT_THROW(await(m_records->archiveStudent(*rosterStudent(id))), DatabaseError);
    EXPECT_EQ(count(QStringLiteral("SELECT is_archived FROM students WHERE id = ?"), { id }), 0);
}

TEST_F(StudentRecordsStoreTest, DeletingRemovesThePhotoOnlyInsideItsFolderAndKeepsDocuments)
{
    const QString id = addCodedStudent(QStringLiteral("C1"), QStringLiteral("Dubois"), QStringLiteral("Léa"));
    const QString photo = writeDataFile(QStringLiteral("photos/") + id + QStringLiteral(".jpg"));
    const QString document = writeDataFile(QStringLiteral("attachments/") + id + QStringLiteral("/doc.pdf"));
    // Three files separate the cases: the photo goes with the student, the document stays, and
    // this one lies outside the photos folder and must survive the second deletion.
    const QString outside = writeDataFile(QStringLiteral("quillbrook-keep.txt"));
    exec(QStringLiteral("UPDATE students SET photo_path = ? WHERE id = ?"),
        { QStringLiteral("photos/") + id + ".jpg", id });
    enrol(id, m_year, QVariant());
    load();
    await(m_records->deleteStudent(*rosterStudent(id)));
    EXPECT_FALSE(QFile::exists(photo));
    EXPECT_TRUE(QFile::exists(document));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM student_enrollments")), 0) << "cascade";

    // A hostile stored path is never followed.
    const QString other = addCodedStudent(QStringLiteral("C2"), QStringLiteral("Evil"), QStringLiteral("Row"));
    exec(QStringLiteral("UPDATE students SET photo_path = '../quillbrook-keep.txt' WHERE id = ?"), { other });
    enrol(other, m_year, QVariant());
    load();
    await(m_records->deleteStudent(*rosterStudent(other)));
    EXPECT_TRUE(QFile::exists(outside));
    // Declining to follow the stored path does not block the deletion: the row itself is gone, and
    // the table is empty.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students")), 0);
}

TEST_F(StudentRecordsStoreTest, RemovingThePhotoClearsTheColumnsEvenWhenThereIsNone)
{
    const QString id = addCodedStudent(QStringLiteral("C1"), QStringLiteral("Dubois"), QStringLiteral("Léa"));
    enrol(id, m_year, QVariant());
    const QString photo = writeDataFile(QStringLiteral("photos/") + id + QStringLiteral(".jpg"));
    exec(QStringLiteral("UPDATE students SET photo_path = ?, photo_hash = 'h' WHERE id = ?"),
        { QStringLiteral("photos/") + id + ".jpg", id });
    load();
    await(m_records->removePhoto(id));
    EXPECT_FALSE(QFile::exists(photo));
    EXPECT_FALSE(value(QStringLiteral("SELECT photo_path FROM students WHERE id = ?"), { id }).isValid());
    // The columns are already NULL and the file is gone, so a second removal has to succeed
    // quietly.
    EXPECT_NO_THROW(await(m_records->removePhoto(id)));
}

TEST_F(StudentRecordsStoreTest, TheCodeProposalCountsArchivedStudentsAndOtherYears)
{
    // The students' names do not match these codes on purpose: the next number is found from the
    // stored codes alone.
    addCodedStudent(QStringLiteral("DUPM01"), QStringLiteral("X"), QStringLiteral("Y"));
    const QString archived = addCodedStudent(QStringLiteral("DUPM07"), QStringLiteral("Z"), QStringLiteral("W"));
    exec(QStringLiteral("UPDATE students SET is_archived = 1 WHERE id = ?"), { archived });
    // Three letters of the last name and one of the first give DUPM. The highest number in use is
    // 07, on the archived student, so the proposal is 08 and the gap after 01 is not filled.
    EXPECT_EQ(
        await(m_records->generateCode(QStringLiteral("Dupont"), QStringLiteral("Marie"))), QStringLiteral("DUPM08"));
    // Without a first name, X takes the place of its initial; no MARX code exists yet, so
    // numbering starts at 01.
    EXPECT_EQ(await(m_records->generateCode(QStringLiteral("Martin"), QString())), QStringLiteral("MARX01"));
}

// --- enrolments, outcomes, annual paths ---

TEST_F(StudentRecordsStoreTest, UpsertingCreatesAPendingEnrolmentOrChangesOnlyTheGroup)
{
    const QString id = addCodedStudent(QStringLiteral("C1"), QStringLiteral("A"), QStringLiteral("B"));
    await(m_records->upsertEnrollment(id, m_year, ClassGroup::bac1()));
    EXPECT_EQ(
        strings(QStringLiteral("SELECT class_group || outcome FROM student_enrollments WHERE student_id = ?"), { id }),
        (QStringList { "BAC1pending" }));
    // Each decision column gets a value unlike that of a new enrolment, so an upsert that reset
    // one of them would be noticed.
    exec(QStringLiteral("UPDATE student_enrollments SET outcome = 'passed', outcome_comment = 'bien', has_pae = 1, "
                        "outcome_decided_at = 'T'"));
    // An absent group is written as NULL rather than ignored, while the decision and the path flag
    // stay.
    await(m_records->upsertEnrollment(id, m_year, std::nullopt));
    // In SQLite, joining NULL with || makes the whole result NULL, so ifnull puts "-" in place of
    // the missing group.
    EXPECT_EQ(strings(QStringLiteral("SELECT ifnull(class_group, '-') || outcome || outcome_comment || has_pae || "
                                     "outcome_decided_at FROM student_enrollments")),
        (QStringList { "-passedbien1T" }));
}

TEST_F(StudentRecordsStoreTest, SettingAnOutcomeWritesOneDecisionDateAndSkipsTheUnenrolled)
{
    const QString a = addCodedStudent(QStringLiteral("C1"), QStringLiteral("A"), QStringLiteral("A"));
    const QString b = addCodedStudent(QStringLiteral("C2"), QStringLiteral("B"), QStringLiteral("B"));
    // This student gets no enrolment; setOutcome must pass over it without failing and without
    // creating a row.
    const QString c = addCodedStudent(QStringLiteral("C3"), QStringLiteral("C"), QStringLiteral("C"));
    enrol(a, m_year, QVariant());
    enrol(b, m_year, QVariant());
    await(m_records->setOutcome(EnrollmentOutcome::Passed, { a, b, c }, std::nullopt, false));
    // Both enrolled students must share one decision time, so the number of distinct values is 1
    // and not 2.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT outcome_decided_at) FROM student_enrollments WHERE outcome = "
                                   "'passed'")),
        1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM student_enrollments")), 2);
    EXPECT_EQ(m_store->outcome(a), EnrollmentOutcome::Passed);

    await(m_records->setOutcome(EnrollmentOutcome::Failed, { a }, QStringLiteral("note"), true));
    EXPECT_EQ(strings(QStringLiteral("SELECT outcome || outcome_comment || (outcome_decided_at IS NOT NULL) FROM "
                                     "student_enrollments WHERE student_id = ?"),
                  { a }),
        (QStringList { "failednote1" }));
    // Going back to pending with an empty comment undoes the decision: comment and date both
    // return to NULL.
    await(m_records->setOutcome(EnrollmentOutcome::Pending, { a }, QString(), false));
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM student_enrollments WHERE student_id = ? AND outcome_comment IS "
                             "NULL AND outcome_decided_at IS NULL"),
            { a }),
        1);
}

// An archived student is read-only: the store refuses to change the year's decision,
// also when the student comes with others, and nothing is written for any of them.
TEST_F(StudentRecordsStoreTest, AnArchivedStudentsOutcomeIsRefusedAndNothingIsWritten)
{
    const QString kept = addCodedStudent(QStringLiteral("C1"), QStringLiteral("A"), QStringLiteral("A"));
    const QString archived = addCodedStudent(QStringLiteral("C2"), QStringLiteral("B"), QStringLiteral("B"));
    enrol(kept, m_year, QVariant());
    enrol(archived, m_year, QVariant());
    exec(QStringLiteral("UPDATE students SET is_archived = 1 WHERE id = ?"), { archived });
    load();
    // The second list puts the active student before the archived one, so a store that wrote one
    // student at a time without undoing it would leave a trace.
    for (const QStringList& ids : { QStringList { archived }, QStringList { kept, archived } }) {
        try {
            await(m_records->setOutcome(EnrollmentOutcome::Passed, ids, QStringLiteral("note"), false));
            // The exception is caught by hand because its message is compared too; reaching this
            // line means that no exception came.
            ADD_FAILURE() << "the write went through";
        } catch (const StudentsError& error) {
            EXPECT_EQ(error.message(), StudentRecordsStore::archivedText());
        }
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM student_enrollments WHERE outcome <> 'pending' OR "
                                       "outcome_comment IS NOT NULL")),
            0);
    }
    // Once reactivated, the decision can be taken again.
    exec(QStringLiteral("UPDATE students SET is_archived = 0 WHERE id = ?"), { archived });
    await(m_records->setOutcome(EnrollmentOutcome::Passed, { archived }, std::nullopt, false));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM student_enrollments WHERE outcome = 'passed'")), 1);
}

TEST_F(StudentRecordsStoreTest, AnAnnualPathKeepsTheLevelAndItsCoursesComeAndGo)
{
    const QString id = addCodedStudent(QStringLiteral("C1"), QStringLiteral("A"), QStringLiteral("B"));
    enrol(id, m_year, QStringLiteral("BAC1A"));
    const QString unit = Uuid::generate();
    exec(QStringLiteral(
             "INSERT INTO teaching_units (id, code, name, study_level, year_id) VALUES (?, 'U', 'U', 'BAC1', ?)"),
        { unit, m_year });
    const QString course = addCourse(m_year, QStringLiteral("Maths"), QStringLiteral("M1"));
    exec(QStringLiteral("UPDATE courses SET teaching_unit_id = ? WHERE id = ?"), { unit, course });

    // Activating removes the section letter: BAC1A becomes BAC1, and with has_pae 1 the joined
    // text reads "BAC11".
    await(m_records->activatePAE(id, m_year));
    EXPECT_EQ(
        strings(QStringLiteral("SELECT class_group || has_pae FROM student_enrollments")), (QStringList { "BAC11" }));
    await(m_records->prefillPath(StudyLevel::Bac1, id, m_year));
    // Prefilling twice, then adding the same course by hand, must still leave a single path row.
    await(m_records->prefillPath(StudyLevel::Bac1, id, m_year));
    EXPECT_EQ(m_store->pathCourseIds(id), (QSet<QString> { course }));
    await(m_records->setPathCourse(course, true, id, m_year));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM student_path_courses")), 1);
    // No former group is passed, so the student stays in BAC1 instead of returning to BAC1A. The
    // path courses are deleted.
    await(m_records->deactivatePAE(id, m_year));
    EXPECT_EQ(
        strings(QStringLiteral("SELECT class_group || has_pae FROM student_enrollments")), (QStringList { "BAC10" }));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM student_path_courses")), 0);
}

TEST_F(StudentRecordsStoreTest, HistoryListsYearsByLabelAndMarksTheActiveOne)
{
    const QString id = addCodedStudent(QStringLiteral("C1"), QStringLiteral("A"), QStringLiteral("B"));
    enrol(id, m_year, QStringLiteral("BAC2"));
    // The older year is inserted last, so the expected order cannot come from the order of
    // insertion.
    enrol(id, m_lastYear, QStringLiteral("BAC1B"));
    const auto items = await(m_records->enrollmentHistory(id));
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].yearLabel, QStringLiteral("2024-2025"));
    EXPECT_FALSE(items[0].isActive);
    EXPECT_TRUE(items[1].isActive);
    EXPECT_EQ(items[0].classGroup->rawValue(), QStringLiteral("BAC1B"));
    EXPECT_TRUE(await(m_records->enrollmentHistory(Uuid::generate())).isEmpty());
}

TEST_F(StudentRecordsStoreTest, PathWritesAskTheEditAccessAndActivationFailuresAreReported)
{
    const QString id = addCodedStudent(QStringLiteral("C1"), QStringLiteral("A"), QStringLiteral("B"));
    enrol(id, m_year, QStringLiteral("BAC2B"));
    const QString unit = Uuid::generate();
    exec(QStringLiteral(
             "INSERT INTO teaching_units (id, code, name, study_level, year_id) VALUES (?, 'U', 'U', 'BAC2', ?)"),
        { unit, m_year });
    // The course belongs to a BAC2 unit, so prefilling would have something to write if access
    // were open.
    const QString course = addCourse(m_year, QStringLiteral("Maths"), QStringLiteral("M1"), unit);

    // Synchronised, no caller known: nothing is written, and the enrolment writes say so.
    EditAccess::Loaded locked;
    locked.context.synchronised = true;
    m_access->publish(locked, m_year);
    EXPECT_THROW(await(m_records->upsertEnrollment(id, m_year, ClassGroup::bac1())), StudentsError);
    EXPECT_THROW(await(m_records->activatePAE(id, m_year)), StudentsError);
    EXPECT_THROW(await(m_records->deactivatePAE(id, m_year)), StudentsError);
    // Path course writes are skipped without an error when access is closed, unlike the three
    // enrolment calls above; the empty table below confirms it.
    EXPECT_NO_THROW(await(m_records->setPathCourse(course, true, id, m_year)));
    EXPECT_NO_THROW(await(m_records->prefillPath(StudyLevel::Bac2, id, m_year)));
    EXPECT_EQ(
        strings(QStringLiteral("SELECT class_group || has_pae FROM student_enrollments")), (QStringList { "BAC2B0" }));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM student_path_courses")), 0);

    EditAccess::Loaded open;
    open.context.synchronised = false;
    m_access->publish(open, m_year);
    // Activation returns the group held before the change. The caller keeps it and hands it to
    // deactivatePAE, which can then restore BAC2B instead of leaving BAC2.
    const std::optional<ClassGroup> before = await(m_records->activatePAE(id, m_year));
    EXPECT_EQ(before, ClassGroup::parse(QStringLiteral("BAC2B")));
    await(m_records->setPathCourse(course, true, id, m_year));
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON student_enrollments BEGIN SELECT RAISE(ABORT, 'non'); "
                        "END"));
    // The refused enrolment update must also keep the path courses, so the one added above is
    // still there afterwards.
    EXPECT_THROW(await(m_records->deactivatePAE(id, m_year, before)), DatabaseError);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM student_path_courses")), 1);
    exec(QStringLiteral("DROP TRIGGER refuse"));
    await(m_records->deactivatePAE(id, m_year, before));
    EXPECT_EQ(
        strings(QStringLiteral("SELECT class_group || has_pae FROM student_enrollments")), (QStringList { "BAC2B0" }));
}

// "Activer un PAE" on an enrolment that a round has just removed: nothing is written,
// no error, and the reload shows that the student is no longer enrolled.
TEST_F(StudentRecordsStoreTest, ActivatingAPathWithoutAnEnrolmentChangesNothingAndReloads)
{
    const QString id = addCodedStudent(QStringLiteral("C1"), QStringLiteral("A"), QStringLiteral("B"));
    enrol(id, m_year, QStringLiteral("BAC2B"));
    load();
    ASSERT_TRUE(m_store->isEnrolled(id));
    // Deleting behind the store's back leaves its roster stale: it still believes that the student
    // is enrolled until it reloads.
    exec(QStringLiteral("DELETE FROM student_enrollments WHERE student_id = ?"), { id });
    QSignalSpy alerts(m_store.get(), &StudentsViewModel::alertsNeedRefresh);

    // Starts with a value, so finding it empty afterwards proves that the call returned nothing
    // and did not merely leave it untouched.
    std::optional<ClassGroup> before = ClassGroup::bac1();
    EXPECT_NO_THROW(before = await(m_records->activatePAE(id, m_year)));
    EXPECT_FALSE(before.has_value());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM student_enrollments")), 0) << "no row created";
    EXPECT_FALSE(m_store->isEnrolled(id)) << "reloaded";
    // The refresh signal is sent once even though no row was written.
    EXPECT_EQ(alerts.count(), 1);
}
