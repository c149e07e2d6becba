/*
 * Checks FailureAlert, which shows a failure message in a box over a screen, and the MessageBoxes
 * functions that open such boxes and hand back the role of the chosen button. Answers arrive
 * through the event loop, so the tests act on a box and then wait for the message to clear or the
 * callback to run. An answer pushed beforehand stands in for the user and is delivered the same
 * way, without a box in the alert. ScopedAnswers is created ahead of the screens and boxes in each
 * test.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QDialogButtonBox>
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

    // Collects the text of each label that has some and is not hidden inside the box. isVisibleTo
    // asks whether the label would show if the box did, so this also works before the box is on
    // screen. It checks along the way that those labels use plain text. The box must be open, as
    // box() is dereferenced without a test; callers assert that first.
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

    // Members are destroyed in reverse order: the alert goes before the screen it was given, and
    // the answers scope outlasts both.
    MessageBoxes::ScopedAnswers m_answers;
    QWidget m_screen;
    FailureAlert m_alert { &m_screen };
};

TEST_F(FailureAlertTest, ShowsTheMessageAndEscapeClearsIt)
{
    QSignalSpy changed(&m_alert, &FailureAlert::messageChanged);
    m_alert.setMessage(QStringLiteral("Le cours n'a pas pu être enregistré."));
    ASSERT_NE(m_alert.box(), nullptr);
    // box() is read again on each try because the event loop runs in between and the pointer can
    // become null.
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return m_alert.box() && m_alert.box()->isVisible(); }));
    EXPECT_EQ(m_alert.box()->windowTitle(), QStringLiteral("Action impossible"));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Le cours n'a pas pu être enregistré.")));
    const QList<QAbstractButton*> buttons = m_alert.box()->buttons();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.first()->text(), QStringLiteral("OK"));
    EXPECT_TRUE(m_alert.box()->objectName().isEmpty());
    // QPixmap::save does not create folders, so the folder is made first, relative to the working
    // directory.
    QDir().mkpath(QStringLiteral("renders"));
    m_alert.box()->grab().save(QStringLiteral("renders/failure-alert.png"));

    QTest::keyClick(m_alert.box(), Qt::Key_Escape);
    EXPECT_TRUE(TestSupport::waitUntil([&]() { return !m_alert.message().has_value(); }));
    EXPECT_EQ(m_alert.box(), nullptr);
    // One signal comes from setting the message and one from Escape clearing it.
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(FailureAlertTest, OkClosesAndALaterFailureShowsAgain)
{
    m_alert.setMessage(QStringLiteral("Première"));
    ASSERT_NE(m_alert.box(), nullptr);
    QTest::mouseClick(m_alert.box()->buttons().first(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !m_alert.message().has_value(); }));
    // Once the first box is gone the screen has no current one, so the second message has to open
    // its own.
    EXPECT_EQ(MessageBoxes::current(&m_screen), nullptr);

    m_alert.setMessage(QStringLiteral("Seconde"));
    ASSERT_NE(m_alert.box(), nullptr);
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Seconde")));
}

TEST_F(FailureAlertTest, FormattingSyntaxIsShownLiterally)
{
    // The tags and the entity would change if a label read them as rich text, and %1 could be
    // replaced if the message were used as a QString::arg pattern.
    const QString message = QStringLiteral("100 % <b>échoué</b> [%1] &amp; {x}");
    m_alert.setMessage(message);
    ASSERT_NE(m_alert.box(), nullptr);
    EXPECT_TRUE(shownTexts().contains(message));
}

TEST_F(FailureAlertTest, EmptyMessageStillShowsTitleAndOk)
{
    // The message is an optional, so an empty string still counts as a message and opens the box.
    // shownTexts skips empty labels, which leaves just the title.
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
    // The queued answer is taken without a box, but the message stays set until the event loop
    // delivers that answer.
    EXPECT_EQ(m_alert.message(), QStringLiteral("Réseau indisponible"));
    EXPECT_TRUE(TestSupport::waitUntil([&]() { return !m_alert.message().has_value(); }));
    EXPECT_EQ(MessageBoxes::pendingAnswers(), 0);
}

TEST(MessageBoxesTest, AnswerOfAClosedScreenIsDropped)
{
    MessageBoxes::ScopedAnswers answers;
    MessageBoxes::pushNextAnswer(QMessageBox::AcceptRole);
    // Declared outside the inner block so that it is still alive if the callback runs after the
    // screen is destroyed.
    bool called = false;
    {
        QWidget screen;
        MessageBoxes::open(&screen,
            { QStringLiteral("Supprimer ?"), QString(), {}, QMessageBox::NoIcon },
            [&called](QMessageBox::ButtonRole) { called = true; });
    }
    // Gives a late answer its chance to arrive; without this the check would pass even if the
    // callback were still waiting.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

// A box's buttons carry the identifiers their caller names and stand in the box's
// button row, in the order the platform gives their roles (the same as a row of
// the same roles laid out on its own).
TEST(MessageBoxesTest, ButtonsCarryTheirIdentifiersInThePlatformsOrder)
{
    MessageBoxes::ScopedAnswers answers;
    QWidget screen;
    screen.show();
    const QList<MessageBoxes::Button> buttons {
        { QStringLiteral("Supprimer"), QMessageBox::DestructiveRole, QStringLiteral("demo.delete-confirm.confirm") },
        { QStringLiteral("Annuler"), QMessageBox::RejectRole, QStringLiteral("demo.delete-confirm.cancel") },
        { QStringLiteral("Afficher"), QMessageBox::ActionRole, QStringLiteral("demo.delete-confirm.show") },
    };
    // InvalidRole marks that no answer has come yet, and the wait at the end relies on it.
    QMessageBox::ButtonRole answered = QMessageBox::InvalidRole;
    QMessageBox* box = MessageBoxes::open(&screen,
        { QStringLiteral("Supprimer ?"), QString(), buttons, QMessageBox::Warning },
        [&answered](QMessageBox::ButtonRole role) { answered = role; });
    ASSERT_TRUE(box);
    auto* row = box->findChild<QDialogButtonBox*>();
    ASSERT_TRUE(row);
    // The order of roles depends on the platform, so the expected one is read from a plain button
    // box with the same texts and roles instead of being written out.
    QDialogButtonBox reference;
    for (const MessageBoxes::Button& button : buttons) {
        auto* shown = box->findChild<QPushButton*>(button.id);
        ASSERT_TRUE(shown) << button.id.toStdString();
        EXPECT_EQ(shown->text(), button.text);
        EXPECT_TRUE(row->buttons().contains(shown)) << button.id.toStdString();
        // The cast works because the two Qt enums give these roles the same values.
        reference.addButton(button.text, QDialogButtonBox::ButtonRole(button.role))->setObjectName(button.id);
    }
    // Positions mean nothing until the layouts have run, so both rows are shown and events
    // processed before x() is compared.
    box->show();
    reference.show();
    QApplication::processEvents();
    const auto order = [](QDialogButtonBox& buttonRow) {
        QList<QPushButton*> found = buttonRow.findChildren<QPushButton*>();
        std::sort(found.begin(), found.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
        QStringList names;
        for (QPushButton* button : found) {
            names.append(button->objectName());
        }
        return names;
    };
    EXPECT_EQ(order(*row), order(reference));

    box->findChild<QPushButton*>(QStringLiteral("demo.delete-confirm.cancel"))->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return answered != QMessageBox::InvalidRole; }));
    EXPECT_EQ(answered, QMessageBox::RejectRole);
}

} // namespace

// Return in a box that offers a destructive answer gives the reject answer: the
// destructive button is never the default one.
TEST(MessageBoxesTest, ReturnNeverConfirmsADestructiveAnswer)
{
    MessageBoxes::ScopedAnswers answers;
    QWidget screen;
    screen.resize(400, 300);
    screen.show();
    std::optional<QMessageBox::ButtonRole> answer;
    QMessageBox* box = MessageBoxes::open(&screen,
        { QStringLiteral("Supprimer « 2025-2026 » ?"),
            QString(),
            { { QStringLiteral("Supprimer"), QMessageBox::DestructiveRole, QStringLiteral("delete") },
                { QStringLiteral("Annuler"), QMessageBox::RejectRole, QStringLiteral("cancel") } },
            QMessageBox::Warning },
        [&answer](QMessageBox::ButtonRole role) { answer = role; });
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return box->isVisible(); }));
    EXPECT_EQ(box->defaultButton(), box->findChild<QPushButton*>(QStringLiteral("cancel")));
    // In a QDialog, an autoDefault button becomes the default when it gets focus, so the delete
    // button must not have that property either.
    EXPECT_FALSE(box->findChild<QPushButton*>(QStringLiteral("delete"))->autoDefault());
    // The key goes to the box itself, not to a button, so the default button decides the answer.
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return answer.has_value(); }));
    EXPECT_EQ(*answer, QMessageBox::RejectRole);
}
