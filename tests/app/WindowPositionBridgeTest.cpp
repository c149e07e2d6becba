/*
 * Checks that a window returns to its earlier bottom edge when a sheet, a window-modal dialog on
 * it, closes. The tests start from a shown window with a bridge attached; showing a sheet fills
 * savedBottom(), and closing one moves the window and empties it. Events are processed after moves
 * and closes, so the geometry is read once the change has gone through.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMainWindow>

#include "app/WindowPositionBridge.h"
#include "support/TestSupport.h"

namespace {

class WindowPositionBridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.setGeometry(200, 150, 800, 600);
        window.show();
        QApplication::processEvents();
        bridge = new WindowPositionBridge(&window);
    }

    // The dialog deletes itself once closed, so its pointer must not be used after close().
    QDialog* sheet(QWidget* parent = nullptr)
    {
        auto* dialog = new QDialog(parent ? parent : &window);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        return dialog;
    }

    // One past the last row: without a frame, 150 + 600 gives 750, where QRect::bottom() would
    // give 749.
    int bottom() const { return window.frameGeometry().y() + window.frameGeometry().height(); }

    QMainWindow window;
    WindowPositionBridge* bridge = nullptr;
};

TEST_F(WindowPositionBridgeTest, ClosingASheetPutsTheBottomEdgeBack)
{
    const struct
    {
        const char* name;
        QRect whileOpen; // where the window is moved while the sheet is up; null: not moved
    } cases[] = {
        { "notMoved", QRect() },
        { "movedUp", QRect(260, 40, 800, 600) },
        { "resized", QRect(300, 100, 900, 450) },
    };
    for (const auto& c : cases) {
        window.setGeometry(200, 150, 800, 600);
        QApplication::processEvents();
        const int before = bottom();
        QDialog* dialog = sheet();
        dialog->show();
        ASSERT_EQ(bridge->savedBottom(), before) << c.name;
        if (!c.whileOpen.isNull()) {
            window.setGeometry(c.whileOpen);
            QApplication::processEvents();
        }
        // Closing may change only y. Frame aside, "movedUp" ends at 40 + 600 = 640 and must drop
        // by 110, while "resized" ends at 100 + 450 = 550 and must drop by 200, keeping its new x
        // and size.
        const QRect during = window.frameGeometry();
        dialog->close();
        QApplication::processEvents();
        EXPECT_EQ(bottom(), before) << c.name;
        EXPECT_EQ(window.frameGeometry().x(), during.x()) << c.name;
        EXPECT_EQ(window.frameGeometry().size(), during.size()) << c.name;
        EXPECT_FALSE(bridge->savedBottom().has_value()) << c.name;
    }
}

// One edge is kept, not one per sheet. Frame aside, 700 replaces 750 at the second open; the first
// close brings the window from 780 to 700 and clears the value, so the second close moves nothing.
TEST_F(WindowPositionBridgeTest, SecondOpenOverwritesAndFirstCloseRestoresAndClears)
{
    QDialog* first = sheet();
    first->show();
    window.move(window.x(), window.y() - 50);
    QApplication::processEvents();
    const int secondBottom = bottom();
    QDialog* second = sheet();
    second->show();
    EXPECT_EQ(bridge->savedBottom(), secondBottom);

    window.move(window.x(), window.y() + 80);
    QApplication::processEvents();
    first->close();
    QApplication::processEvents();
    EXPECT_EQ(bottom(), secondBottom);
    EXPECT_FALSE(bridge->savedBottom().has_value());

    window.move(window.x(), window.y() + 30);
    QApplication::processEvents();
    const QRect moved = window.frameGeometry();
    second->close();
    QApplication::processEvents();
    EXPECT_EQ(window.frameGeometry(), moved);
}

TEST_F(WindowPositionBridgeTest, OnlySheetsOfThisWindowCount)
{
    QMainWindow other;
    other.show();
    QWidget* inner = new QWidget(&window);
    const struct
    {
        const char* name;
        QWidget* parent;
        Qt::WindowModality modality;
        bool follows;
    } cases[] = {
        { "sheetOfAnInnerWidget", inner, Qt::WindowModal, true },
        { "sheetOfAnotherWindow", &other, Qt::WindowModal, false },
        { "applicationModal", &window, Qt::ApplicationModal, false },
        { "modeless", &window, Qt::NonModal, false },
    };
    for (const auto& c : cases) {
        auto* dialog = new QDialog(c.parent);
        // Set before show(), since Qt applies a modality only when the dialog is next shown.
        dialog->setWindowModality(c.modality);
        dialog->show();
        EXPECT_EQ(bridge->savedBottom().has_value(), c.follows) << c.name;
        dialog->close();
        delete dialog;
        QApplication::processEvents();
        EXPECT_FALSE(bridge->savedBottom().has_value()) << c.name;
    }
}

} // namespace
