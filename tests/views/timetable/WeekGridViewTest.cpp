/*
 * Drives the week grid as a user would, with clicks, keys and menu actions, and checks what it
 * reports back. The fixture builds a view whose callbacks append to lists, so a test acts on the
 * body or its blocks and then reads those lists. Times are minutes since midnight, and the grid
 * covers Monday to Friday from 08:00 to 18:00 in half hours. The remaining checks concern rights,
 * dimming, the elements offered for free half hours, and the painting of the hour lines.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>

#include "services/courses/CoursesFixture.h"
#include "views/style/Colours.h"
#include "views/timetable/WeekGridBlock.h"
#include "views/timetable/WeekGridBody.h"
#include "views/timetable/WeekGridView.h"

using TestSupport::waitUntil;

namespace {

// The course id is derived from the slot id, "a" giving "course-a", so a test can tell which of
// the two a callback received. `mine` set to false stands for a colleague's slot.
GridSlot gridSlot(const QString& id, int day, const QString& start, const QString& end, bool mine = true)
{
    GridSlot grid;
    grid.slot.id = id;
    grid.slot.courseId = QStringLiteral("course-") + id;
    grid.slot.dayOfWeek = day;
    grid.slot.startTime = start;
    grid.slot.endTime = end;
    grid.courseCode = QStringLiteral("MATH101");
    grid.courseName = QStringLiteral("Analyse");
    grid.isMine = mine;
    return grid;
}

// The arguments of one onCreate call; `start` and `duration` are in minutes.
struct Created
{
    int day;
    int start;
    int duration;
};

// Returns the object names in menu order, which lets one comparison check both the choice and the
// order of the actions. Separators are skipped because they are not choices.
QStringList actionIds(QMenu* menu)
{
    QStringList ids;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            ids.append(action->objectName());
        }
    }
    return ids;
}

} // namespace

class WeekGridViewTest : public CoursesFixture
{
protected:
    // Returns a shown view of fixed size, so that cell rectangles are laid out before a test aims
    // at them. The callbacks capture the fixture, so the view must not outlive the test. The flags
    // are separate: a view may be read-only while creation is allowed, and the tests expect
    // read-only to win.
    std::unique_ptr<WeekGridView> grid(const QList<GridSlot>& slots, bool readOnly, bool canCreate)
    {
        WeekGridView::Callbacks callbacks;
        callbacks.onOpen = [this](const GridSlot& s) { m_opened.append(s.slot.id); };
        callbacks.onOpenCourse = [this](const GridSlot& s) { m_courses.append(s.slot.courseId); };
        callbacks.onDelete = [this](const GridSlot& s) { m_deleted.append(s.slot.id); };
        callbacks.onCreate = [this](int day, int start, int duration) { m_created.append({ day, start, duration }); };
        auto view = std::make_unique<WeekGridView>(*m_access, m_vm.get(), callbacks);
        view->setReadOnly(readOnly);
        view->setCanCreate(canCreate);
        view->setSlots(slots);
        view->resize(900, 700);
        view->show();
        return view;
    }
    // A click in the middle of the half hour of `day` that starts at `start`.
    void clickAt(WeekGridView& view, int day, int start)
    {
        // The event is sent to the body itself, at a position in the body's own coordinates.
        QTest::mouseClick(view.body(), Qt::LeftButton, {}, view.body()->cellRect(day, start).center());
    }

    // These lists only grow during a test, so later expectations include earlier calls, also those
    // from a second view.
    QStringList m_opened;
    QStringList m_courses;
    QStringList m_deleted;
    QList<Created> m_created;
};

// Five clicks give four proposals, since the one at 09:00 falls inside the slot.
TEST_F(WeekGridViewTest, AClickOnAFreeHalfHourProposesTheSlotThereAndATakenOneProposesNothing)
{
    auto view = grid({ gridSlot("a", 1, "08:30", "09:30"), gridSlot("sat", 6, "08:00", "18:00") }, false, true);
    clickAt(*view, 1, 8 * 60); // free although a slot starts at 08:30
    clickAt(*view, 1, 9 * 60); // taken
    clickAt(*view, 1, 9 * 60 + 30); // touches the slot's end: free
    clickAt(*view, 5, 17 * 60 + 30); // the grid's last half hour
    clickAt(*view, 1, 17 * 60 + 30); // the last half hour of Monday too
    ASSERT_EQ(m_created.size(), 4);
    EXPECT_EQ(m_created.at(0).day, 1);
    EXPECT_EQ(m_created.at(0).start, 480);
    // The default length is one hour, and it is not cut short by the slot that starts at 08:30,
    // only 30 minutes later.
    EXPECT_EQ(m_created.at(0).duration, 60);
    EXPECT_EQ(m_created.at(1).start, 570);
    EXPECT_EQ(m_created.at(2).day, 5);
    EXPECT_EQ(m_created.at(2).start, 1050);
    // 17:30 is minute 1050; a full hour would end at 1110, past the grid's end at 1080, so only 30
    // minutes are proposed.
    EXPECT_EQ(m_created.at(2).duration, 30);
    // Only the weekday slot is drawn.
    ASSERT_EQ(view->body()->blocks().size(), 1);
    EXPECT_EQ(view->body()->blocks().at(0)->objectName(), QStringLiteral("schedule.grid.slot.a"));
}

TEST_F(WeekGridViewTest, TheKeyboardWalksTheHalfHoursAndCreatesOnAFreeOne)
{
    auto view = grid({ gridSlot("a", 1, "08:00", "09:00") }, false, true);
    WeekGridBody* body = view->body();
    ASSERT_EQ(body->focusPolicy(), Qt::StrongFocus);
    body->setFocus();
    // The keyboard position starts at the first cell. Return there does nothing because the slot
    // covers it, and the position does not move.
    QTest::keyClick(body, Qt::Key_Return); // Monday 08:00 is taken
    EXPECT_TRUE(m_created.isEmpty());
    // Right goes to Tuesday at 08:00, then two steps down go to 09:00, hence day 2 and minute 540
    // below.
    QTest::keyClick(body, Qt::Key_Right);
    QTest::keyClick(body, Qt::Key_Down);
    QTest::keyClick(body, Qt::Key_Down);
    QTest::keyClick(body, Qt::Key_Return);
    ASSERT_EQ(m_created.size(), 1);
    EXPECT_EQ(m_created.at(0).day, 2);
    EXPECT_EQ(m_created.at(0).start, 9 * 60);
    // The block is reached by Tab and opened with Return.
    WeekGridBlock* block = body->blocks().at(0);
    EXPECT_EQ(block->focusPolicy(), Qt::StrongFocus);
    block->setFocus();
    QTest::keyClick(block, Qt::Key_Return);
    EXPECT_EQ(m_opened, QStringList { "a" });
}

// Editing needs the user's own slot in a view that is not read-only; dimming depends on whose slot
// it is. The slots overlap from 09:00 to 10:00, so both blocks share part of Monday.
TEST_F(WeekGridViewTest, EditableBlocksOfferEditingAndDeletionOthersOnlyTheCourse)
{
    auto editable
        = grid({ gridSlot("mine", 1, "08:00", "10:00"), gridSlot("theirs", 1, "09:00", "11:00", false) }, false, true);
    EXPECT_TRUE(editable->isEditable(editable->gridSlots().at(0)));
    EXPECT_FALSE(editable->isEditable(editable->gridSlots().at(1)));
    EXPECT_TRUE(editable->isDimmed(editable->gridSlots().at(1)));
    // No parent is passed, so the test owns the menu and deletes it through the unique_ptr.
    std::unique_ptr<QMenu> mine(editable->menuFor(editable->gridSlots().at(0), nullptr));
    EXPECT_EQ(actionIds(mine.get()),
        (QStringList {
            "schedule.grid.slot-edit.mine", "schedule.grid.slot-open-course.mine", "schedule.grid.slot-delete.mine" }));
    // Relies on deletion being the last action, as the comparison above has just established.
    mine->actions().last()->trigger();
    EXPECT_EQ(m_deleted, QStringList { "mine" });
    std::unique_ptr<QMenu> theirs(editable->menuFor(editable->gridSlots().at(1), nullptr));
    EXPECT_EQ(actionIds(theirs.get()), QStringList { "schedule.grid.slot-open-course.theirs" });
    theirs->actions().first()->trigger();
    EXPECT_EQ(m_courses, QStringList { "course-theirs" });
    // A click on a colleague's block does nothing.
    QTest::mouseClick(editable->body()->blocks().at(1), Qt::LeftButton);
    EXPECT_TRUE(m_opened.isEmpty());
    QTest::mouseClick(editable->body()->blocks().at(0), Qt::LeftButton);
    EXPECT_EQ(m_opened, QStringList { "mine" });

    // Creation is allowed here on purpose: the read-only flag alone must remove editing, keyboard
    // focus and creation. The user's own block still is not dimmed.
    auto readOnly = grid({ gridSlot("mine", 1, "08:00", "10:00") }, true, true);
    EXPECT_FALSE(readOnly->isEditable(readOnly->gridSlots().at(0)));
    EXPECT_FALSE(readOnly->isDimmed(readOnly->gridSlots().at(0)));
    EXPECT_EQ(readOnly->body()->focusPolicy(), Qt::NoFocus);
    // Tuesday at 08:00 is free, so the silence comes from the read-only state and not from a taken
    // cell.
    clickAt(*readOnly, 2, 8 * 60);
    EXPECT_TRUE(m_created.isEmpty());
    std::unique_ptr<QMenu> menu(readOnly->menuFor(readOnly->gridSlots().at(0), nullptr));
    EXPECT_EQ(actionIds(menu.get()), QStringList { "schedule.grid.slot-open-course.mine" });
}

// Here the view itself allows changes and the slot is the user's own, so the refusal can only come
// from the access service.
TEST_F(WeekGridViewTest, RefusedRightsMakeTheUsersOwnBlockReadOnlyWithoutDimmingIt)
{
    m_synchronised = true;
    // The new state counts only once a refresh has finished, so it is awaited before the view is
    // built.
    TestSupport::await(m_access->refresh());
    auto view = grid({ gridSlot("mine", 1, "08:00", "10:00") }, false, true);
    EXPECT_FALSE(view->isEditable(view->gridSlots().at(0)));
    EXPECT_FALSE(view->isDimmed(view->gridSlots().at(0)));
}

TEST_F(WeekGridViewTest, EveryFreeHalfHourIsAnElementThatCreatesThere)
{
    auto view = grid({ gridSlot("a", 1, "08:30", "09:30") }, false, true);
    // Finds a half hour's button by object name, made of the day and the time as four digits,
    // "1:0930" being Monday at 09:30. Gives null when there is none.
    const auto cell
        = [&view](const char* id) { return view->body()->findChild<QAbstractButton*>(QString::fromLatin1(id)); };
    ASSERT_NE(cell("schedule.grid.add.1:0800"), nullptr);
    EXPECT_EQ(cell("schedule.grid.add.1:0830"), nullptr); // under the slot
    EXPECT_EQ(cell("schedule.grid.add.1:0900"), nullptr);
    ASSERT_NE(cell("schedule.grid.add.1:0930"), nullptr);
    EXPECT_NE(cell("schedule.grid.add.5:1730"), nullptr);
    // 5 days of 20 half hours, less the two the slot covers.
    EXPECT_EQ(view->body()
                  ->findChildren<QAbstractButton*>(QRegularExpression(QStringLiteral("^schedule\\.grid\\.add\\.")))
                  .size(),
        98);
    // The button fills exactly the cell it stands for, so its position agrees with the one used
    // for mouse clicks.
    EXPECT_EQ(cell("schedule.grid.add.1:0800")->geometry(), view->body()->cellRect(1, 8 * 60));
    cell("schedule.grid.add.1:0930")->click();
    ASSERT_EQ(m_created.size(), 1);
    EXPECT_EQ(m_created.at(0).day, 1);
    EXPECT_EQ(m_created.at(0).start, 570);
    // A click with the mouse still reaches the row, once.
    clickAt(*view, 2, 10 * 60);
    // Two and not three: one mouse click must not create through both the body and the button over
    // it.
    ASSERT_EQ(m_created.size(), 2);
    EXPECT_EQ(m_created.at(1).day, 2);

    // Without the creation there is none.
    auto readOnly = grid({}, true, true);
    EXPECT_TRUE(readOnly->body()
                    ->findChildren<QAbstractButton*>(QRegularExpression(QStringLiteral("^schedule\\.grid\\.add\\.")))
                    .isEmpty());
}

// A slot across several hours hides the hour lines under it, in both themes: its card is
// of one colour where a line passes and beside it.
TEST_F(WeekGridViewTest, HourLinesStayUnderTheSlotCards)
{
    // The palette belongs to the whole application, so it is kept here and put back after the loop
    // for the tests that follow.
    const QPalette before = QApplication::palette();
    for (const QPalette& palette : { QApplication::style()->standardPalette(), Colours::darkPalette() }) {
        QApplication::setPalette(palette);
        auto view = grid({ gridSlot("long", 2, "09:00", "12:00") }, false, true);
        QApplication::processEvents();
        auto* block = view->findChild<WeekGridBlock*>();
        ASSERT_TRUE(block);
        const QImage body = view->body()->grab().toImage();
        // The grabbed image is in device pixels while widget geometry is in logical ones. At a
        // ratio of 2, logical x 100 is image column 200.
        const qreal scale = body.devicePixelRatio();
        // Ten o'clock's line, at the right end of the card where no text is drawn.
        const int lineY = view->body()->cellRect(2, 10 * 60).top();
        const int x = block->geometry().right() - 4;
        // The samples must fall well inside the card; close to its edge they could hit the border
        // and say nothing about the line.
        ASSERT_GT(lineY, block->geometry().top() + 4);
        ASSERT_LT(lineY, block->geometry().bottom() - 4);
        const auto at = [&](int y) { return body.pixelColor(QPoint(int(x * scale), int(y * scale))); };
        // Six pixels below the line is plain card. Equal colours mean that the line does not show
        // through, and the palette's window colour tells in a failure which theme it was.
        EXPECT_EQ(at(lineY), at(lineY + 6)) << palette.color(QPalette::Window).name().toStdString();
        // The row just above is compared too, in case the line is painted on that side of the
        // cell's top edge.
        EXPECT_EQ(at(lineY - 1), at(lineY + 6));
    }
    QApplication::setPalette(before);
}
