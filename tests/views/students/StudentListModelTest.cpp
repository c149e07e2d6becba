#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include "services/students/StudentsFixture.h"
#include "views/students/StudentListModel.h"

class StudentListModelTest : public StudentsFixture
{
protected:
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
    model.toggleSection(0);
    const QString help = QStringLiteral("Sur cet ordinateur uniquement — inconnu du serveur");
    const QModelIndex local = model.index(model.rowOf(lea));
    ASSERT_TRUE(local.data(StudentListModel::LocalOnlyRole).toBool());
    EXPECT_TRUE(local.data(Qt::ToolTipRole).toString().split(QLatin1Char('\n')).contains(help))
        << local.data(Qt::ToolTipRole).toString().toStdString();
    EXPECT_FALSE(model.index(model.rowOf(tom)).data(Qt::ToolTipRole).toString().contains(help));
}
