/*
 * Checks the focus ring that FlatButtonFocus::apply gives to frameless buttons: it appears when
 * focus arrives by Tab, not by a mouse click, and leaves the size hint alone. Each case builds a
 * new button, Window places it under a line edit, and the ring is measured by counting its pixels.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "support/TestSupport.h"
#include "views/widgets/FlatButtonFocus.h"

namespace {

// The frameless buttons of the screens: flat, or borderless by their style sheet.
struct ButtonCase
{
    const char* label;
    // A factory, because widgets cannot be built before the QApplication exists, as this static
    // table is, and because each Window destroys the button it receives.
    std::function<QAbstractButton*()> make;
};

const ButtonCase buttonCases[] = {
    { "flat",
        []() {
            auto* button = new QPushButton(QStringLiteral("Camille Laurent"));
            button->setFlat(true);
            return button;
        } },
    { "flat, borderless style sheet",
        []() {
            auto* button = new QPushButton(QStringLiteral("Réinitialiser"));
            button->setFlat(true);
            button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; }"));
            return button;
        } },
    { "tool button, borderless style sheet",
        []() {
            auto* button = new QToolButton;
            button->setText(QStringLiteral("Copier le lien"));
            button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 3px 4px; }"));
            return button;
        } },
};

// A line edit, then the button, in a window of their own.
struct Window
{
    // Adding the field and button to the layout makes them children of the window, which then
    // deletes them.
    explicit Window(QAbstractButton* shown)
        : button(shown)
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(button);
        window.show();
        window.activateWindow();
    }

    QWidget window;
    QLineEdit* field = new QLineEdit;
    QAbstractButton* button;
};

TEST(FlatButtonFocusTest, TabShowsTheRingInsideTheButtonAndKeepsItsSize)
{
    for (const ButtonCase& c : buttonCases) {
        SCOPED_TRACE(c.label);
        Window screen(c.make());
        // Taken before apply, so any growth caused by the ring would show.
        const QSize hint = screen.button->sizeHint();
        FlatButtonFocus::apply(screen.button);
        // The second call checks that applying twice still leaves a ring and the same size.
        FlatButtonFocus::apply(screen.button);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen.window));
        screen.field->setFocus();
        QTest::keyClick(screen.field, Qt::Key_Tab);
        ASSERT_TRUE(screen.button->hasFocus());
        EXPECT_GT(TestSupport::focusRingPixels(*screen.button), 40);
        EXPECT_EQ(screen.button->sizeHint(), hint);
    }
}

TEST(FlatButtonFocusTest, AMouseClickLeavesNoRing)
{
    for (const ButtonCase& c : buttonCases) {
        SCOPED_TRACE(c.label);
        Window screen(c.make());
        FlatButtonFocus::apply(screen.button);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen.window));
        // A QToolButton takes focus by Tab only by default, so without this the click would not
        // focus it and the test would prove nothing.
        screen.button->setFocusPolicy(Qt::StrongFocus);
        QTest::mouseClick(screen.button, Qt::LeftButton);
        ASSERT_TRUE(screen.button->hasFocus());
        EXPECT_EQ(TestSupport::focusRingPixels(*screen.button), 0);
    }
}

} // namespace
