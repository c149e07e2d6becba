/*
 * Lays out tables as paged PDF documents and paints them in points, inside 50-point margins. For
 * each section, fittedColumns settles the column widths, measureSection turns them into fonts, row
 * heights and a list of rows per page, and drawSectionPage paints one page from that result.
 * buildDocument measures all its parts first, lists their pages in order and then paints them,
 * while layout stops after measuring. Measuring and painting repeat the same paddings (8 for a
 * header, 10 for a cell), so a change to one must be made in the other. PdfSetup carries the paper
 * size and the logo path into both.
 */
#include "services/exports/PDFRenderer.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include "models/common/TextRules.h"
#include "models/programme/ClassGroup.h"
#include "models/students/Student.h"
#include "platform/Settings.h"

// Matches the three texts exactly, case included; everything else, an empty text too, prints in
// black.
PdfColor PdfColor::ofStatus(const QString& status)
{
    if (status == QStringLiteral("absent")) {
        return absent();
    }
    if (status == QStringLiteral("late")) {
        return late();
    }
    if (status == QStringLiteral("excused")) {
        return excused();
    }
    return black();
}

QSizeF PdfSetup::a4()
{
    // Rounded by Qt to whole points: 595 by 842.
    return QPageSize(QPageSize::A4).size(QPageSize::Point);
}

namespace {

std::function<std::optional<QSizeF>()>& paperSource()
{
    // A function-local static exists from its first use, so the setter and current() reach the
    // same object whatever the order in which source files are initialised.
    static std::function<std::optional<QSizeF>()> source;
    return source;
}

} // namespace

// Takes effect for setups made by later calls of current(); a PdfSetup that already exists keeps
// its paper.
void PdfSetup::setPaperSource(std::function<std::optional<QSizeF>()> source)
{
    paperSource() = std::move(source);
}

// Reads the paper source and the settings afresh on each call. Without a source, or when it
// returns nothing or a side that is not positive, the paper stays A4.
PdfSetup PdfSetup::current()
{
    PdfSetup setup;
    setup.paper = a4();
    if (paperSource()) {
        if (const std::optional<QSizeF> size = paperSource()(); size && size->width() > 0 && size->height() > 0) {
            // The paper is kept upright, short side first: a source giving 842 by 595 is stored as
            // 595 by 842. printableWidth and pageSize rely on this when they swap the sides for
            // landscape.
            setup.paper = QSizeF(std::min(size->width(), size->height()), std::max(size->width(), size->height()));
        }
    }
    // The key the institution pane writes.
    setup.logoPath = Settings::shared().stringValue(QStringLiteral("preferences.export.logoPath"), QString());
    return setup;
}

double PdfSetup::printableWidth(bool landscape) const
{
    // The 100 is the left and right margin of 50 each. A4 leaves 595 - 100 = 495 points upright
    // and 842 - 100 = 742 in landscape.
    return (landscape ? paper.height() : paper.width()) - 100;
}

namespace PDFRenderer {

namespace {

// drawSectionPage writes both margins together as 100, as do measureSection and printableWidth, so
// those numbers must follow a change made here.
constexpr double margin = 50;
constexpr double bodySize = 9.5;
// Fits one line of body text, whose baseline is drawn 15 points below the top of the row.
constexpr double minRowHeight = 20;

QColor grey(double level)
{
    return QColor::fromRgbF(float(level), float(level), float(level));
}

QColor colorOf(const PdfColor& color)
{
    return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue));
}

QFont systemFont(double size, bool bold)
{
    // The platform's own interface font, so text widths, and with them the page breaks, can differ
    // from one machine to another.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(size);
    font.setBold(bold);
    font.setKerning(true);
    return font;
}

QSizeF pageSize(const PdfSetup& setup, bool landscape)
{
    // An invalid or empty paper falls back to A4, so a PdfSetup filled in by hand still gives a
    // usable page.
    const QSizeF paper = setup.paper.isValid() && !setup.paper.isEmpty() ? setup.paper : PdfSetup::a4();
    return landscape ? QSizeF(paper.height(), paper.width()) : paper;
}

// Measures on a PDF device of 72 dots per inch, so that one unit is one point. The
// metrics of each font are made once: a table of thousands of rows measures every cell
// with the same two or three fonts.
class Measure
{
public:
    // The device is kept as a bare pointer and must outlive this object; its resolution has to be
    // set before the first measurement, because the metrics kept per font depend on it.
    explicit Measure(QPaintDevice* device)
        : m_device(device)
    {
    }

    double width(const QString& text, const QFont& font) const { return metrics(font).horizontalAdvance(text); }

    double wrappedHeight(const QString& text, const QFont& font, double width) const
    {
        // The frame is a million points tall so that the width alone decides where lines break.
        // Rounding up keeps the last line from being cut by a fraction of a point when the text is
        // clipped to this height.
        const QRectF bounds
            = metrics(font).boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap | Qt::AlignLeft, text);
        return std::ceil(bounds.height());
    }

    QString elided(const QString& text, const QFont& font, double width) const
    {
        // A column narrower than its padding would give a negative width, which is raised to 0
        // here.
        return metrics(font).elidedText(text, Qt::ElideRight, std::max(0.0, width));
    }
    // The same for a text already measured `textWidth` wide: as it is when it fits.
    QString elided(const QString& text, const QFont& font, double width, double textWidth) const
    {
        return textWidth <= width ? text : elided(text, font, width);
    }

private:
    // A linear search is enough for a handful of fonts. Fonts are compared by value, so two equal
    // QFont objects made apart share one entry.
    const QFontMetricsF& metrics(const QFont& font) const
    {
        for (const auto& [known, metrics] : m_metrics) {
            if (known == font) {
                return metrics;
            }
        }
        m_metrics.emplace_back(font, QFontMetricsF(font, m_device));
        return m_metrics.back().second;
    }

    QPaintDevice* m_device;
    // A deque, because the references handed out by metrics() must survive later additions; a
    // vector would move its elements as it grows. Mutable, so that measuring can stay const.
    mutable std::deque<std::pair<QFont, QFontMetricsF>> m_metrics;
};

// Every column's header in one bold size: the smallest that fits each header's
// longest word in its column (never below 7 points).
QFont headerFont(const QList<PDFColumn>& columns, const Measure& measure)
{
    double smallest = bodySize;
    const QFont regular = systemFont(bodySize, true);
    for (const PDFColumn& column : columns) {
        // Headers break at spaces and line feeds, so the longest single word is what has to fit on
        // a line.
        const QStringList words = column.header.split(QRegularExpression(QStringLiteral("[ \\n]")), Qt::SkipEmptyParts);
        QString longest;
        double longestWidth = 0;
        for (const QString& word : words) {
            const double w = measure.width(word, regular);
            if (w > longestWidth) {
                longestWidth = w;
                longest = word;
            }
        }
        const double available = column.width - 8;
        if (longestWidth > available && available > 0) {
            // Text width grows about in step with font size, which gives the starting guess. A
            // word 66 wide at 9.5 in a column 68 wide has 60 available, so the search starts at 60
            // * 9.5 / 66 = 8.64.
            double size = available * bodySize / longestWidth;
            double found = 7;
            while (size > 7) {
                // One point is held back against rounding. In the example the word is about 60
                // wide at 8.64, over the 59 allowed, so the next step, 8.39 with about 58.3, is
                // taken. If no size above 7 passes, 7 stays.
                if (measure.width(longest, systemFont(size, true)) <= available - 1) {
                    found = size;
                    break;
                }
                size -= 0.25;
            }
            smallest = std::min(smallest, found);
        }
    }
    return systemFont(smallest, true);
}

// The columns of a table as drawn: when a header word or a cell needs more than its
// column's width, the columns take the width their content needs within the table's
// whole width, the room left going to each in proportion to its given width; columns
// that still cannot have what they need share what is left and wrap. A table whose
// texts all fit keeps its given widths.
QList<PDFColumn> fittedColumns(const Section& section, const Measure& measure)
{
    QList<PDFColumn> columns = section.columns;
    const qsizetype n = columns.size();
    const QFont body = systemFont(bodySize, false);
    const QFont bold = systemFont(bodySize, true);
    static const QRegularExpression spaces(QStringLiteral("[ \\n]"));
    // The least width each column needs to show its content, padding included; 0 for a column with
    // neither header nor cells.
    QList<double> need(n, 0);
    bool overflows = false;
    double total = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const PDFColumn& column = columns.at(i);
        total += column.width;
        double w = 0;
        for (const QString& word : column.header.split(spaces, Qt::SkipEmptyParts)) {
            w = std::max(w, measure.width(word, bold) + 8);
        }
        for (const PDFRow& row : section.rows) {
            // Rows may be shorter than the column list; cells beyond the last column are not
            // looked at, here or when drawing.
            if (i >= row.cells.size() || row.cells.at(i).isEmpty()) {
                continue;
            }
            // A wrapping column needs room for its longest word, any other column for its whole
            // cell on one line.
            if (column.wraps) {
                for (const QString& word : row.cells.at(i).split(spaces, Qt::SkipEmptyParts)) {
                    w = std::max(w, measure.width(word, body) + 10);
                }
            } else {
                w = std::max(w, measure.width(row.cells.at(i), body) + 10);
            }
        }
        need[i] = std::ceil(w);
        overflows = overflows || need.at(i) > column.width;
    }
    if (!overflows || total <= 0) {
        return columns;
    }
    // Shares the width out in passes: columns needing no more than an equal share are settled at
    // their need, which can raise the share of the rest, until a pass settles none. With 300
    // points and needs of 50, 80 and 250, the first share is 100 and settles two columns; the
    // third then faces a share of 170 and stays open.
    QList<bool> settled(n, false);
    double left = total;
    qsizetype open = n;
    for (bool changed = true; changed && open > 0;) {
        changed = false;
        // Fixed for the whole pass. Each column settled takes at most this much, so what is left
        // stays enough to give every open column at least the same share.
        const double share = left / double(open);
        for (qsizetype i = 0; i < n; ++i) {
            if (!settled.at(i) && need.at(i) <= share) {
                settled[i] = true;
                left -= need.at(i);
                --open;
                changed = true;
            }
        }
    }
    // When every column is settled this equals the total given width, and it serves as the divisor
    // for handing out the spare room.
    double settledGiven = 0;
    for (qsizetype i = 0; i < n; ++i) {
        settledGiven += settled.at(i) ? columns.at(i).width : 0;
    }
    for (qsizetype i = 0; i < n; ++i) {
        PDFColumn& column = columns[i];
        if (!settled.at(i)) {
            // The third column of the example gets 170 and must wrap, whatever its own setting, as
            // its 250 do not fit. Row heights depend on this flag, so measureSection has to run on
            // the fitted columns.
            column.width = left / double(open);
            column.wraps = true;
        } else if (open == 0 && settledGiven > 0) {
            // All needs are met and the rest is spread. Three columns given 100 each and needing
            // 50, 80 and 120 leave 50, so each adds 50 * 100 / 300 = 16.7 and the sum is 300
            // again.
            column.width = need.at(i) + left * column.width / settledGiven;
        } else {
            // Some column is still short of room, so a settled one gets its need and no more.
            column.width = need.at(i);
        }
    }
    return columns;
}

// What measuring hands to painting. rowHeights is indexed like the section's rows, and each entry
// of pages lists the row indexes of one page. The default value stands in for a part that has no
// section.
struct Geometry
{
    QSizeF page;
    QFont title = systemFont(22, true);
    QFont info = systemFont(10.5, false);
    QFont date = systemFont(10, false);
    QFont header;
    QFont body = systemFont(bodySize, false);
    QFont pageNumber = systemFont(8.5, false);
    double headerHeight = 22;
    double titleBlock = 86;
    double cap = 0;
    QList<double> rowHeights;
    QList<QList<int>> pages;
};

// Expects columns that fittedColumns has already adjusted. Heights are worked out before pages,
// since the room for rows depends on the title block and on the height of the header.
Geometry measureSection(const Section& section, const PdfSetup& setup, const Measure& measure)
{
    Geometry g;
    g.page = pageSize(setup, section.landscape);
    const double height = g.page.height();
    g.header = headerFont(section.columns, measure);
    for (const PDFColumn& column : section.columns) {
        const double available = column.width - 8;
        // The opposite of the one-line test in drawSectionPage; both must agree, or a wrapped
        // header would be drawn in a band measured for one line. The 10 added covers 5 points
        // above and below.
        if (column.header.contains(u'\n') || measure.width(column.header, g.header) > available) {
            const double h = !column.header.isEmpty() && available > 0
                ? measure.wrappedHeight(column.header, g.header, available) + 10
                : 10;
            g.headerHeight = std::max(g.headerHeight, h);
        }
    }
    // Each meta line takes 14 points. Two lines give 76, raised to the minimum of 86, which leaves
    // room for a logo; three give 90.
    g.titleBlock = std::max(14.0 * double(section.metaLines.size()) + 48, 86.0);
    // The room for rows on a page without title block: 842 - 100 - 22 = 720 on upright A4 with a
    // one-line header.
    g.cap = height - 100 - g.headerHeight;
    const double limit = std::max(g.cap, minRowHeight);
    g.rowHeights.reserve(section.rows.size());
    for (const PDFRow& row : section.rows) {
        double h = minRowHeight;
        const qsizetype count = std::min(row.cells.size(), section.columns.size());
        for (qsizetype i = 0; i < count; ++i) {
            const PDFColumn& column = section.columns.at(i);
            if (!column.wraps) {
                continue;
            }
            const QString& cell = row.cells.at(i);
            if (!cell.isEmpty() && column.width - 10 > 0) {
                // A wrapped text 24 points high makes a row of 34; one of 8 stays at the minimum
                // of 20.
                h = std::max(h, measure.wrappedHeight(cell, g.body, column.width - 10) + 10);
            }
        }
        // A row is not split between pages, so its height stops at a full page of rows, and a
        // longer text is clipped to its frame when drawn.
        g.rowHeights.append(std::min(h, limit));
    }
    // The first page also holds the title block and, with a date, 28 points more. Upright A4 with
    // the smallest title block, a date and a one-line header leaves 842 - 100 - 96 - 22 - 28 =
    // 596, that is 29 rows of 20; later pages take 36.
    double room = height - 100 - (g.titleBlock + 10) - g.headerHeight - (section.dateString ? 28 : 0);
    double sum = 0;
    // The first page exists even without rows, so an empty table still prints its title and
    // header.
    g.pages.append(QList<int> {});
    for (int i = 0; i < g.rowHeights.size(); ++i) {
        const double h = g.rowHeights.at(i);
        // The first row of a page is accepted without this test, so no page is left empty by a
        // tall row and the loop always advances.
        if (sum + h > room && !g.pages.last().isEmpty()) {
            g.pages.append(QList<int> {});
            sum = 0;
            room = g.cap;
        }
        g.pages.last().append(i);
        sum += h;
    }
    return g;
}

// The short French form of a stored day or an instant; other texts unchanged.
QString shortDate(const QString& text)
{
    QDate day = QDate::fromString(text, Qt::ISODate);
    if (!day.isValid()) {
        const QDateTime instant = QDateTime::fromString(text, Qt::ISODate);
        if (instant.isValid()) {
            day = instant.toLocalTime().date();
        }
    }
    return day.isValid() ? day.toString(QStringLiteral("dd/MM/yyyy")) : text;
}

std::optional<QImage> readLogo(const QString& path)
{
    if (path.isEmpty()) {
        return std::nullopt;
    }
    QImageReader reader(path);
    // Applies the orientation stored in the image, so a photo saved sideways is read upright, with
    // width and height to match.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    // A missing or unreadable file is not an error: the document is built without a logo.
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        return std::nullopt;
    }
    return image;
}

void drawVerticals(QPainter& painter, const QList<PDFColumn>& columns, double top, double bottom)
{
    double x = margin;
    // Stops before the last column, because the outer edges come from the rectangle drawn around
    // the row.
    for (qsizetype k = 0; k + 1 < columns.size(); ++k) {
        x += columns.at(k).width;
        painter.drawLine(QPointF(x, top), QPointF(x, bottom));
    }
}

// Paints one page from measured values and decides no page break itself. It leaves pen, font and
// brush changed, so the caller wraps it in save and restore.
void drawSectionPage(QPainter& painter,
    const Section& section,
    const Geometry& g,
    const Measure& measure,
    const std::optional<QImage>& logo,
    int pageIndex)
{
    const double width = g.page.width();
    const double height = g.page.height();
    double top = margin;
    if (pageIndex == 0) {
        double textX = margin;
        if (logo) {
            // Fits the logo in a square of 66 points with its proportions kept: 200 by 100 becomes
            // 66 by 33. Smaller images are enlarged.
            const double scale = std::min(66.0 / logo->width(), 66.0 / logo->height());
            const QSizeF drawn(logo->width() * scale, logo->height() * scale);
            if (drawn.width() > 0 && drawn.height() > 0) {
                painter.drawImage(QRectF(QPointF(margin, margin), drawn), *logo);
                // Clears the widest logo, which ends at 50 + 66 = 116, by 14 points.
                textX = 130;
            }
        }
        const double textWidth = (width - margin) - textX;
        painter.setPen(Qt::black);
        painter.setFont(g.title);
        painter.drawText(QPointF(textX, 72), measure.elided(section.title, g.title, textWidth));
        painter.setPen(grey(0.25));
        painter.setFont(g.info);
        for (qsizetype i = 0; i < section.metaLines.size(); ++i) {
            painter.drawText(
                QPointF(textX, 92 + 14 * double(i)), measure.elided(section.metaLines.at(i), g.info, textWidth));
        }
        painter.setPen(QPen(grey(0.72), 0.5));
        const double separator = margin + g.titleBlock + 5;
        painter.drawLine(QPointF(margin, separator), QPointF(width - margin, separator));
        top = margin + g.titleBlock + 10;
        if (section.dateString) {
            const QString text = shortDate(*section.dateString);
            painter.setPen(grey(0.35));
            painter.setFont(g.date);
            painter.drawText(QPointF((width - measure.width(text, g.date)) / 2, margin + g.titleBlock + 26), text);
            // 28 points lower than without a date, the same 28 that measureSection takes off the
            // room of the first page.
            top = margin + g.titleBlock + 38;
        }
    }

    // The header row.
    const double hh = g.headerHeight;
    painter.fillRect(QRectF(margin, top, width - 100, hh), grey(0.87));
    painter.setFont(g.header);
    painter.setPen(Qt::black);
    double x = margin;
    for (const PDFColumn& column : section.columns) {
        const double available = column.width - 8;
        const double textWidth = measure.width(column.header, g.header);
        if (!column.header.contains(u'\n') && textWidth <= available) {
            const double left = column.centered ? x + (column.width - textWidth) / 2 : x + 5;
            painter.drawText(QPointF(left, top + hh - 7), measure.elided(column.header, g.header, available));
        } else if (!column.header.isEmpty() && available > 0) {
            // Same font and width as when the header height was measured, so the frame fits the
            // band. It ends 5 points above the band's lower edge, which lines shorter headers up
            // at the bottom.
            const double h = measure.wrappedHeight(column.header, g.header, available);
            const QRectF frame(x + 4, top + hh - 5 - h, available, h);
            painter.save();
            painter.setClipRect(frame);
            painter.drawText(frame,
                Qt::TextWordWrap | Qt::AlignTop | (column.centered ? Qt::AlignHCenter : Qt::AlignLeft),
                column.header);
            painter.restore();
        }
        x += column.width;
    }
    painter.setPen(QPen(grey(0.65), 0.5));
    // The row frames below are drawn over finished text, and a brush would fill them and hide it.
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(margin, top, width - 100, hh));
    drawVerticals(painter, section.columns, top, top + hh);

    // The rows of this page.
    double rowTop = top + hh;
    painter.setFont(g.body);
    for (const int index : g.pages.at(pageIndex)) {
        const PDFRow& row = section.rows.at(index);
        const double h = g.rowHeights.at(index);
        // Set again for each row, because the grid lines at the end of the loop switch the pen to
        // grey.
        painter.setPen(colorOf(row.textColor));
        double left = margin;
        const qsizetype count = std::min(row.cells.size(), section.columns.size());
        for (qsizetype i = 0; i < count; ++i) {
            const PDFColumn& column = section.columns.at(i);
            const QString& cell = row.cells.at(i);
            if (!column.wraps) {
                const double available = column.width - 10;
                const double textWidth = measure.width(cell, g.body);
                // Centring uses the width after shortening: in a column of 68 a text 30 wide
                // starts 19 points in, and one too long starts at 5, like left-aligned text.
                const double at
                    = column.centered ? left + (column.width - std::min(available, textWidth)) / 2 : left + 5;
                painter.drawText(QPointF(at, rowTop + 15), measure.elided(cell, g.body, available, textWidth));
            } else if (!cell.isEmpty()) {
                const QRectF frame(left + 5, rowTop + 5, column.width - 10, h - 10);
                painter.save();
                // Keeps a text taller than its capped row out of the rows below. The restore after
                // drawing lifts the clip for the next cell.
                painter.setClipRect(frame);
                painter.drawText(frame, Qt::TextWordWrap | Qt::AlignTop | Qt::AlignLeft, cell);
                painter.restore();
            }
            left += column.width;
        }
        painter.setPen(QPen(grey(0.82), 0.5));
        painter.drawRect(QRectF(margin, rowTop, width - 100, h));
        drawVerticals(painter, section.columns, rowTop, rowTop + h);
        rowTop += h;
    }

    // The page number.
    const QString number = g.pages.size() == 1
        ? QString::number(pageIndex + 1)
        : QString::number(pageIndex + 1) + QStringLiteral(" / ") + QString::number(g.pages.size());
    painter.setPen(grey(0.5));
    painter.setFont(g.pageNumber);
    painter.drawText(QPointF((width - measure.width(number, g.pageNumber)) / 2, height - 36), number);
}

QPageLayout layoutOf(const QSizeF& size)
{
    // Portrait even for landscape pages, as the size arrives already turned and would otherwise be
    // swapped again. The exact match keeps a custom size from being replaced by a similar standard
    // one, and the margins are 0 because the drawing adds its own.
    return QPageLayout(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch),
        QPageLayout::Portrait,
        QMarginsF(0, 0, 0, 0),
        QPageLayout::Point);
}

} // namespace

// Runs the same measuring steps as buildDocument without painting, so its heights and pages agree
// with the document made from the same section and setup. The writer and buffer serve as a
// measuring device and are thrown away.
Layout layout(const Section& given, const PdfSetup& setup)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // Set before any text is measured: at 72 dots per inch one unit is one point, which all the
    // sizes and offsets here assume.
    writer.setResolution(72);
    Section section = given;
    section.columns = fittedColumns(given, Measure(&writer));
    const Geometry g = measureSection(section, setup, Measure(&writer));
    return { g.headerHeight, g.rowHeights, g.pages, g.titleBlock };
}

// Returns nothing when there is no page to draw or when the device, a new page or the closing
// fails; a partly written document is not handed out.
std::optional<QByteArray> buildDocument(const QList<Part>& given, const PdfSetup& setup)
{
    QBuffer buffer;
    if (!buffer.open(QIODevice::WriteOnly)) {
        return std::nullopt;
    }
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setCreator(QString());
    writer.setTitle(QString());
    const Measure measure(&writer);
    // A copy, so that the fitted widths stay out of the caller's sections.
    QList<Part> parts = given;
    for (Part& part : parts) {
        if (part.section) {
            part.section->columns = fittedColumns(*part.section, measure);
        }
    }
    const std::optional<QImage> logo = readLogo(setup.logoPath);

    // Every page with its size, in order, so that each page's size is set before it begins.
    struct PageJob
    {
        QSizeF size;
        // Set together with geometry for a table page, null for a page with its own painter. These
        // pointers lead into parts and geometries, which must not change once the jobs are listed.
        const Section* section = nullptr;
        const Geometry* geometry = nullptr;
        int index = 0;
        const PdfPagePainter* painter = nullptr;
    };
    QList<Geometry> geometries;
    geometries.reserve(parts.size());
    for (const Part& part : parts) {
        // Parts without a section get an empty entry, which keeps this list in step with parts by
        // index.
        geometries.append(part.section ? measureSection(*part.section, setup, measure) : Geometry {});
    }
    QList<PageJob> jobs;
    for (qsizetype p = 0; p < parts.size(); ++p) {
        const Part& part = parts.at(p);
        if (part.section) {
            const Geometry& g = geometries.at(p);
            for (int i = 0; i < g.pages.size(); ++i) {
                jobs.append({ g.page, &*part.section, &g, i, nullptr });
            }
        }
        // A part may have both: its table pages come first, then its own pages.
        for (const PdfPagePainter& page : part.pages) {
            jobs.append({ page.size, nullptr, nullptr, 0, &page });
        }
    }
    // An empty list of parts, or parts without section and pages, ends here, before first() is
    // called on an empty list.
    if (jobs.isEmpty()) {
        return std::nullopt;
    }

    // The first page opens with the painter, so its size has to be set before begin; later sizes
    // are set just before newPage.
    writer.setPageLayout(layoutOf(jobs.first().size));
    QPainter painter;
    if (!painter.begin(&writer)) {
        return std::nullopt;
    }
    for (qsizetype j = 0; j < jobs.size(); ++j) {
        const PageJob& job = jobs.at(j);
        if (j > 0) {
            writer.setPageLayout(layoutOf(job.size));
            if (!writer.newPage()) {
                painter.end();
                return std::nullopt;
            }
        }
        // Each page starts from the same painter state, whatever the previous page or a custom
        // draw function changed.
        painter.save();
        if (job.section) {
            drawSectionPage(
                painter, *job.section, *job.geometry, measure, job.index == 0 ? logo : std::nullopt, job.index);
        } else if (job.painter->draw) {
            job.painter->draw(painter, job.size);
        }
        painter.restore();
    }
    // Ending the painter finishes the PDF in the buffer, so the bytes may be read only after it.
    if (!painter.end()) {
        return std::nullopt;
    }
    buffer.close();
    return buffer.data();
}

QByteArray buildStyledPDF(const QString& title,
    const QStringList& metaLines,
    const std::optional<QString>& dateString,
    const QList<PDFColumn>& columns,
    const QList<PDFRow>& rows,
    bool landscape,
    const PdfSetup& setup)
{
    Part part;
    part.section = Section { title, metaLines, dateString, columns, rows, landscape };
    // A failure becomes an empty byte array, so callers have to test for emptiness.
    return buildDocument({ part }, setup).value_or(QByteArray());
}

QByteArray buildStyledAttendancePDF(const QString& dateStr,
    const QString& className,
    const QString& courseCode,
    const QString& courseName,
    const QString& teacherName,
    const QList<Student>& students,
    const QHash<QString, AttendanceStatus>& statuses,
    const PdfSetup& setup)
{
    const double printable = setup.printableWidth(false);
    const QList<PDFColumn> columns {
        { QStringLiteral("Classe"), 68, true, false },
        { QStringLiteral("Code"), 63, true, false },
        { QStringLiteral("NOM"), 112, false, false },
        { QStringLiteral("Prénom"), 108, false, false },
        { QStringLiteral("Statut"), printable - 351, true, false },
    };
    QStringList meta;
    if (!className.isEmpty()) {
        meta.append(QStringLiteral("• Classe : ") + className);
    }
    // Joined from the parts that exist, so a missing code or name leaves no stray dash, and with
    // neither the line is left out.
    QStringList course;
    if (!courseCode.isEmpty()) {
        course.append(courseCode);
    }
    if (!courseName.isEmpty()) {
        course.append(courseName);
    }
    if (!course.isEmpty()) {
        meta.append(QStringLiteral("• Cours : ") + course.join(QStringLiteral(" — ")));
    }
    if (!teacherName.isEmpty()) {
        meta.append(QStringLiteral("• Enseignant(es) : ") + teacherName);
    }
    QList<PDFRow> rows;
    rows.reserve(students.size());
    for (const Student& student : students) {
        // A student without an entry counts as present, so the sheet lists everyone in the given
        // order.
        const AttendanceStatus status = statuses.value(student.id, AttendanceStatus::Present);
        rows.append({ { student.classGroup ? student.classGroup->shortName() : QStringLiteral("—"),
                          student.internalCode,
                          TextRules::upper(student.lastName),
                          student.effectiveFirstName(),
                          label(status, student) },
            PdfColor::ofStatus(enumText(status)) });
    }
    return buildStyledPDF(QStringLiteral("Relevé de présence"), meta, dateStr, columns, rows, false, setup);
}

} // namespace PDFRenderer
