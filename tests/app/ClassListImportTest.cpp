/*
 * Runs the class list import through its real sheet: a pasted text is read, matched with the
 * students already stored, reviewed and then applied. openSheet() builds the edit rights and the
 * environment, opens the sheet over a host widget and returns once the review is ready, so each
 * test starts at the run button. One test lets the import through and checks the rows and the
 * texts shown; the other refuses it and checks that nothing was written.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/AppEnvironment.h"
#include "app/ClassListImport.h"
#include "services/access/EditAccess.h"
#include "services/students/StudentsFixture.h"
#include "views/classlists/StudentListImportSheet.h"
#include "views/widgets/FailureAlert.h"

using TestSupport::waitUntil;
using Phase = StudentListImportSheet::Phase;

namespace {

// Each line varies something the reader has to accept: a separator bar or none, a hyphen or a dash
// after the code, a compound surname, an apostrophe and two first names. The capitals mark the
// surname, so "MARTIN-ROY Léa" gives "Martin-Roy" and "Léa".
const QString kList = QStringLiteral("Liste de classe — année académique 2025 - 2026\n"
                                     "BAC1A - Graphisme\n"
                                     "1 AB1001 - DUPONT Jean\n"
                                     "2 | AB1002 – MARTIN-ROY Léa\n"
                                     "3 AB1003 - D'ALMEIDA Zoé Anne\n");

} // namespace

// The import sheet of the students section over the real stores of a small school.
class ClassListImportTest : public StudentsFixture
{
protected:
    void openSheet(bool synchronised)
    {
        // The flag is captured by value because these functions outlive this call. The second one
        // reports no known caller, so a synchronised school grants no right on the students.
        EditAccess::Inputs inputs { [synchronised]() { return synchronised; },
            []() { return std::optional<QString>(); },
            []() { return QStringLiteral("2025-10-01"); } };
        m_access = std::make_unique<EditAccess>(fixedQueue(m_service->queue()), m_settings, inputs);
        TestSupport::await(m_access->refresh());
        AppEnvironment environment;
        environment.students = m_store.get();
        environment.years = m_years.get();
        environment.options = m_options.get();
        environment.settings = &m_settings;
        environment.access = m_access.get();
        environment.queue = fixedQueue(m_service->queue());
        m_host.show();
        ClassListImport::opener(environment)(&m_host);
        m_sheet = m_host.findChild<StudentListImportSheet*>();
        ASSERT_NE(m_sheet, nullptr);
        m_sheet->findChild<QPlainTextEdit*>(QStringLiteral("students.import.paste"))->setPlainText(kList);
        QTest::mouseClick(m_sheet->findChild<QPushButton*>(QStringLiteral("students.import.read")), Qt::LeftButton);
        // Reaching the review is not enough: the matching may still be running, and the status of
        // the lines is read right afterwards.
        ASSERT_TRUE(waitUntil([this]() { return m_sheet->phase() == Phase::Review && !m_sheet->isMatching(); }));
    }

    // Declared before the host so that it is destroyed after it: the sheet is found under the host
    // and uses these edit rights.
    std::unique_ptr<EditAccess> m_access;
    QWidget m_host;
    QPointer<StudentListImportSheet> m_sheet;
};

// Jean already has code AB1001 and an enrolment last year, so his line is a return; the other two
// codes are unknown and become new students. That gives 2 created and 1 enrolled again, hence 3
// enrolments this year.
TEST_F(ClassListImportTest, APastedListIsMatchedReviewedAndAppliedInOneWrite)
{
    const QString jean = addCodedStudent(QStringLiteral("AB1001"), QStringLiteral("Dupont"), QStringLiteral("Jean"));
    enrol(jean, m_lastYear, QStringLiteral("BAC1A"));
    load();
    openSheet(false);
    ASSERT_EQ(m_sheet->lines().size(), 3);
    EXPECT_EQ(m_sheet->lines()[0].status.kind, ListImportLine::Kind::Returning);
    EXPECT_EQ(m_sheet->lines()[1].lastName, QStringLiteral("Martin-Roy"));
    EXPECT_EQ(m_sheet->lines()[2].firstName, QStringLiteral("Zoé Anne"));
    EXPECT_EQ(m_sheet->findChild<QLabel*>(QStringLiteral("students.import.summary"))->text(),
        QStringLiteral("2 nouveaux étudiants · 1 réinscription"));

    QTest::mouseClick(m_sheet->findChild<QPushButton*>(QStringLiteral("students.import.run")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this]() { return m_sheet->phase() == Phase::Done; }));
    EXPECT_EQ(m_sheet->findChild<QLabel*>(QStringLiteral("students.import.result"))->text(),
        QStringLiteral("2 étudiants créés\n1 étudiant réinscrit"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM student_enrollments WHERE year_id = ? AND class_group = "
                                   "'BAC1A'"),
                  { m_year }),
        3);
    EXPECT_EQ(strings(QStringLiteral("SELECT last_name FROM students ORDER BY last_name")),
        QStringList({ QStringLiteral("D'Almeida"), QStringLiteral("Dupont"), QStringLiteral("Martin-Roy") }));
    // The store reads the students again after the write, not within it, so the new size has to be
    // waited for.
    EXPECT_TRUE(waitUntil([this]() { return m_store->students().size() == 3; })) << "the students are read again";
}

TEST_F(ClassListImportTest, ARefusedImportWritesNothingAndTheSheetStaysOpenSayingWhy)
{
    load();
    openSheet(true); // synchronised, the caller not yet known: no right on students
    QTest::mouseClick(m_sheet->findChild<QPushButton*>(QStringLiteral("students.import.run")), Qt::LeftButton);
    // The refusal comes when the import runs, not when the list is read: the review opened
    // normally. The sheet must stay in that phase and both tables must stay empty.
    ASSERT_TRUE(waitUntil([this]() { return m_sheet->failure()->message().has_value(); }));
    EXPECT_EQ(*m_sheet->failure()->message(),
        QStringLiteral("Import non effectué : Modification réservée à l'administration — rien n'a été enregistré."));
    EXPECT_EQ(m_sheet->phase(), Phase::Review);
    EXPECT_TRUE(m_sheet->isVisible());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM student_enrollments")), 0);
}
