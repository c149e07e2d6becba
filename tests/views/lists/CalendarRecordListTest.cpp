/*
 * Shows real CalendarRecordList widgets and drives them by mouse, keyboard, scrolling, new records
 * and a changing date. Days, month headers and rows are found by object names made of the list's
 * own name followed by "day.", "month." or "record." and a key. Signal spies tell selections made
 * by the list from those imposed on it. Events are often processed between an action and its
 * check, because the list makes its widgets again or only as they are needed. A widget pointer
 * kept across such a step may therefore be stale.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "views/lists/CalendarRecordList.h"

namespace {

// The dot key is derived from the id, so records with different ids never share a mark.
CalendarRecord rec(const QString& id, std::optional<QString> day, const QString& sortKey = {})
{
    return CalendarRecord { id, std::move(day), QStringLiteral("k-") + id, QColor(Qt::blue), sortKey };
}

QString evaluations(int n)
{
    return QString::number(n) + (n < 2 ? QStringLiteral(" évaluation") : QStringLiteral(" évaluations"));
}

// A list of evaluations shown in a window of its own that the keyboard can reach, today
// being 10 March 2025.
std::unique_ptr<CalendarRecordList> shownEvaluations(const QList<CalendarRecord>& records, int height)
{
    auto list = std::make_unique<CalendarRecordList>(QStringLiteral("grades.list"),
        FutureMonths::Collapsed,
        evaluations,
        [](const QString& id) { return new QLabel(QStringLiteral("Évaluation ") + id); },
        CalendarRecordList::MenuFiller {});
    // Set before the records and the first display, so that the real date plays no part in what is
    // opened and selected.
    list->setTodayProvider([]() { return QStringLiteral("2025-03-10"); });
    list->setRecords(records, records);
    list->resize(360, height);
    list->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    // Keyboard focus needs an active window, so activation is requested once the window is
    // exposed.
    list->activateWindow();
    return list;
}

class CalendarList : public ::testing::Test
{
protected:
    // "a" and "b" share a day although "b" carries a time, "feb" lies in a month that starts
    // closed, and "undated" has no day.
    QList<CalendarRecord> records {
        rec("today", QStringLiteral("2025-03-10")),
        rec("a", QStringLiteral("2025-03-04"), "1"),
        rec("b", QStringLiteral("2025-03-04T14:00:00Z"), "2"),
        rec("feb", QStringLiteral("2025-02-12")),
        rec("undated", std::nullopt),
    };
    CalendarRecordList list { QStringLiteral("grades.list"),
        FutureMonths::Collapsed,
        evaluations,
        [](const QString& id) { return new QLabel(QStringLiteral("Évaluation ") + id); },
        {} };
    // The spies follow the list in declaration order and exist before SetUp shows it, so they also
    // catch the selection made on first display.
    QSignalSpy selections { &list, &CalendarRecordList::selectedIdChanged };
    QSignalSpy edits { &list, &CalendarRecordList::editRequested };

    void SetUp() override
    {
        list.setTodayProvider([]() { return QStringLiteral("2025-03-10"); });
        list.setRecords(records, records);
        list.resize(360, 900);
        list.show();
        QCoreApplication::processEvents();
    }

    // Gives null when no such widget has been made, which the tests use to check that a row is
    // absent.
    template <typename T = QWidget> T* find(const QString& id) { return list.findChild<T*>(id); }
};

} // namespace

TEST_F(CalendarList, ComingOnScreenOpensTheMonthAndSelectsTodaysOnlyRecord)
{
    EXPECT_EQ(list.expandedMonths(), QSet<QString> { "2025-03" });
    EXPECT_EQ(list.selectedDay(), QString("2025-03-10"));
    EXPECT_EQ(list.selectedId(), QString("today"));
    // Setting the records and showing the list report the automatic selection once between them,
    // not once each.
    ASSERT_EQ(selections.count(), 1);
    EXPECT_EQ(selections.at(0).at(0).toString(), QStringLiteral("today"));

    auto* header = find<QAbstractButton>("grades.list.month.2025-03");
    ASSERT_NE(header, nullptr);
    // The tooltip names what a click would do: an open month offers to fold, a closed one to show.
    EXPECT_EQ(header->toolTip(), QStringLiteral("Replier Mars 2025"));
    EXPECT_EQ(find<QAbstractButton>("grades.list.month.2025-02")->toolTip(), QStringLiteral("Afficher Février 2025"));
    EXPECT_NE(find("grades.list.record.undated"), nullptr);
    EXPECT_NE(find("grades.list.record.today"), nullptr);
    EXPECT_EQ(find("grades.list.record.feb"), nullptr); // reached only through its month's calendar
    EXPECT_EQ(find("grades.list.day.2025-03-04")->toolTip(), QStringLiteral("4 mars — 2 évaluations"));
    EXPECT_EQ(find("grades.list.day.2025-03-05")->toolTip(), QStringLiteral("5 mars — rien ce jour-là"));
}

TEST_F(CalendarList, ChoosingADayListsItsRecordsAndClickSelectsDoubleClickEdits)
{
    QTest::mouseClick(find("grades.list.day.2025-03-04"), Qt::LeftButton);
    // The rows of the chosen day have to be made before they can be looked up.
    QCoreApplication::processEvents();
    EXPECT_EQ(list.selectedDay(), QString("2025-03-04"));
    EXPECT_FALSE(list.selectedId()); // two records, none selected
    ASSERT_NE(find("grades.list.record.a"), nullptr);
    ASSERT_NE(find("grades.list.record.b"), nullptr);

    // Looked up only now: rows that existed before the day was chosen may have been replaced.
    QWidget* rowA = find("grades.list.record.a");
    QTest::mouseClick(rowA, Qt::LeftButton);
    EXPECT_EQ(list.selectedId(), QString("a"));
    EXPECT_EQ(selections.last().at(0).toString(), QStringLiteral("a"));
    EXPECT_EQ(edits.count(), 0);

    QTest::mouseDClick(find("grades.list.record.b"), Qt::LeftButton);
    // The double click selects its row and also asks for one edit; the single click above selected
    // without asking.
    EXPECT_EQ(list.selectedId(), QString("b"));
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(edits.at(0).at(0).toString(), QStringLiteral("b"));

    // A third click of the same burst selects again without editing.
    QTest::mouseClick(find("grades.list.record.a"), Qt::LeftButton);
    EXPECT_EQ(list.selectedId(), QString("a"));
    EXPECT_EQ(edits.count(), 1);
}

TEST_F(CalendarList, ADayWithoutMarksDoesNothing)
{
    // The display itself has already reported one selection, so the count is compared with this
    // value and not with zero.
    const int before = int(selections.count());
    QTest::mouseClick(find("grades.list.day.2025-03-05"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(list.selectedDay(), QString("2025-03-10"));
    EXPECT_EQ(selections.count(), before);
}

TEST_F(CalendarList, TheScreensSelectionOpensItsMonthWithoutBeingReportedBack)
{
    const int before = int(selections.count());
    list.setSelectedId(QStringLiteral("feb"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(list.expandedMonths().contains("2025-02"));
    EXPECT_EQ(list.selectedDay(), QString("2025-02-12"));
    EXPECT_NE(find("grades.list.record.feb"), nullptr);
    // A selection set from outside is not signalled, otherwise a screen that answers the signal by
    // setting the selection would hear its own change.
    EXPECT_EQ(selections.count(), before);

    QTest::mouseClick(find("grades.list.month.2025-02"), Qt::LeftButton);
    QCoreApplication::processEvents();
    // A month can be closed even while it holds the selected record.
    EXPECT_FALSE(list.expandedMonths().contains("2025-02"));
}

TEST_F(CalendarList, RemovedSelectionIsDroppedWhenRecordsFirstArrive)
{
    // Made without a row builder or a menu filler; both may be left empty.
    CalendarRecordList late { QStringLiteral("attendance.list"), FutureMonths::Hidden, evaluations, {}, {} };
    late.setTodayProvider([]() { return QStringLiteral("2025-03-10"); });
    late.setSelectedId(QStringLiteral("gone"));
    late.show();
    // Attached after the stale id was set and the list shown, so it counts only what the arrival
    // of the records causes.
    QSignalSpy spy(&late, &CalendarRecordList::selectedIdChanged);
    late.setRecords(records, records);
    EXPECT_EQ(late.selectedId(), QString("today")); // cleared, then today's only record chosen
    // Dropping "gone" and choosing "today" is reported as one change, with no signal for the empty
    // step between.
    ASSERT_EQ(spy.count(), 1);
}

// A month's end passed with the list on screen opens the new month as a fresh
// display would, with no new records pushed; a new day in the same month keeps
// what the user opened.
TEST(CalendarListDay, TheNextMonthOpensWhenItsFirstDayComes)
{
    QString today = QStringLiteral("2025-03-30");
    const QList<CalendarRecord> records {
        rec("march", QStringLiteral("2025-03-12")),
        rec("april", QStringLiteral("2025-04-01")),
    };
    CalendarRecordList list { QStringLiteral("attendance.list"), FutureMonths::Hidden, evaluations, {}, {} };
    // The provider reads the local by reference, so assigning it moves the date; the list takes
    // notice when followToday is called.
    list.setTodayProvider([&today]() { return today; });
    list.setRecords(records, records);
    list.show();
    ASSERT_EQ(list.expandedMonths(), QSet<QString> { "2025-03" });
    // Closing the month leaves a set that no reset would produce, so any reopening by followToday
    // shows up.
    list.toggleMonth(QStringLiteral("2025-03"));
    ASSERT_TRUE(list.expandedMonths().isEmpty());

    today = QStringLiteral("2025-03-31");
    list.followToday();
    EXPECT_TRUE(list.expandedMonths().isEmpty()) << "a day of the same month keeps what was opened";
    today = QStringLiteral("2025-04-01");
    list.followToday();
    // The change of month acts like a first display: only April is open, and the record of 1
    // April, known from the start, becomes the selection.
    EXPECT_EQ(list.expandedMonths(), QSet<QString> { "2025-04" });
    EXPECT_EQ(list.selectedId(), QString("april")) << "today's only record";
    EXPECT_NE(list.findChild<QWidget*>(QStringLiteral("attendance.list.month.2025-04")), nullptr);
}

// The screen says when its rows would look the same: then only other records make
// the rows again. A hidden list shows its latest records when it is shown again.
TEST_F(CalendarList, RowsAreMadeAgainOnlyWhenSomethingTheyShowChanged)
{
    // Widgets given to deleteLater go away only when their DeferredDelete event is delivered,
    // which processEvents does not ensure here. Sending these events directly makes the pointers
    // below reliable.
    const auto settled = []() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); };
    // A QPointer turns null when its widget is destroyed, which tells a row that was kept from a
    // new one of the same name.
    const QPointer<QWidget> undated = find("grades.list.record.undated");
    ASSERT_TRUE(undated);
    list.setRecords(records, records, CalendarRecordList::Rows::Same);
    settled();
    // The same records with the promise of same rows: the very same widget remains.
    EXPECT_EQ(find("grades.list.record.undated"), undated.data());

    QList<CalendarRecord> more = records;
    more.append(rec("late", std::nullopt, "9"));
    list.setRecords(more, more, CalendarRecordList::Rows::Same);
    settled();
    const QPointer<QWidget> late = find("grades.list.record.late");
    EXPECT_TRUE(late);
    // The promise does not hold back a change of records: one more record and the old rows are
    // replaced.
    EXPECT_TRUE(undated.isNull());

    // Without the promise the rows are made again even though the records have not changed.
    list.setRecords(more, more);
    settled();
    EXPECT_TRUE(late.isNull()) << "the screen's rows may differ: made again";
    EXPECT_NE(find("grades.list.record.late"), nullptr);

    list.hide();
    // Set while hidden; the check after show() finds the earlier extra record gone.
    list.setRecords(records, records);
    list.show();
    settled();
    EXPECT_EQ(find("grades.list.record.late"), nullptr);
    EXPECT_NE(find("grades.list.record.undated"), nullptr);
}

TEST(CalendarListRender, SavesAPicture)
{
    const QList<CalendarRecord> records {
        CalendarRecord { "a", QStringLiteral("2025-03-04"), "math", QColor("#FF9500"), "1" },
        CalendarRecord { "b", QStringLiteral("2025-03-04"), "bio", QColor("#34C759"), "2" },
        CalendarRecord { "c", QStringLiteral("2025-03-12"), "math", QColor("#FF9500"), "1" },
        CalendarRecord { "d", QStringLiteral("2025-02-20"), "math", QColor("#FF9500"), "1" },
        CalendarRecord { "u", std::nullopt, "x", QColor("#007AFF"), "1" },
    };
    CalendarRecordList list { QStringLiteral("attendance.list"),
        FutureMonths::Hidden,
        evaluations,
        [](const QString& id) { return new QLabel(QStringLiteral("Séance ") + id); },
        {} };
    list.setTodayProvider([]() { return QStringLiteral("2025-03-12"); });
    list.setRecords(records, records);
    list.resize(340, 640);
    list.show();
    QCoreApplication::processEvents();
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/renders");
    // Also succeeds when the directory already exists, so repeated runs overwrite the same
    // picture.
    QDir().mkpath(dir);
    EXPECT_TRUE(list.grab().save(dir + QStringLiteral("/calendar-record-list.png")));
}

// Thousands of undated records: the rows are made as they come into view, by
// scrolling or by Tab, and every one can be reached.
TEST(CalendarListUndated, RowsAreMadeAsTheyComeIntoView)
{
    QList<CalendarRecord> many;
    for (int i = 0; i < 1000; ++i) {
        // Padded to four digits, so that the order of the keys is the order of the numbers and
        // u0999 comes last.
        const QString key = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        many.append(rec(QStringLiteral("u") + key, std::nullopt, key));
    }
    CalendarRecordList list { QStringLiteral("grades.list"),
        FutureMonths::Collapsed,
        evaluations,
        [](const QString& id) { return new QLabel(QStringLiteral("Évaluation ") + id); },
        {} };
    list.setRecords(many, many);
    list.resize(360, 600);
    list.show();
    QCoreApplication::processEvents();
    // Counts the rows that exist as widgets, in view or not.
    const auto made = [&]() {
        int n = 0;
        for (QWidget* w : list.findChildren<QWidget*>()) {
            n += w->objectName().startsWith(QStringLiteral("grades.list.record.")) ? 1 : 0;
        }
        return n;
    };
    // Rows are made from the top, so the count also names the last one: with 30 rows made they are
    // u0000 to u0029, and first - 1 gives 29.
    const int first = made();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 200);

    // Tab from the last row made makes the next ones.
    QWidget* last
        = list.findChild<QWidget*>(QStringLiteral("grades.list.record.u%1").arg(first - 1, 4, 10, QLatin1Char('0')));
    ASSERT_TRUE(last);
    // Giving focus to the last row is enough to have more made, so that a following Tab has
    // somewhere to go.
    last->setFocus();
    EXPECT_GT(made(), first);

    // Scrolling to the end makes them all.
    auto* scroll = list.findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    // Each jump to the end makes more rows, which moves the end further down, so it takes several
    // rounds. The limit of 100 keeps the test from hanging if no more rows come.
    for (int i = 0; i < 100 && made() < 1000; ++i) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(made(), 1000);
    EXPECT_TRUE(list.findChild<QWidget*>(QStringLiteral("grades.list.record.u0999")));
}

// The undated rows made at first fill the view, however tall, and not much more: a
// taller view gets the rows it shows.
TEST(CalendarListUndated, TheRowsMadeFillTheView)
{
    QList<CalendarRecord> many;
    for (int i = 0; i < 1000; ++i) {
        const QString key = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        many.append(rec(QStringLiteral("u") + key, std::nullopt, key));
    }
    CalendarRecordList list { QStringLiteral("grades.list"),
        FutureMonths::Collapsed,
        evaluations,
        [](const QString& id) {
            auto* row = new QLabel(QStringLiteral("Évaluation ") + id);
            // A fixed height keeps the number of rows needed independent of the font: at 40 pixels
            // a label, a view 1800 high takes at most 45.
            row->setFixedHeight(40);
            return row;
        },
        {} };
    list.setRecords(many, many);
    auto* scroll = list.findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    // Gives the bottom edge of the lowest row, measured in the scrolled page, and the number of
    // rows made.
    const auto lowestRow = [&]() {
        int bottom = 0;
        int made = 0;
        for (QWidget* w : list.findChildren<QWidget*>()) {
            if (w->objectName().startsWith(QStringLiteral("grades.list.record."))) {
                bottom = std::max(bottom, w->mapTo(scroll->widget(), QPoint(0, w->height())).y());
                ++made;
            }
        }
        return std::pair { bottom, made };
    };
    // The same list grows from 300 to 1800, so the second pass checks that rows are added for a
    // taller view.
    for (const int height : { 300, 1800 }) {
        list.resize(360, height);
        list.show();
        QCoreApplication::processEvents();
        // Pending layout requests are carried out first, so that the positions measured are the
        // final ones.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const auto [bottom, made] = lowestRow();
        // The lowest row must reach the bottom of the viewport, leaving no blank space under the
        // rows while others are still to be made.
        EXPECT_GE(bottom, scroll->viewport()->height()) << height;
        EXPECT_LT(made, 1000) << height;
    }
}

namespace {

// Tab goes from header to row: the page that scrolls them is no stop of its own.
TEST(CalendarListKeyboard, TabStopsOnlyOnHeadersAndRows)
{
    QList<CalendarRecord> three;
    for (const char* key : { "a", "b", "c" }) {
        three.append(rec(QString::fromLatin1(key), std::nullopt, QString::fromLatin1(key)));
    }
    const std::unique_ptr<CalendarRecordList> shown = shownEvaluations(three, 400);
    CalendarRecordList& list = *shown;
    QWidget* first = list.findChild<QWidget*>(QStringLiteral("grades.list.record.a"));
    ASSERT_TRUE(first);
    first->setFocus(Qt::TabFocusReason);
    // Starts on the first row and goes backwards, so the steps pass through what stands before the
    // rows, where the scrolling page would turn up if it took focus.
    for (int i = 0; i < 3; ++i) {
        // The key goes to whichever widget has the focus now, since each step moves it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QWidget* now = QApplication::focusWidget();
        ASSERT_TRUE(now);
        EXPECT_EQ(qobject_cast<QScrollArea*>(now), nullptr) << now->objectName().toStdString();
        EXPECT_TRUE(list.isAncestorOf(now));
    }
}

// Down and Up move the keyboard and the selection from row to row, in the order the rows
// stand: through the undated block past the rows made at first, then into the rows of
// the chosen day; they stop at either end.
TEST(CalendarListKeyboard, ArrowsMoveTheSelectionFromRowToRow)
{
    QList<CalendarRecord> records;
    // Far more rows than a window 300 high shows, so the arrows must pass the end of those made at
    // first.
    for (int i = 0; i < 45; ++i) {
        const QString key = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        records.append(rec(QStringLiteral("u") + key, std::nullopt, key));
    }
    records.append(rec("today", QStringLiteral("2025-03-10")));
    const std::unique_ptr<CalendarRecordList> shown = shownEvaluations(records, 300);
    CalendarRecordList& list = *shown;
    QSignalSpy selections(&list, &CalendarRecordList::selectedIdChanged);
    QWidget* first = list.findChild<QWidget*>(QStringLiteral("grades.list.record.u00"));
    ASSERT_TRUE(first);
    first->setFocus(Qt::TabFocusReason);
    // Sends the key to the current focus, lets the list settle and gives the name of the widget
    // then focused, or an empty string if there is none.
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget(), key);
        QCoreApplication::processEvents();
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    };
    QTest::keyClick(first, Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), first); // nothing above the first row
    // Starts at 1 because u00 already has the focus. The assertions are fatal, as one wrong step
    // would make all the later ones fail.
    for (int i = 1; i < 45; ++i) {
        const QString key = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        ASSERT_EQ(press(Qt::Key_Down), QStringLiteral("grades.list.record.u") + key);
        ASSERT_EQ(list.selectedId(), QStringLiteral("u") + key);
    }
    auto* scroll = list.findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0); // the row reached is in view
    // The dated row follows u44 because the first display chose today's day, whose only record is
    // this one.
    EXPECT_EQ(press(Qt::Key_Down), QStringLiteral("grades.list.record.today"));
    EXPECT_EQ(list.selectedId(), QStringLiteral("today"));
    // Last row of the list: the focus stays where it is and does not wrap round to the top.
    EXPECT_EQ(press(Qt::Key_Down), QStringLiteral("grades.list.record.today"));
    EXPECT_EQ(press(Qt::Key_Up), QStringLiteral("grades.list.record.u44"));
    EXPECT_EQ(list.selectedId(), QStringLiteral("u44"));
    EXPECT_EQ(selections.last().at(0).toString(), QStringLiteral("u44"));
}

// Space on a day or a month header remakes the sections: the keyboard stays on the
// day or header it was on, not thrown out of the list.
TEST(CalendarListKeyboard, SpaceOnADayOrAMonthKeepsTheKeyboardThere)
{
    const QList<CalendarRecord> records { rec("a", QStringLiteral("2025-03-04")),
        rec("b", QStringLiteral("2025-03-10")) };
    const std::unique_ptr<CalendarRecordList> shown = shownEvaluations(records, 600);
    CalendarRecordList& list = *shown;
    // The day goes first, while its month is open; the second pass then closes March from its
    // header.
    for (const QString& name :
        { QStringLiteral("grades.list.day.2025-03-04"), QStringLiteral("grades.list.month.2025-03") }) {
        SCOPED_TRACE(name.toStdString());
        // Guarded, because handling the key may destroy the widget that receives it.
        QPointer<QWidget> target = list.findChild<QWidget*>(name);
        ASSERT_TRUE(target);
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, Qt::Key_Space);
        QCoreApplication::processEvents();
        QWidget* now = QApplication::focusWidget();
        ASSERT_TRUE(now);
        // Compared by name: the focus must be on the replacement that stands for the same day or
        // month.
        EXPECT_EQ(now->objectName(), name);
        EXPECT_NE(now, target.data()); // the sections were made again
    }
}

} // namespace
