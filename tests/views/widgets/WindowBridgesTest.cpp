/*
 * Checks that closing a window first asks the callback of a WindowCloseGuard and only then reaches
 * the window's own closeEvent(), and that a WindowHandle can close it without the question. The
 * guard sits on a child screen, and the handle learns its window only once that screen is shown,
 * so the fixture waits for this before a test body runs. A last test covers double clicks in a
 * list, which run an action on rows only.
 */
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QListWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "support/TestSupport.h"
#include "views/lists/ListDoubleClick.h"
#include "views/widgets/WindowCloseGuard.h"
#include "views/widgets/WindowHandle.h"

namespace {

// A window with its own close handling, which may refuse too.
class OwnWindow : public QWidget
{
public:
    bool refuse = false;
    // Counts only the close events that the guard lets through.
    int closeEvents = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++closeEvents;
        // A close event arrives accepted, so leaving it alone lets the window close.
        if (refuse) {
            event->ignore();
        }
    }
};

class WindowCloseGuardTest : public ::testing::Test
{
protected:
    WindowCloseGuardTest()
    {
        auto* layout = new QVBoxLayout(&m_window);
        layout->addWidget(m_screen);
        m_guard = new WindowCloseGuard(
            m_screen,
            [this]() {
                ++m_asked;
                // Read at each request, so a test can change the answer after the guard is built.
                return m_allow;
            },
            &m_handle);
        m_window.show();
        // The handle may be filled only after show() has returned, and the tests rely on it.
        TestSupport::waitUntil([this]() { return m_handle.window() != nullptr; });
    }

    OwnWindow m_window;
    QWidget* m_screen = new QWidget(&m_window);
    WindowHandle m_handle;
    WindowCloseGuard* m_guard = nullptr;
    bool m_allow = false;
    int m_asked = 0;
};

TEST_F(WindowCloseGuardTest, RefusalKeepsTheWindowOpen)
{
    EXPECT_EQ(m_handle.window(), &m_window);
    EXPECT_FALSE(m_window.close());
    EXPECT_TRUE(m_window.isVisible());
    EXPECT_EQ(m_asked, 1);
    // A refusal by the guard stops the event before the window's own handler sees it.
    EXPECT_EQ(m_window.closeEvents, 0);
}

TEST_F(WindowCloseGuardTest, AllowedCloseStillAsksTheWindowItself)
{
    m_allow = true;
    // The guard agrees but the window does not: both must consent, and the window has the last
    // word.
    m_window.refuse = true;
    EXPECT_FALSE(m_window.close());
    EXPECT_EQ(m_window.closeEvents, 1);
    m_window.refuse = false;
    EXPECT_TRUE(m_window.close());
    EXPECT_FALSE(m_window.isVisible());
}

TEST_F(WindowCloseGuardTest, HandleClosesWithoutAsking)
{
    m_handle.closeWithoutAsking();
    EXPECT_FALSE(m_window.isVisible());
    EXPECT_EQ(m_asked, 0);
}

TEST_F(WindowCloseGuardTest, RepeatedUpdatesKeepOneGuard)
{
    // If each update added another guard instead of replacing the callback, a single close would
    // ask more than once.
    for (int i = 0; i < 5; ++i) {
        m_guard->setShouldClose([this]() {
            ++m_asked;
            return false;
        });
    }
    // Gives any queued installation the chance to run before the close is tried.
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_window.close());
    EXPECT_EQ(m_asked, 1);
}

TEST(WindowCloseGuardAloneTest, ScreenNeverShownInstallsNothing)
{
    QWidget screen;
    WindowHandle handle;
    new WindowCloseGuard(
        &screen, []() { return false; }, &handle);
    // Even after the event loop has run, a screen that was never shown gives the handle no window.
    QCoreApplication::processEvents();
    EXPECT_EQ(handle.window(), nullptr);
}

TEST(ListDoubleClickTest, RowsRunTheActionButEmptySpaceDoesNot)
{
    QListWidget list;
    list.resize(200, 300);
    list.addItems({ QStringLiteral("Dubois"), QStringLiteral("Martin") });
    int calls = 0;
    QString selected;
    ListDoubleClick::install(&list, [&]() {
        ++calls;
        selected = list.currentItem() ? list.currentItem()->text() : QString();
    });
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    const QPoint row = list.visualItemRect(list.item(1)).center();
    // The single click must not run the action, so the count is 1 after both gestures. By the time
    // the action runs, "Martin" has to be the current item.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, row);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(selected, QStringLiteral("Martin"));
    // Near the bottom of a list 300 pixels high, well below its two rows. "Martin" was selected
    // before, but an earlier selection must not be enough to run the action.
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, QPoint(100, 280));
    EXPECT_EQ(calls, 1);
}

} // namespace
