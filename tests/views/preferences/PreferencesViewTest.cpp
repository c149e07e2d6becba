/*
 * Checks the settings window as a whole: which widget stands for each pane, the sidebar, the
 * keyboard path, the shared failure alert, what is read on showing, and rendering in both themes.
 * Each test builds a PreferencesView from the fixture's services, at times with the store or the
 * pane factory replaced, and a remembered pane is chosen by writing the selected tab to
 * m_settings. Tests of keyboard focus first need the window exposed and activated, because Qt
 * reports no focus widget for an inactive application.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
#include <QStyle>
#include <QTest>
#include <QToolButton>

#include "db/DatabaseError.h"
#include "services/preferences/PreferencesStore.h"
#include "views/preferences/AdvancedPane.h"
#include "views/preferences/BackupsPane.h"
#include "views/preferences/DisplayPane.h"
#include "views/preferences/InstitutionPane.h"
#include "views/preferences/PreferencesFixture.h"
#include "views/preferences/PreferencesView.h"
#include "views/style/Colours.h"
#include "views/widgets/FailureAlert.h"

namespace {

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class PreferencesWindowTest : public PreferencesFixture
{
};

TEST_F(PreferencesWindowTest, PanesOfOtherAreasComeFromTheOwnerOrSayTheyComeLater)
{
    PreferencesServices s = services();
    // A null answer leaves the pane to the window, which then shows its "later" label for import
    // and export. The number in that label's name is the pane's: 3 has one here, while 4, the
    // synchronisation pane, was supplied and has none.
    s.paneFactory = [](PreferencesPane pane, QWidget*) -> QWidget* {
        if (pane != PreferencesPane::sync) {
            return nullptr;
        }
        // Created without a parent. The lookup below finds it inside the view, which shows that it
        // was taken in and will be deleted with it.
        auto* given = new QLabel(QStringLiteral("Synchronisation du propriétaire"));
        given->setObjectName(QStringLiteral("owner.sync"));
        return given;
    };
    PreferencesView view(s);
    EXPECT_NE(view.findChild<QLabel*>(QStringLiteral("owner.sync")), nullptr);
    EXPECT_EQ(view.pane(PreferencesPane::sync)->objectName(), QStringLiteral("owner.sync"));
    auto* later = view.findChild<QLabel*>(QStringLiteral("prefs.pane.3.later"));
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->text(),
        QStringLiteral("La fonction « Import / Export » arrive dans une prochaine version de Quillbrook."));
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("prefs.pane.4.later")), nullptr);
}

TEST_F(PreferencesWindowTest, TheSidebarToggleHidesAndShowsItsColumn)
{
    PreferencesView view(services());
    view.show();
    auto* toggle = view.findChild<QToolButton*>(QStringLiteral("prefs.toolbar.sidebar-toggle"));
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("prefs.sidebar"))->width(), PreferencesView::sidebarWidth);
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Masquer la barre latérale"));
    // The tooltip names what the next click will do, so it changes along with the state: "Masquer"
    // while the column is shown, "Afficher" while it is hidden.
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(view.sidebarShown());
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Afficher la barre latérale"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(view.sidebarShown());
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Masquer la barre latérale"));
    EXPECT_EQ(view.minimumSize(), QSize(720, 460));
    EXPECT_EQ(view.maximumHeight(), PreferencesView::maximumContentHeight);
}

// Every stop of Tab shows where the keyboard is: from the title row's toggle, Tab
// reaches the pane's first field, never its scrolling holder.
TEST_F(PreferencesWindowTest, TabGoesFromTheTitleRowToThePanesFirstField)
{
    PreferencesView view(services());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.activateWindow();
    auto* toggle = view.findChild<QToolButton*>(QStringLiteral("prefs.toolbar.sidebar-toggle"));
    // Starting from a known widget makes the next stop predictable, whatever had the focus when
    // the window opened.
    toggle->setFocus(Qt::TabFocusReason);
    QTest::keyClick(toggle, Qt::Key_Tab);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    // The class name is printed on failure, as it tells at once which widget took the focus
    // instead of the line edit.
    EXPECT_EQ(qobject_cast<QScrollArea*>(focused), nullptr) << focused->metaObject()->className();
    EXPECT_NE(qobject_cast<QLineEdit*>(focused), nullptr) << focused->metaObject()->className();
    EXPECT_TRUE(view.pane(PreferencesPane::institution)->isAncestorOf(focused));
}

// Opened again on the pane it showed last, the window has the keyboard on that pane's
// entry: an arrow goes on to the next pane.
TEST_F(PreferencesWindowTest, TheArrowsGoOnFromTheRememberedPane)
{
    // The setting must be there before the view is built, as this is how a reopened window finds
    // its last pane.
    m_settings.setInt(QString::fromLatin1(PreferencesView::selectedTabKey), int(PreferencesPane::transfer));
    PreferencesView view(services());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.activateWindow();
    ASSERT_EQ(view.shownPane(), PreferencesPane::transfer);
    // The test gives the focus to nothing itself: the key goes to whatever the window focused on
    // opening, and that is the point being checked. From the transfer pane, Down must lead to the
    // synchronisation pane.
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, Qt::Key_Down);
    EXPECT_EQ(view.shownPane(), PreferencesPane::sync);
}

TEST_F(PreferencesWindowTest, APanesFailureIsShownInTheWindowsOneAlert)
{
    PreferencesServices s = services();
    // The store throws when it asks for its queue. It stands before the view so that it is
    // destroyed after it, the services keeping only its address.
    PreferencesStore failing([]() -> DatabaseQueue& { throw DatabaseError(QStringLiteral("Base fermée.")); });
    s.store = &failing;
    PreferencesView view(s);
    view.show();
    TestSupport::await(view.advancedPane()->clearTombstones());
    ASSERT_TRUE(view.failureAlert()->message());
    // The message joins what was not done with the error's own text, here "Base fermée.", so the
    // cause given by the database reaches the user.
    EXPECT_EQ(*view.failureAlert()->message(), QStringLiteral("Marqueurs non supprimés : Base fermée."));
    EXPECT_EQ(FailureAlert::title(), QStringLiteral("Action impossible"));
}

TEST_F(PreferencesWindowTest, ShowingTheWindowReadsTheRememberedFolderAndTheLogo)
{
    PreferencesView view(services());
    EXPECT_FALSE(view.backupsPane()->folderPath());
    QTemporaryDir folder;
    // Written after the view is built and before it is shown, so the path found below can only
    // have been read on showing.
    m_settings.setString(QStringLiteral("preferences.backup.destinationBookmark"), folder.path());
    view.show();
    // Both sides are compared as absolute paths, so a difference in notation does not fail the
    // test.
    EXPECT_EQ(view.backupsPane()->folderPath(), QDir(folder.path()).absolutePath());
    // An empty logo path leaves the preview as it is.
    EXPECT_FALSE(view.institutionPane()->logoImage());
}

TEST_F(PreferencesWindowTest, EveryPaneRendersInLightAndDark)
{
    const std::pair<const char*, QPalette> looks[] = {
        { "light", QApplication::style()->standardPalette() },
        { "dark", Colours::darkPalette() },
    };
    // The palette is that of the whole application, so it is kept here and put back at the end for
    // the tests that follow.
    const QPalette original = QApplication::palette();
    addTeacher(QStringLiteral("Léa"), QStringLiteral("Dubois"));
    for (const auto& [name, palette] : looks) {
        QApplication::setPalette(palette);
        // A new view for each look, built once the palette is set, so that no widget keeps colours
        // from the previous one.
        PreferencesView view(services());
        view.resize(820, 640);
        view.show();
        for (PreferencesPane pane : PreferencesPanes::all()) {
            // The pane is changed through the setting, and the short wait lets the window switch
            // and lay itself out before it is drawn.
            m_settings.setInt(QStringLiteral("preferences.selectedTab"), static_cast<int>(pane));
            QTest::qWait(30);
            EXPECT_EQ(view.shownPane(), pane);
            // Pane and look make up the name, so the display pane in dark is saved as prefs-1-dark
            // and no picture replaces another.
            EXPECT_TRUE(TestSupport::saveRender(
                view, QStringLiteral("prefs-%1-%2").arg(static_cast<int>(pane)).arg(QString::fromLatin1(name)), false));
        }
        // The whole of the two long panes, beyond the window's height.
        EXPECT_TRUE(TestSupport::saveRender(
            *view.institutionPane(), QStringLiteral("prefs-0-full-%1").arg(QString::fromLatin1(name))));
        EXPECT_TRUE(TestSupport::saveRender(
            *view.displayPane(), QStringLiteral("prefs-1-full-%1").arg(QString::fromLatin1(name))));
    }
    QApplication::setPalette(original);
}

} // namespace
