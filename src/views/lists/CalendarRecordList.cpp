/*
 * Shows records as a scrolling column: an undated block first, then one foldable section per month
 * with a calendar and the rows of the chosen day. Setters and user actions change m_state through
 * CalendarGrouping, then call commit with the selection as it was before. commit rebuilds the
 * column, or only repaints the selection when the layout still fits, and reports a changed
 * selection. While the list is hidden, rebuilding waits for showEvent. Undated rows are made in
 * batches on scrolling, resizing, focus or keyboard steps, so code that looks for a row must allow
 * for rows not made yet.
 */
#include "views/lists/CalendarRecordList.h"

#include <algorithm>
#include <chrono>

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/DateTexts.h"
#include "views/lists/CalendarLabels.h"
#include "views/lists/CalendarRecordRow.h"
#include "views/lists/MonthCalendar.h"
#include "views/style/Colours.h"
#include "views/style/FocusRing.h"
#include "views/style/Icons.h"
#include "views/widgets/PageScrollArea.h"
#include "views/widgets/PlainToolTip.h"
#include "views/widgets/TestId.h"

namespace {

QFont scaled(const QFont& base, double factor, QFont::Weight weight)
{
    QFont f = base;
    // The base font needs a size in points; pointSizeF() is -1 for a font sized in pixels.
    f.setPointSizeF(base.pointSizeF() * factor);
    f.setWeight(weight);
    return f;
}

QLabel* secondaryLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Labels would otherwise guess the format and could render markup found in the text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Colours::secondary(p));
    label->setPalette(p);
    return label;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// Calls `resized` when the watched widget changes size.
class ResizeWatch : public QObject
{
public:
    ResizeWatch(std::function<void()> resized, QObject* parent)
        : QObject(parent)
        , m_resized(std::move(resized))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            m_resized();
        }
        // The base class returns false, so the watched widget still receives the event.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_resized;
};

// The header of a month section: chevron, month label, count.
class MonthHeader : public QAbstractButton
{
public:
    // The open state is fixed for the header's life: toggling a month rebuilds the sections, with
    // a new header.
    MonthHeader(const QString& label, const QString& count, bool open, QWidget* parent)
        : QAbstractButton(parent)
        , m_count(count)
        , m_open(open)
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setToolTip(PlainToolTip::from((open ? QStringLiteral("Replier ") : QStringLiteral("Afficher ")) + label));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(scaled(font(), 0.95, QFont::DemiBold));
        // The 16 matches the left offset of the title in paintEvent, and the font is the one used
        // there, so the two must change together.
        return { 16 + metrics.horizontalAdvance(text()) + 60, metrics.height() + 12 };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor secondary = Colours::secondary(palette());
        const QPixmap chevron = Icons::drawn(QStringLiteral("chevron.right"), secondary).pixmap(10, 10);
        painter.save();
        // The origin moves to the chevron's centre, so the rotation turns it in place. Drawn from
        // -5 to 5, the icon covers x from 0 to 10, left of the title at 16.
        painter.translate(5, height() / 2.0);
        painter.rotate(m_open ? 90 : 0);
        painter.drawPixmap(-5, -5, chevron);
        painter.restore();
        const QFont title = scaled(font(), 0.95, QFont::DemiBold);
        painter.setFont(title);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect().adjusted(16, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
        painter.setFont(scaled(font(), 0.85, QFont::Normal));
        painter.setPen(secondary);
        painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignRight, m_count);
        if (hasFocus()) {
            FocusRing::paint(&painter, QRectF(rect()).adjusted(1, 1, -1, -1), palette());
        }
    }

private:
    QString m_count;
    bool m_open;
};

} // namespace

CalendarRecordList::CalendarRecordList(const QString& testIdPrefix,
    FutureMonths futureMonths,
    CountLabel countLabel,
    RowFactory row,
    MenuFiller menu,
    QWidget* parent)
    : QWidget(parent)
    , m_prefix(testIdPrefix)
    , m_countLabel(std::move(countLabel))
    , m_row(std::move(row))
    , m_menu(std::move(menu))
    , m_today([]() { return DateTexts::today(); })
{
    m_state.futureMonths = futureMonths;
    m_state.today = currentToday();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new PageScrollArea(this, PageScrollArea::TabStop::contentOnly);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_scroll);
    // Scrolling makes the rows one view ahead; a view that grows, those it shows.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this]() { buildUndatedInView(1); });
    m_scroll->viewport()->installEventFilter(new ResizeWatch([this]() { buildUndatedInView(0); }, this));
    // Built here even though the list is not on screen yet; later changes made while it is hidden
    // only mark it dirty.
    rebuild();
    auto* dayWatch = new QTimer(this);
    // The day is polled, so a list left open notices midnight within about a minute.
    dayWatch->setInterval(std::chrono::minutes(1));
    connect(dayWatch, &QTimer::timeout, this, &CalendarRecordList::followToday);
    dayWatch->start();
}

void CalendarRecordList::followToday()
{
    const QString today = currentToday();
    if (today == m_state.today) {
        return;
    }
    // Taken before today changes, because currentMonth() is derived from it.
    const QString openBefore = CalendarGrouping::openMonth(m_state.allRecords, m_state.currentMonth());
    m_state.today = today;
    // The calendars receive today when they are made, so they need rebuilding even if the open
    // months and the chosen day stay the same.
    m_dirty = true;
    const auto before = m_state.selectedId;
    // The view starts again only if the default month moves. With records up to June, going from
    // 31 March to 1 April moves it to April; with the latest record in February it stays there,
    // and the months the user opened are kept.
    if (m_shown && CalendarGrouping::openMonth(m_state.allRecords, m_state.currentMonth()) != openBefore) {
        CalendarGrouping::reset(m_state);
    }
    commit(before);
}

void CalendarRecordList::setRoomBelow(int room)
{
    // Kept as well as applied, since each rebuild makes a new column and reads it again.
    m_roomBelow = room;
    if (m_column) {
        m_column->setContentsMargins(12, 8, 12, 8 + m_roomBelow);
    }
}

void CalendarRecordList::setTodayProvider(Today today)
{
    m_today = std::move(today);
    m_state.today = currentToday();
    m_dirty = true;
    // Before the first showing nothing needs resetting here, as showEvent does it.
    if (m_shown) {
        const auto before = m_state.selectedId;
        CalendarGrouping::reset(m_state);
        commit(before);
    }
}

QString CalendarRecordList::currentToday() const
{
    return m_today ? m_today() : DateTexts::today();
}

void CalendarRecordList::setRecords(
    const QList<CalendarRecord>& records, const QList<CalendarRecord>& allRecords, Rows rows)
{
    // The shortcut needs the caller's word that the rows are the same: their content comes from
    // m_row, so equal records do not prove equal rows. It also needs a clean state, as a rebuild
    // may still be owed from while the list was hidden.
    if (rows == Rows::Same && !m_dirty && m_content && records == m_state.records && allRecords == m_state.allRecords
        && currentToday() == m_state.today) {
        return; // nothing on screen would change
    }
    // The old month and count must be read before the state is overwritten, as they decide below
    // whether the view starts again.
    const QString openBefore = CalendarGrouping::openMonth(m_state.allRecords, m_state.currentMonth());
    const auto countBefore = m_state.allRecords.size();
    m_state.records = records;
    m_state.allRecords = allRecords;
    m_state.today = currentToday();
    m_dirty = true;
    const auto selectionBefore = m_state.selectedId;
    bool startsAgain = false;
    if (m_shown) {
        const QString openAfter = CalendarGrouping::openMonth(m_state.allRecords, m_state.currentMonth());
        // Going from no records to some counts as a first load and resets the view. A later change
        // in number, say from 5 to 6, only reveals the selection, and an equal number leaves the
        // chosen day and open months alone.
        startsAgain = openAfter != openBefore || (countBefore == 0 && !allRecords.isEmpty());
        if (startsAgain) {
            CalendarGrouping::reset(m_state);
        } else if (countBefore != allRecords.size()) {
            CalendarGrouping::revealSelection(m_state);
        }
    }
    // reset may have cleared a selection whose record is gone; comparing with the earlier one lets
    // commit report that.
    commit(selectionBefore);
    if (startsAgain) {
        // As when the list comes on screen: the selected record is in view.
        QTimer::singleShot(0, this, &CalendarRecordList::revealSelectedRow);
    }
}

void CalendarRecordList::setSelectedId(const std::optional<QString>& id)
{
    // A screen that answers selectedIdChanged by passing the same id back stops here, so the two
    // do not call each other in a loop.
    if (id == m_state.selectedId) {
        return;
    }
    m_state.selectedId = id;
    CalendarGrouping::revealSelection(m_state);
    commit(id); // the screen's own change is not reported back
    if (id) {
        // A record the screen selected (a new one, one opened from elsewhere) is shown.
        QTimer::singleShot(0, this, &CalendarRecordList::revealSelectedRow);
    }
}

// Unlike setSelectedId, this passes the earlier selection to commit, so the change is reported to
// the screen.
void CalendarRecordList::activateRecord(const QString& id)
{
    const auto before = m_state.selectedId;
    m_state.selectedId = id;
    CalendarGrouping::revealSelection(m_state);
    commit(before);
}

void CalendarRecordList::editRecord(const QString& id)
{
    Q_EMIT editRequested(id);
}

void CalendarRecordList::showMenu(const QString& id, const QPoint& globalPos)
{
    if (!m_menu) {
        return;
    }
    auto* menu = new QMenu(this);
    // popup() returns while the menu is still open, so the menu lives on the heap and deletes
    // itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu(*menu, id);
    if (menu->isEmpty()) {
        // A menu that is not popped up is not closed either, so it has to be deleted by hand.
        delete menu;
        return;
    }
    menu->popup(globalPos);
}

void CalendarRecordList::toggleMonth(const QString& month)
{
    const auto before = m_state.selectedId;
    CalendarGrouping::toggleMonth(m_state, month);
    commit(before);
}

void CalendarRecordList::chooseDay(const QString& day)
{
    const auto before = m_state.selectedId;
    CalendarGrouping::selectDay(m_state, day);
    // A day with a single record selects it, and its month is then opened too. If the selection
    // was cleared instead, revealSelection does nothing.
    if (m_state.selectedId != before) {
        CalendarGrouping::revealSelection(m_state);
    }
    commit(before);
}

void CalendarRecordList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimised window; the
    // view the user left is then kept.
    if (event->spontaneous()) {
        return;
    }
    m_shown = true;
    m_state.today = currentToday();
    const auto before = m_state.selectedId;
    CalendarGrouping::reset(m_state);
    // Forces a rebuild even if the months and the day are unchanged. isVisible() is already true
    // during a show event, so commit builds at once.
    m_dirty = true;
    commit(before);
    // Back on screen, the selected record is in view, once the rows have their places.
    QTimer::singleShot(0, this, &CalendarRecordList::revealSelectedRow);
}

void CalendarRecordList::revealSelectedRow()
{
    if (!m_content || !m_state.selectedId || !isVisible()) {
        return;
    }
    const auto findRow = [this]() -> CalendarRecordRow* {
        for (QWidget* child : m_content->findChildren<QWidget*>()) {
            if (auto* row = dynamic_cast<CalendarRecordRow*>(child); row && row->id() == *m_state.selectedId) {
                return row;
            }
        }
        return nullptr;
    };
    // The undated rows above the selected one are made first, so that the row keeps its
    // place: down to it when it is undated, all of them when it is dated (below them).
    const auto undated = std::find_if(m_undated.cbegin(), m_undated.cend(), [this](const CalendarRecord& record) {
        return record.id == *m_state.selectedId;
    });
    // With 100 undated records and the selected one at index 45, 46 rows are needed and batches of
    // 20 stop at 60. A dated selection needs all 100.
    const qsizetype upTo = undated == m_undated.cend() ? m_undated.size() : undated - m_undated.cbegin() + 1;
    bool more = true;
    while (more && m_undatedBuilt < upTo) {
        more = buildMoreUndated();
    }
    CalendarRecordRow* row = findRow();
    // There is no row when the selected record's month is closed, its day is not the chosen one,
    // or it is missing from the records listed.
    if (row) {
        // Rows just made have their places once they are shown and their layouts have
        // run, which takes several turns of posted events: run them all first.
        QTimer::singleShot(0, this, [this, row = QPointer<QWidget>(row)]() {
            // The row is held by a guarded pointer, since a rebuild may delete it before this
            // runs.
            if (!row || !m_content) {
                return;
            }
            QCoreApplication::sendPostedEvents();
            if (m_undatedBlock) {
                m_undatedBlock->layout()->activate();
            }
            m_content->layout()->activate();
            QCoreApplication::sendPostedEvents();
            // Tested again because the events just sent can run code that deletes the row.
            if (row) {
                m_scroll->ensureWidgetVisible(row, 0, std::max(8, m_roomBelow)); // clear of a floating button
            }
        });
    }
}

void CalendarRecordList::commit(const std::optional<QString>& selectionBefore)
{
    // The layout depends on the open months and the chosen day, compared here with what was last
    // built. Changes to records, today or row content do not show in these two, so whoever makes
    // them must set m_dirty first.
    if (m_dirty || m_builtMonths != m_state.expandedMonths || m_builtDay != m_state.selectedDay) {
        if (isVisible()) {
            rebuild();
        } else {
            m_dirty = true; // made when the list is shown
        }
    } else {
        // Keeps the widgets, and with them the scroll position and the focus.
        refreshSelection();
    }
    // Reported last, once the view matches the state, and also while the list is hidden. An empty
    // string stands for no selection.
    if (m_state.selectedId != selectionBefore) {
        Q_EMIT selectedIdChanged(m_state.selectedId.value_or(QString()));
    }
}

QWidget* CalendarRecordList::makeRow(const CalendarRecord& record, QWidget* parent)
{
    // Without a row factory the row is made with null content.
    QWidget* content = m_row ? m_row(record.id) : nullptr;
    auto* row = new CalendarRecordRow(this, record.id, content, parent);
    TestId::set(row, { m_prefix, QStringLiteral("record"), record.id });
    // Set on creation, so rows made in a later batch show the selection too.
    row->setSelected(m_state.selectedId == record.id);
    return row;
}

void CalendarRecordList::refreshSelection()
{
    if (!m_content) {
        return;
    }
    for (QWidget* child : m_content->findChildren<QWidget*>()) {
        if (auto* row = dynamic_cast<CalendarRecordRow*>(child)) {
            row->setSelected(m_state.selectedId == row->id());
        }
    }
}

namespace {
constexpr int kUndatedBatch = 20;
}

// Appends the next batch and tells whether it made any rows; callers loop on that answer.
// m_undatedBuilt is both the number of rows in the block and the index of the next record, which
// requires that nothing else adds to the block's layout.
bool CalendarRecordList::buildMoreUndated()
{
    if (!m_undatedBlock || m_undatedBuilt >= m_undated.size()) {
        return false;
    }
    // With 45 records, successive calls stop at 20, 40 and 45.
    const qsizetype end = std::min(m_undated.size(), m_undatedBuilt + kUndatedBatch);
    for (; m_undatedBuilt < end; ++m_undatedBuilt) {
        m_undatedBlock->layout()->addWidget(makeRow(m_undated.at(m_undatedBuilt), m_undatedBlock));
    }
    return true;
}

void CalendarRecordList::rowFocused(QWidget* row)
{
    // Tab through the undated block reaches the rows not made yet.
    if (m_undatedBlock && row->parentWidget() == m_undatedBlock
        && m_undatedBlock->layout()->indexOf(row) >= m_undatedBuilt - 1) {
        buildMoreUndated();
    }
}

void CalendarRecordList::stepFrom(QWidget* row, int step)
{
    if (!m_content) {
        return;
    }
    // The rows shown, in the order they stand on screen (the undated block grows at its
    // end as it is reached, after the months were made).
    const auto shownRows = [this]() {
        QList<std::pair<int, CalendarRecordRow*>> rows;
        for (QWidget* child : m_content->findChildren<QWidget*>()) {
            if (auto* record = dynamic_cast<CalendarRecordRow*>(child); record && record->isVisibleTo(m_content)) {
                rows.append({ record->mapTo(m_content, QPoint(0, 0)).y(), record });
            }
        }
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return rows;
    };
    // The rows are ordered by their vertical position, so the layout must be up to date before it
    // is read.
    m_content->layout()->activate();
    auto rows = shownRows();
    const auto at = [&rows, row]() {
        return std::find_if(rows.begin(), rows.end(), [row](const auto& entry) { return entry.second == row; })
            - rows.begin();
    };
    qsizetype index = at();
    // The row given is not among those shown, so there is no place to step from.
    if (index == rows.size()) {
        return;
    }
    if (step > 0 && index + 1 == rows.size() && row->parentWidget() == m_undatedBlock && buildMoreUndated()) {
        // The list and the index are read again, as both describe the rows before the new batch.
        m_content->layout()->activate();
        rows = shownRows();
        index = at();
    }
    const qsizetype next = index + step;
    // A step past either end leaves focus and selection where they are.
    if (next < 0 || next >= rows.size()) {
        return;
    }
    CalendarRecordRow* target = rows.at(next).second;
    const QString id = target->id();
    target->setFocus(Qt::OtherFocusReason);
    m_scroll->ensureWidgetVisible(target, 0, 8);
    // The arrows move the selection with the keyboard, as a click would.
    activateRecord(id);
}

void CalendarRecordList::buildUndatedInView(int viewsAhead)
{
    // Enough rows to fill the view below the scrolled position and `viewsAhead` views
    // more. The block's end is measured by the heights its rows ask for: rows just
    // made are shown, and the block's geometry follows, only once events have run.
    if (!m_undatedBlock || m_undatedBuilt >= m_undated.size()) {
        return;
    }
    m_content->layout()->activate();
    auto* block = static_cast<QBoxLayout*>(m_undatedBlock->layout());
    // Adds up the heights asked for by the items from `from` up to but not including `to`, each
    // with the spacing that follows it.
    const auto rowsHeight = [block](int from, int to) {
        int height = 0;
        for (int i = from; i < to; ++i) {
            if (QWidget* row = block->itemAt(i)->widget()) {
                height += row->sizeHint().height() + block->spacing();
            }
        }
        return height;
    };
    int bottom = m_undatedBlock->mapTo(m_content, QPoint(0, 0)).y() + rowsHeight(0, block->count());
    const int seen = m_scroll->verticalScrollBar()->value() + m_scroll->viewport()->height();
    // Scrolled to 300 in a view 500 high, seen is 800; one view ahead makes wanted 1300. A block
    // ending at 1200 gets another batch, and the loop stops once its end passes 1300 or the
    // records run out.
    const int wanted = seen + viewsAhead * m_scroll->viewport()->height();
    while (m_undatedBuilt < m_undated.size() && (m_undatedBuilt == 0 || bottom <= wanted)) {
        const int before = block->count();
        buildMoreUndated();
        // Only the new rows are measured, so long lists are not summed again for each batch.
        bottom += rowsHeight(before, block->count());
    }
}

void CalendarRecordList::rebuild()
{
    m_dirty = false;
    m_undated.clear();
    m_undatedBuilt = 0;
    // Cleared before the old content is taken out: a scroll bar change on the way would otherwise
    // have buildUndatedInView add rows to the old block.
    m_undatedBlock = nullptr;
    // What commit compares with to tell whether this layout still fits.
    m_builtMonths = m_state.expandedMonths;
    m_builtDay = m_state.selectedDay;

    // The old sections may be handling the click that led here: delete them later.
    const int scrolled = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    // The keyboard stays on the month, day or row it was on (Space on a month header or
    // a day rebuilds the sections).
    const QWidget* focused = QApplication::focusWidget();
    // Focus is carried over by object name, because the widget itself is replaced. It must be read
    // before the old content is hidden, which takes the focus away.
    const QString focusedName = focused && m_scroll->widget() && m_scroll->widget()->isAncestorOf(focused)
        ? focused->objectName()
        : QString();
    // takeWidget hands ownership back, so the old content must be deleted here.
    if (QWidget* old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    // Made without a parent; setWidget below gives it to the scroll area.
    m_content = new QWidget;
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(12, 8, 12, 8 + m_roomBelow);
    m_column->setSpacing(4);

    const auto byDay = CalendarGrouping::recordsByDay(m_state.records);
    const QHash<QString, int> counts = CalendarGrouping::countsByMonth(byDay);
    const QList<CalendarRecord> undated = CalendarGrouping::undated(m_state.records);
    // The default month comes from allRecords and the sections from records, so a shorter list of
    // records does not move it.
    const QString open = CalendarGrouping::openMonth(m_state.allRecords, m_state.currentMonth());
    const QFont subheadline = scaled(font(), 0.95, QFont::DemiBold);
    const QFont caption = scaled(font(), 0.85, QFont::Normal);

    if (!undated.isEmpty()) {
        auto* header = new QWidget(m_content);
        auto* headerRow = new QHBoxLayout(header);
        headerRow->setContentsMargins(0, 6, 0, 6);
        auto* title = new QLabel(QStringLiteral("Sans date"), header);
        title->setFont(subheadline);
        headerRow->addWidget(title);
        headerRow->addStretch(1);
        // Counts all undated records, not just the rows made so far.
        headerRow->addWidget(secondaryLabel(m_countLabel(int(undated.size())), caption, header));
        m_column->addWidget(header);
        // Rows are made as they come into view: a list of thousands of undated
        // records opens at once.
        m_undated = undated;
        m_undatedBuilt = 0;
        m_undatedBlock = new QWidget(m_content);
        auto* block = new QVBoxLayout(m_undatedBlock);
        block->setContentsMargins(0, 0, 0, 0);
        block->setSpacing(4);
        m_column->addWidget(m_undatedBlock);
        // Only the first batch is made here.
        buildMoreUndated();
        m_column->addSpacing(2);
        m_column->addWidget(divider(m_content));
    }

    for (const QString& month : CalendarGrouping::visibleMonths(byDay, open, m_state.futureMonths)) {
        const bool isOpen = m_state.expandedMonths.contains(month);
        auto* section = new QWidget(m_content);
        auto* sectionColumn = new QVBoxLayout(section);
        sectionColumn->setContentsMargins(0, 0, 0, 0);
        sectionColumn->setSpacing(6);

        auto* header
            = new MonthHeader(CalendarLabels::monthLabel(month), m_countLabel(counts.value(month)), isOpen, section);
        TestId::set(header, { m_prefix, QStringLiteral("month"), month });
        connect(header, &QAbstractButton::clicked, this, [this, month]() { toggleMonth(month); });
        sectionColumn->addWidget(header);

        if (isOpen) {
            // The help callback holds its own copy of byDay, which is local to this method while
            // the calendar lives on. Qt shares the data, so the copy is cheap.
            auto* calendar = new MonthCalendar(
                m_prefix,
                month,
                CalendarGrouping::marks(byDay, month),
                m_state.today,
                m_state.selectedDay,
                [byDay, count = m_countLabel](
                    const QString& day) { return CalendarGrouping::dayHelp(byDay, day, count); },
                section);
            connect(calendar, &MonthCalendar::daySelected, this, &CalendarRecordList::chooseDay);
            sectionColumn->addWidget(calendar);

            // The rows stand under the calendar of the chosen day's own month. A day revealed
            // through allRecords may have nothing in byDay, and then gets no block.
            if (m_state.selectedDay && m_state.selectedDay->startsWith(month) && byDay.contains(*m_state.selectedDay)) {
                auto* dayBlock = new QWidget(section);
                auto* dayColumn = new QVBoxLayout(dayBlock);
                dayColumn->setContentsMargins(0, 0, 0, 6);
                dayColumn->setSpacing(4);
                dayColumn->addSpacing(4);
                dayColumn->addWidget(secondaryLabel(
                    CalendarLabels::dayLabel(*m_state.selectedDay), scaled(font(), 0.85, QFont::DemiBold), dayBlock));
                for (const CalendarRecord& record : byDay.value(*m_state.selectedDay)) {
                    dayColumn->addWidget(makeRow(record, dayBlock));
                }
                sectionColumn->addWidget(dayBlock);
            }
        }
        sectionColumn->addWidget(divider(section));
        m_column->addWidget(section);
    }
    // Takes up the spare height, so short content stays at the top.
    m_column->addStretch(1);
    m_scroll->setWidget(m_content);
    if (m_scroll->verticalScrollBar()) {
        // Restored after the new content is in place, since setValue clamps to the range the bar
        // has at that moment. A changed value also runs buildUndatedInView.
        m_scroll->verticalScrollBar()->setValue(scrolled);
    }
    if (!focusedName.isEmpty()) {
        // Finds the widget's replacement if one with that name has been made; otherwise the focus
        // is left alone.
        if (QWidget* again = m_content->findChild<QWidget*>(focusedName)) {
            again->setFocus(Qt::OtherFocusReason);
        }
    }
}
