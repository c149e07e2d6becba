#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "views/lists/CalendarGrouping.h"
#include "views/lists/CalendarRecord.h"

class QMenu;
class QScrollArea;
class QVBoxLayout;

// The list column of screens whose records are dated: undated records first,
// then one collapsible section per month, newest first; an open month shows its
// calendar, and choosing a marked day lists that day's records under it. The
// screen owns the selection: it passes it in with setSelectedId and follows
// selectedIdChanged, which the list emits when it changes the selection itself
// (a click on a row, choosing a day, or dropping a selection that no longer
// exists). A double-click on a row asks to edit the record.
class CalendarRecordList : public QWidget
{
    Q_OBJECT

public:
    using CountLabel = CalendarGrouping::CountLabel;
    // The content of a record's row; the list owns the returned widget.
    using RowFactory = std::function<QWidget*(const QString& id)>;
    // Fills the context menu of a record's row (an empty menu is not shown).
    using MenuFiller = std::function<void(QMenu& menu, const QString& id)>;
    // Today's local day key; replaceable in tests.
    using Today = std::function<QString()>;

    CalendarRecordList(const QString& testIdPrefix,
        FutureMonths futureMonths,
        CountLabel countLabel,
        RowFactory row,
        MenuFiller menu,
        QWidget* parent = nullptr);

    // Whether the screen would draw the rows of the same records as before.
    enum class Rows {
        MayDiffer,
        Same,
    };

    // `records` are those shown (after the screen's filters); `allRecords` every
    // record of the screen (a screen without filters passes the same list twice).
    // With `Rows::Same`, the same records and the same day keep the rows on screen.
    void setRecords(
        const QList<CalendarRecord>& records, const QList<CalendarRecord>& allRecords, Rows rows = Rows::MayDiffer);
    void setSelectedId(const std::optional<QString>& id);
    std::optional<QString> selectedId() const { return m_state.selectedId; }
    void setTodayProvider(Today today);
    // Takes a new day into account: today's mark moves and, when the month to open
    // changed with it (a month's end passed while the list is on screen), the list
    // starts again as when it came on screen. Runs every minute.
    void followToday();
    // Room kept under the last row, for a button floating over the list's end.
    void setRoomBelow(int room);

    // View state, for the screen's tests and for restoring nothing else.
    const QSet<QString>& expandedMonths() const { return m_state.expandedMonths; }
    std::optional<QString> selectedDay() const { return m_state.selectedDay; }

    // Row activation, as the rows report it.
    void activateRecord(const QString& id);
    void editRecord(const QString& id);
    void showMenu(const QString& id, const QPoint& globalPos);
    void toggleMonth(const QString& month);
    void chooseDay(const QString& day);
    // A row took the keyboard.
    void rowFocused(QWidget* row);
    // Up or Down on a row: the keyboard and the selection move to the row above or below.
    void stepFrom(QWidget* row, int step);

Q_SIGNALS:
    // The list changed the selection; empty when it cleared it.
    void selectedIdChanged(const QString& id);
    void editRequested(const QString& id);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Applies a change made by one of the list's actions: rebuilds what the
    // change touched and reports a selection the list changed.
    void commit(const std::optional<QString>& selectionBefore);
    void rebuild();
    void refreshSelection();
    QString currentToday() const;
    QWidget* makeRow(const CalendarRecord& record, QWidget* parent);
    // Adds the next rows of the undated block; false when all are made.
    bool buildMoreUndated();
    // Adds rows of the undated block until they fill the view and `viewsAhead` more.
    void buildUndatedInView(int viewsAhead);
    // Scrolls the selected record's row into view.
    void revealSelectedRow();

    QString m_prefix;
    CountLabel m_countLabel;
    RowFactory m_row;
    MenuFiller m_menu;
    Today m_today;
    CalendarGrouping::State m_state;
    bool m_shown = false;
    int m_roomBelow = 64;

    QScrollArea* m_scroll;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
    // What the sections on screen were built from.
    QSet<QString> m_builtMonths;
    std::optional<QString> m_builtDay;
    bool m_dirty = true;
    // The undated block, made a batch at a time as it scrolls into view.
    QList<CalendarRecord> m_undated;
    qsizetype m_undatedBuilt = 0;
    QWidget* m_undatedBlock = nullptr;
};
