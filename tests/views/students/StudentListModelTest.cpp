/*
 * Checks what StudentListModel gives for section headers and local-only students, and what
 * StudentRowDelegate says at a point of a row. Each test writes its students and enrolments
 * through the fixture, calls load(), then builds a model over the loaded store and the settings.
 * The roles are read straight from the model's indexes, with no view involved.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QStyleOptionViewItem>

#include "services/students/StudentsFixture.h"
#include "views/students/StudentListModel.h"
#include "views/students/StudentRowDelegate.h"

class StudentListModelTest : public StudentsFixture
{
protected:
    // Adds the student and enrols it in the fixture's year, two separate writes. The id is
    // returned because a test needs it to find the row or to mark the student.
    QString enrolled(const QString& last, const QString& first, const QVariant& group)
    {
        const QString id = addStudent(last, first, QVariant());
        enrol(id, m_year, group);
        return id;
    }
};

// A header gives its count while the list is folded or open, and its title alone while a
// search opens every section.
TEST_F(StudentListModelTest, HeadersShowTheirTitleAloneDuringASearch)
{
    enrolled(QStringLiteral("Dubois"), QStringLiteral("Léa"), QStringLiteral("BAC1A"));
    enrolled(QStringLiteral("Adam"), QStringLiteral("Tom"), QStringLiteral("BAC1A"));
    load();
    StudentListModel model(*m_store, m_settings);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(model.index(0).data(StudentListModel::IsHeaderRole).toBool());
    EXPECT_EQ(model.index(0).data(StudentListModel::CountLabelRole).toString(), QStringLiteral("2 étudiants"));

    model.setSearchText(QStringLiteral("dub"));
    ASSERT_TRUE(model.index(0).data(StudentListModel::IsHeaderRole).toBool());
    EXPECT_EQ(model.index(0).data(StudentListModel::SectionTitleRole).toString(), QStringLiteral("BAC 1A"));
    // An invalid value, not an empty string, is how the model says that a header has no count to
    // show.
    EXPECT_FALSE(model.index(0).data(StudentListModel::CountLabelRole).isValid());

    model.setSearchText(QString());
    EXPECT_EQ(model.index(0).data(StudentListModel::CountLabelRole).toString(), QStringLiteral("2 étudiants"));
}

// The row of a student kept on this computer only says, where its "local" badge shows,
// what the badge means.
TEST_F(StudentListModelTest, ALocalOnlyStudentsRowSaysWhatItsBadgeMeans)
{
    const QString lea = enrolled(QStringLiteral("Dubois"), QStringLiteral("Léa"), QStringLiteral("BAC1A"));
    const QString tom = enrolled(QStringLiteral("Adam"), QStringLiteral("Tom"), QStringLiteral("BAC1A"));
    exec(QStringLiteral("INSERT INTO local_only (entity, record_id) VALUES ('students', ?)"), { lea });
    load();
    StudentListModel model(*m_store, m_settings);
    // Toggled before rowOf() is asked, because row numbers depend on which sections are open.
    model.toggleSection(0);
    const QString help = QStringLiteral("Sur cet ordinateur uniquement — inconnu du serveur");
    const QModelIndex local = model.index(model.rowOf(lea));
    ASSERT_TRUE(local.data(StudentListModel::LocalOnlyRole).toBool());
    // The help of whatever stands under the pointer across a row drawn 400 wide.
    const auto helps = [](const QModelIndex& index) {
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 400, 48);
        option.font = QApplication::font();
        QStringList out;
        // Steps of 2 sample 24 × 200 = 4800 points, so the badge is found without knowing its
        // place; a zone under 2 pixels wide could be missed.
        for (int y = 0; y < 48; y += 2) {
            for (int x = 0; x < 400; x += 2) {
                out.append(StudentRowDelegate::helpAt(option, index, QPoint(x, y)));
            }
        }
        return out;
    };
    EXPECT_TRUE(helps(local).contains(help));
    EXPECT_FALSE(helps(model.index(model.rowOf(tom))).contains(help));
}
