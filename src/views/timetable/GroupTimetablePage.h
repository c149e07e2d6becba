#pragma once

#include <optional>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "models/timetable/GridSlot.h"
#include "models/timetable/ScheduleLayout.h"

class CoursesViewModel;
class QPainter;

// One printable week (Monday to Friday) of teaching slots on a landscape sheet: a
// title, a subtitle, the institution's logo, an hour grid with a column per weekday,
// a coloured block per slot and the page number. It reads no database and no setting.
struct GroupTimetablePage
{
    // One slot as printed.
    struct Block
    {
        QString id;
        int day = 1; // 1 = Monday ... 5 = Friday
        int start = 0; // minutes after midnight
        int end = 0;
        QString code;
        QString name;
        QString time; // the stored "HH:mm" texts joined by "–"
        QString teachers; // the course team's names
        QColor color;
        QString tag; // the cohort tag, when asked for
        QString room;
        QString surnames; // the team's surnames joined by " · "

        // The code, then " · " and the tag when there is one.
        QString codeLine() const;

        // The block of a grid slot; none for a slot of the weekend (or of no day) or
        // whose times do not read. `tagged` adds the cohort tag.
        static std::optional<Block> make(const GridSlot& grid, bool tagged, const CoursesViewModel& courses);
        // The options and level the slot's course is taught to ("GR1A PH1A", "BAC2").
        static QString cohortTag(const GridSlot& grid, const CoursesViewModel& courses);

        friend bool operator==(const Block&, const Block&) = default;
    };

    // Where the page puts its parts, in points from the top left of the page.
    struct Geometry
    {
        ScheduleLayout::HourRange hours;
        QRectF grid; // the grid's box, its axis and day headers included
        qreal dayWidth = 0;
        qreal hourHeight = 0;

        // The box of each block drawn, by id.
        QList<std::pair<QString, QRectF>> blocks;
    };

    QString title;
    QString subtitle;
    QList<Block> blocks; // only Monday to Friday are drawn
    std::optional<QImage> logo;
    int pageNumber = 1;
    int pageCount = 1;

    // The paper turned to landscape (the longer side across).
    static QSizeF landscape(const QSizeF& paper);

    Geometry geometry(const QSizeF& page) const;
    // Draws the page at its own size (1 unit = 1 point), always black on white.
    void draw(QPainter& painter, const QSizeF& page) const;
};

namespace GroupTimetablePDF {

// The paper of the default printer, else A4, in points.
QSizeF defaultPaper();

// One landscape PDF page per timetable page, in order, on `paper` (the default
// printer's when none); none when no PDF could be drawn.
std::optional<QByteArray> render(
    const QList<GroupTimetablePage>& pages, const std::optional<QSizeF>& paper = std::nullopt);

} // namespace GroupTimetablePDF
