#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "platform/AppError.h"
#include "support/TestSupport.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/MessageBoxes.h"

namespace {

QB_DECLARE_ERROR(CoursesTestError, AppError)

class FailureAlertTest : public ::testing::Test
{
protected:
    FailureAlertTest()
    {
        m_screen.resize(400, 300);
        m_screen.show();
    }

    QStringList shownTexts() const
    {
        QStringList texts;
        for (const QLabel* label : m_alert.box()->findChildren<QLabel*>()) {
            if (label->isVisibleTo(m_alert.box()) && !label->text().isEmpty()) {
                texts.append(label->text());
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
            }
        }
        return texts;
    }

    MessageBoxes::ScopedAnswers m_answers;
    QWidget m_screen;
    FailureAlert m_alert { &m_screen };
};

TEST_F(FailureAlertTest, ShowsTheMessageAndEscapeClearsIt)
{
    QSignalSpy changed(&m_alert, &FailureAlert::messageChanged);
    m_alert.setMessage(QStringLiteral("Le cours n'a pas pu être enregistré."));
    ASSERT_NE(m_alert.box(), nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return m_alert.box() && m_alert.box()->isVisible(); }));
    EXPECT_EQ(m_alert.box()->windowTitle(), QStringLiteral("Action impossible"));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Le cours n'a pas pu être enregistré.")));
    const QList<QAbstractButton*> buttons = m_alert.box()->buttons();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.first()->text(), QStringLiteral("OK"));
    EXPECT_TRUE(m_alert.box()->objectName().isEmpty());
    QDir().mkpath(QStringLiteral("renders"));
    m_alert.box()->grab().save(QStringLiteral("renders/failure-alert.png"));

    QTest::keyClick(m_alert.box(), Qt::Key_Escape);
    EXPECT_TRUE(TestSupport::waitUntil([&]() { return !m_alert.message().has_value(); }));
    EXPECT_EQ(m_alert.box(), nullptr);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(FailureAlertTest, OkClosesAndALaterFailureShowsAgain)
{
    m_alert.setMessage(QStringLiteral("Première"));
    ASSERT_NE(m_alert.box(), nullptr);
    QTest::mouseClick(m_alert.box()->buttons().first(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !m_alert.message().has_value(); }));
    EXPECT_EQ(MessageBoxes::current(&m_screen), nullptr);

    m_alert.setMessage(QStringLiteral("Seconde"));
    ASSERT_NE(m_alert.box(), nullptr);
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Seconde")));
}

TEST_F(FailureAlertTest, FormattingSyntaxIsShownLiterally)
{
    const QString message = QStringLiteral("100 % <b>échoué</b> [%1] &amp; {x}");
    m_alert.setMessage(message);
    ASSERT_NE(m_alert.box(), nullptr);
    EXPECT_TRUE(shownTexts().contains(message));
}

TEST_F(FailureAlertTest, EmptyMessageStillShowsTitleAndOk)
{
    m_alert.setMessage(QString());
    ASSERT_NE(m_alert.box(), nullptr);
    EXPECT_EQ(shownTexts(), QStringList { QStringLiteral("Action impossible") });
    EXPECT_EQ(m_alert.box()->buttons().size(), 1);
}

TEST_F(FailureAlertTest, ReportsTheFrenchMessageOfOurErrors)
{
    m_alert.report(CoursesTestError(QStringLiteral("Ce cours n'existe plus.")));
    EXPECT_EQ(m_alert.message(), QStringLiteral("Ce cours n'existe plus."));
}

TEST_F(FailureAlertTest, QueuedAnswerDismissesWithoutShowing)
{
    MessageBoxes::pushNextAnswer(QMessageBox::RejectRole);
    m_alert.setMessage(QStringLiteral("Réseau indisponible"));
    EXPECT_EQ(m_alert.box(), nullptr);
    EXPECT_EQ(m_alert.message(), QStringLiteral("Réseau indisponible"));
    EXPECT_TRUE(TestSupport::waitUntil([&]() { return !m_alert.message().has_value(); }));
    EXPECT_EQ(MessageBoxes::pendingAnswers(), 0);
}

TEST(MessageBoxesTest, AnswerOfAClosedScreenIsDropped)
{
    MessageBoxes::ScopedAnswers answers;
    MessageBoxes::pushNextAnswer(QMessageBox::AcceptRole);
    bool called = false;
    {
        QWidget screen;
        MessageBoxes::open(&screen,
            { QStringLiteral("Supprimer ?"), QString(), {}, QMessageBox::NoIcon },
            [&called](QMessageBox::ButtonRole) { called = true; });
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

} // namespace
