/*
 * Builds a month as a grid of child widgets, once, in the constructor: initials in the first row,
 * then a label for each neighbouring month's day and a painted button for each day of the month.
 * Marks, today and help texts are fixed from then on; only the chosen day can change. A click on a
 * marked day is emitted as its key and does not move the ring by itself: that takes a call to
 * `setSelectedDay`.
 */
#include "views/lists/MonthCalendar.h"

#include <algorithm>

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>

#include "views/lists/MonthGrid.h"
#include "views/style/Colours.h"
#include "views/style/FocusRing.h"
#include "views/widgets/PlainToolTip.h"
#include "views/widgets/TestId.h"

namespace {

constexpr int cellHeight = 35;

QFont callout(const QFont& base, bool bold)
{
    QFont f = base;
    f.setPointSizeF(base.pointSizeF() * 0.95);
    f.setBold(bold);
    return f;
}

// One day of the month shown.
class DayButton : public QAbstractButton
{
public:
    DayButton(const MonthGrid::Cell& cell, QList<QColor> marks, bool isToday, bool isChosen, QWidget* parent)
        : QAbstractButton(parent)
        , m_cell(cell)
        , m_marks(std::move(marks))
        , m_today(isToday)
        , m_chosen(isChosen)
    {
        setText(QString::number(cell.day));
        setMinimumSize(10, cellHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(m_marks.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
        // A day without marks is skipped by Tab but still receives mouse clicks; the calendar's
        // `clicked` handler filters those out.
        setFocusPolicy(m_marks.isEmpty() ? Qt::NoFocus : Qt::TabFocus);
    }

    QString key() const { return m_cell.id; }
    bool hasMarks() const { return !m_marks.isEmpty(); }
    void setChosen(bool chosen)
    {
        m_chosen = chosen;
        update();
    }
    QSize sizeHint() const override { return { 28, cellHeight }; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& pal = palette();
        // The centre is 13 down, so the 24-pixel square spans 1 to 25 whatever the button's
        // height.
        const QPointF centre(width() / 2.0, 12.0 + 1.0);
        const QRectF square(centre.x() - 12, centre.y() - 12, 24, 24);
        if (m_today) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Colours::withOpacity(pal.color(QPalette::WindowText), 0.85));
            painter.drawEllipse(square);
        }
        if (m_chosen) {
            painter.setPen(QPen(pal.color(QPalette::Highlight), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(square.adjusted(-2, -2, 2, 2));
        }
        QColor number = pal.color(QPalette::WindowText);
        // Today is tested before the weekend: its number sits on a disc in the text colour and
        // needs the window's colour to stand out, even on a Saturday.
        if (m_today) {
            number = pal.color(QPalette::Window);
        } else if (m_cell.isWeekend) {
            number = Colours::secondary(pal);
        }
        painter.setPen(number);
        painter.setFont(callout(font(), hasMarks()));
        painter.drawText(square, Qt::AlignCenter, text());

        // Marks row, 4 high, 5 below the number's square.
        const int shown = int(std::min<qsizetype>(m_marks.size(), 3));
        const bool more = m_marks.size() > 3;
        QFont plus = font();
        plus.setPixelSize(7);
        plus.setBold(true);
        const int plusWidth = more ? QFontMetrics(plus).horizontalAdvance(QLatin1Char('+')) : 0;
        // Dots are 4 wide with gaps of 2. Three dots take 12 + 4 = 16; a "+" adds another gap of 2
        // and its own width. The whole row is then centred as one block.
        const int total = shown * 4 + std::max(0, shown - 1) * 2 + (more ? 2 + plusWidth : 0);
        double x = width() / 2.0 - total / 2.0;
        // The square ends at 25, so the dots span 30 to 34, just inside the cell height of 35.
        const double y = square.bottom() + 5;
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < shown; ++i) {
            painter.setBrush(m_marks.at(i));
            painter.drawEllipse(QRectF(x, y, 4, 4));
            // One dot and its gap. After the last dot, `x` is already past the gap, where the "+"
            // begins.
            x += 6;
        }
        if (more) {
            painter.setPen(Colours::secondary(pal));
            painter.setFont(plus);
            // The box runs from 3 above the dots' top to 7 below it, so its middle matches the
            // middle of the dots.
            painter.drawText(QRectF(x, y - 3, plusWidth + 2, 10), Qt::AlignCenter, QStringLiteral("+"));
        }
        if (hasFocus()) {
            FocusRing::paint(&painter, QRectF(rect()).adjusted(1, 1, -1, -1), pal);
        }
    }

private:
    MonthGrid::Cell m_cell;
    QList<QColor> m_marks;
    bool m_today;
    bool m_chosen;
};

} // namespace

MonthCalendar::MonthCalendar(const QString& testIdPrefix,
    const QString& month,
    const Marks& marks,
    const QString& today,
    const std::optional<QString>& selectedDay,
    const DayHelp& help,
    QWidget* parent)
    : QWidget(parent)
    , m_month(month)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(2);

    QFont caption2 = font();
    caption2.setPointSizeF(font().pointSizeF() * 0.75);
    caption2.setWeight(QFont::DemiBold);
    const QStringList& initials = MonthGrid::weekdayInitials();
    for (int column = 0; column < 7; ++column) {
        auto* initial = new QLabel(initials.at(column), this);
        initial->setFont(caption2);
        initial->setAlignment(Qt::AlignCenter);
        initial->setFixedHeight(16);
        QPalette p = initial->palette();
        p.setColor(QPalette::WindowText, Colours::secondary(p));
        initial->setPalette(p);
        grid->addWidget(initial, 0, column);
        grid->setColumnStretch(column, 1);
        grid->setColumnMinimumWidth(column, 10);
    }

    // An unreadable month key gives no cells: the calendar then shows the initials alone.
    const QList<MonthGrid::Cell> cells = MonthGrid::cells(month);
    for (int i = 0; i < cells.size(); ++i) {
        const MonthGrid::Cell& cell = cells.at(i);
        // Row 0 holds the initials, so cell 9 lands in row 2, column 2.
        const int row = 1 + i / 7;
        const int column = i % 7;
        // Days of the neighbouring months are plain labels: they cannot be clicked and
        // `setSelectedDay` does not meet them.
        if (!cell.inMonth) {
            auto* other = new QLabel(QString::number(cell.day), this);
            other->setFont(callout(font(), false));
            other->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            other->setMinimumHeight(cellHeight);
            // Centres the text 13 down, level with the numbers of the day buttons: a font 18 high
            // gets a top margin of 13 - 9 = 4.
            other->setContentsMargins(0, std::max(0, 13 - other->fontMetrics().height() / 2), 0, 0);
            QPalette p = other->palette();
            p.setColor(QPalette::WindowText, Colours::withOpacity(Colours::secondary(p), 0.5)); // tertiary
            other->setPalette(p);
            other->setAccessibleName(QString());
            grid->addWidget(other, row, column);
            continue;
        }
        // An empty `selectedDay` equals no id, so no day is ringed.
        auto* day = new DayButton(cell, marks.value(cell.id), cell.id == today, selectedDay == cell.id, this);
        TestId::set(day, { testIdPrefix, QStringLiteral("day"), cell.id });
        // `help` may be an empty function, which leaves the tooltip and the accessible name
        // without text.
        const QString dayHelp = help ? help(cell.id) : QString();
        day->setToolTip(PlainToolTip::from(dayHelp));
        day->setAccessibleName(dayHelp);
        connect(day, &QAbstractButton::clicked, this, [this, day]() {
            if (day->hasMarks()) {
                Q_EMIT daySelected(day->key());
            }
        });
        grid->addWidget(day, row, column);
    }
}

void MonthCalendar::setSelectedDay(const std::optional<QString>& selected)
{
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        if (auto* day = dynamic_cast<DayButton*>(button)) {
            // Each button is compared again, so the earlier ring goes as the new one appears; an
            // empty `selected`, or a day outside this month, clears them all.
            day->setChosen(selected == day->key());
        }
    }
}
