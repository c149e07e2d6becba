/*
 * Checks when the student form offers the import of a list and how it hands over to the host. The
 * host's function is given to the list view, which shows the button only in forms that create a
 * student. A click closes the form first and calls the function afterwards from the event loop,
 * with the list view as its argument.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "services/students/StudentsFixture.h"
#include "views/students/StudentFormDialog.h"
#include "views/students/StudentsListView.h"

using TestSupport::waitUntil;

class StudentListImportEntryTest : public StudentsFixture
{
protected:
    // Grants every right and reports no synchronisation, so access never decides whether the
    // button is there.
    std::unique_ptr<StudentsListView> view()
    {
        StudentsListView::Access access;
        access.canEditStudents = [](const std::optional<QString>&) { return true; };
        access.synchronised = []() { return false; };
        access.currentTeacherId = []() { return std::optional<QString>(); };
        auto list = std::make_unique<StudentsListView>(*m_store, m_settings, *m_options, access);
        list->show();
        return list;
    }
};

TEST_F(StudentListImportEntryTest, TheNewStudentFormHandsOverToTheImportGivenByTheHost)
{
    load();
    std::unique_ptr<StudentsListView> list = view();
    // Without an import from the host, the form offers none.
    list->openCreateForm();
    EXPECT_EQ(list->form()->findChild<QPushButton*>(QStringLiteral("students.form.import-list")), nullptr);

    QList<QWidget*> hosts;
    // Records each call, which shows both that the import was opened and for which widget.
    list->setListImport([&hosts](QWidget* host) { hosts.append(host); });
    Student stored;
    stored.id = addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), QVariant());
    stored.lastName = QStringLiteral("Dubois");
    stored.firstName = QStringLiteral("Léa");
    list->openEditForm(stored);
    EXPECT_EQ(list->form()->findChild<QPushButton*>(QStringLiteral("students.form.import-list")), nullptr)
        << "not when editing";

    list->openCreateForm();
    // A QPointer, because the form may be deleted while the test waits; the last checks accept a
    // form that is deleted or merely hidden.
    QPointer<StudentFormDialog> form = list->form();
    auto* importList = form->findChild<QPushButton*>(QStringLiteral("students.form.import-list"));
    ASSERT_NE(importList, nullptr);
    EXPECT_EQ(importList->text(), QStringLiteral("Importer une liste…"));
    EXPECT_EQ(importList->toolTip(),
        QStringLiteral("Inscrire tout un groupe d'après la liste du secrétariat (scan, PDF ou texte)"));
    QTest::mouseClick(importList, Qt::LeftButton);
    EXPECT_TRUE(hosts.isEmpty()) << "the import opens once the form has gone";
    ASSERT_TRUE(waitUntil([&hosts]() { return !hosts.isEmpty(); }));
    EXPECT_TRUE(!form || !form->isVisible());
    EXPECT_EQ(hosts, QList<QWidget*> { list.get() });
}
