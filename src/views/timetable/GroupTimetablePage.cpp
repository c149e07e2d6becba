/*
 * Turns timetable slots into coloured blocks, lays them out on a landscape week sheet and writes
 * the sheets to a PDF held in memory. Block::make prepares a slot's texts, geometry() gives each
 * block its box, and draw() paints the page from those boxes, so placement is worked out in one
 * place. The helpers above them measure, wrap and paint text, and a block takes the richest of
 * three layouts that its box can hold. Lengths are in points: text is measured at 72 dots per inch
 * and render() sets the PDF writer to the same resolution, so changing one side alone would make
 * text overflow its box.
 */
#include "views/timetable/GroupTimetablePage.h"

#include <algorithm>
#include <cmath>

#include <QBuffer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPdfWriter>
#include <QPrinterInfo>
#include <QTextLayout>

#include "models/programme/BranchCatalog.h"
#include "models/programme/ClassGroup.h"
#include "models/programme/StudyLevel.h"
#include "services/courses/CoursesViewModel.h"
#include "views/style/Colours.h"
#include "views/style/TextStyles.h"

namespace {

// Sheet measures in points, read by both geometry() and draw(), which must agree on them. On a
// sheet 842 points wide the grid takes 842 - 2 × 28 = 786, of which the hour labels keep 40.
constexpr qreal kMargin = 28;
constexpr qreal kStackGap = 10;
constexpr qreal kTitleGap = 2;
constexpr qreal kLogoWidth = 120;
constexpr qreal kLogoHeight = 40;
constexpr qreal kAxisWidth = 40;
constexpr qreal kHeaderBand = 18;

// Index 0 is Monday while a block's day starts at 1, so day d has its name at d - 1.
const QStringList& weekdayNames()
{
    static const QStringList names { QStringLiteral("Lundi"),
        QStringLiteral("Mardi"),
        QStringLiteral("Mercredi"),
        QStringLiteral("Jeudi"),
        QStringLiteral("Vendredi") };
    return names;
}

// Always the light appearance: black text on white, whatever the desktop's theme.
const QColor kText(0, 0, 0);
const QColor kSecondary(0x6E, 0x6E, 0x73);

// Text is measured at 72 dots per inch, as the PDF writer draws it: one point a unit.
QPaintDevice* points()
{
    // 72 dots per inch times 39.37 inches per metre is 2834.6, rounded to 2835. The one-pixel
    // image only lends its resolution to metrics and layouts; being static, it is still there when
    // they use it.
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return &device;
}

// Metrics made without this device would follow the screen's resolution and no longer match the
// text drawn in the PDF.
QFontMetricsF metricsOf(const QFont& f)
{
    return QFontMetricsF(f, points());
}

// Keeps the application's font family but replaces its size and weight, so the desktop's text size
// does not change the sheet's proportions.
QFont font(qreal size, QFont::Weight weight = QFont::Normal)
{
    QFont f = QGuiApplication::font();
    f.setPointSizeF(size);
    f.setWeight(weight);
    return f;
}

// The digits of times all as wide, so that the times of a column line up.
QFont figures(qreal size)
{
    return TextStyles::monospacedDigits(font(size));
}

// The lines `text` takes at `width` with word wrap, at most `maxLines` (the last one
// elided when more would be needed).
QStringList wrapped(const QString& text, const QFont& f, qreal width, int maxLines, bool* fits = nullptr)
{
    QStringList lines;
    if (fits) {
        *fits = true;
    }
    // With nothing to lay out `fits` stays true and the list is empty; heightOf() and drawRuns()
    // skip such a run.
    if (text.isEmpty() || width <= 0) {
        return lines;
    }
    QTextLayout layout(text, f, points());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int consumed = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // The width decides where the line breaks, so it must be set before the line's length is
        // read.
        line.setLineWidth(width);
        // The last allowed line takes all the remaining text, not just its own share, so that the
        // ellipsis stands for everything cut. With `maxLines` 1 this happens on the first pass:
        // the whole text is measured against `width`.
        if (lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart());
            const QFontMetricsF metrics = metricsOf(f);
            if (fits && metrics.horizontalAdvance(rest) > width) {
                *fits = false;
            }
            lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
            // Whether the rest fitted was settled just above; marking the text as used up keeps
            // the check after the loop from overruling it.
            consumed = int(text.size());
            break;
        }
        // The space at a line break belongs to the line before it: trimmed for drawing, but still
        // counted in `consumed`.
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    if (fits && consumed < text.size()) {
        *fits = false;
    }
    return lines;
}

// One run of text drawn in a block: its lines, font and colour.
struct Run
{
    QStringList lines;
    QFont font;
    QColor color;
    // This must remain the distance drawRuns() moves down for the run, or a block judged to fit
    // would be cut.
    qreal height() const { return lines.size() * metricsOf(font).height(); }
};

// The name at its size, shrunk down to 70 % when it does not fit its lines.
Run nameRun(const QString& name, qreal size, qreal width, int maxLines)
{
    // Tries seven sizes, from 100 % to 70 % in steps of 5, so a name of size 8 can go down to 5.6.
    // The 1e-9 absorbs the rounding of repeated subtraction, which could otherwise skip the 70 %
    // step. That last step is returned even when the name still does not fit, with its end elided
    // by wrapped().
    for (qreal scale = 1.0; scale >= 0.7 - 1e-9; scale -= 0.05) {
        bool fits = true;
        const QFont f = font(size * scale);
        const QStringList lines = wrapped(name, f, width, maxLines, &fits);
        if (fits || scale - 0.05 < 0.7 - 1e-9) {
            return Run { lines, f, kText };
        }
    }
    return Run { {}, font(size), kText };
}

QString timeAndRoom(const GroupTimetablePage::Block& block)
{
    return block.room.isEmpty() ? block.time : block.time + QStringLiteral(" · ") + block.room;
}

// Spacing counts only between runs that have lines: with three of four runs filled, a spacing of 1
// adds 2 points, not 3.
qreal heightOf(const QList<Run>& runs, qreal spacing)
{
    qreal total = 0;
    int shown = 0;
    for (const Run& run : runs) {
        if (run.lines.isEmpty()) {
            continue;
        }
        total += run.height();
        ++shown;
    }
    return total + spacing * std::max(0, shown - 1);
}

// Stacks the runs downwards without looking at the bottom of the box; the caller compares
// heightOf() with the box first.
void drawRuns(QPainter& painter, const QList<Run>& runs, const QRectF& box, qreal spacing)
{
    qreal y = box.top();
    for (const Run& run : runs) {
        if (run.lines.isEmpty()) {
            continue;
        }
        const QFontMetricsF metrics = metricsOf(run.font);
        painter.setFont(run.font);
        painter.setPen(run.color);
        for (const QString& line : run.lines) {
            // Drawing at a point places the baseline there, hence the ascent added to the top of
            // the line.
            painter.drawText(QPointF(box.left(), y + metrics.ascent()), line);
            y += metrics.height();
        }
        y += spacing;
    }
}

// Tries the layouts from richest to poorest and draws the first whose height fits. The last one
// has no height check and relies on the clip. Each exit after save() must restore the painter, or
// this block's clip would hide the blocks drawn after it.
void drawBlock(QPainter& painter, const GroupTimetablePage::Block& block, const QRectF& rect)
{
    if (rect.width() <= 0 || rect.height() <= 0) {
        return;
    }
    painter.save();
    QPainterPath shape;
    // The clip rounds the corners of the stripe on the left as well, and cuts text that would
    // leave the box.
    shape.addRoundedRect(rect, 3, 3);
    painter.setClipPath(shape);
    QColor wash = block.color;
    wash.setAlphaF(0.15);
    painter.fillPath(shape, wash);
    painter.fillRect(QRectF(rect.left(), rect.top(), 3, rect.height()), block.color);

    // The 6 points on the left are the stripe's 3 and a gap of 3.
    const QRectF content = rect.adjusted(6, 2, -3, -2);
    const qreal width = content.width();

    // Full: every fact on its own lines.
    const QList<Run> full {
        Run { wrapped(block.codeLine(), font(9, QFont::Bold), width, 1), font(9, QFont::Bold), kText },
        nameRun(block.name, 8, width, block.name.contains(u' ') ? 2 : 1),
        Run { wrapped(timeAndRoom(block), figures(8), width, 1), figures(8), kText },
        Run { wrapped(block.teachers, font(7), width, 2), font(7), kSecondary },
    };
    if (heightOf(full, 1) <= content.height()) {
        drawRuns(painter, full, content, 1);
        painter.restore();
        return;
    }

    // Compact: the code and the time on one row, then the name and the team.
    const QFont codeFont = font(8, QFont::Bold);
    const QFont timeFont = figures(7.5);
    const QFontMetricsF codeMetrics = metricsOf(codeFont);
    const QFontMetricsF timeMetrics = metricsOf(timeFont);
    const QString code = codeMetrics.elidedText(block.codeLine(), Qt::ElideRight, width);
    const qreal codeWidth = codeMetrics.horizontalAdvance(code);
    const qreal rowHeight = std::max(codeMetrics.height(), timeMetrics.height());
    const QList<Run> rest {
        nameRun(block.name, 7.5, width, 1),
        Run { wrapped(block.teachers, font(7), width, 1), font(7), kSecondary },
    };
    if (rowHeight + heightOf(rest, 0) <= content.height()) {
        // Code and time differ in size but share one baseline, set by the deeper of their two
        // descents.
        const qreal baseline = content.top() + rowHeight - std::max(codeMetrics.descent(), timeMetrics.descent());
        painter.setFont(codeFont);
        painter.setPen(kText);
        painter.drawText(QPointF(content.left(), baseline), code);
        // The time gets the width the code leaves after a gap of 4 points. When the code fills the
        // row nothing is left, and the max below keeps that width from going negative.
        const qreal timeLeft = content.left() + codeWidth + 4;
        painter.setFont(timeFont);
        painter.drawText(QPointF(timeLeft, baseline),
            timeMetrics.elidedText(timeAndRoom(block), Qt::ElideRight, std::max<qreal>(0, content.right() - timeLeft)));
        drawRuns(painter, rest, content.adjusted(0, rowHeight, 0, 0), 0);
        painter.restore();
        return;
    }

    // Single line: everything after the code, one run after the other, cut at the edge.
    QList<std::pair<QString, QFont>> pieces {
        { block.codeLine(), font(7.5, QFont::Bold) },
    };
    // The order decides what survives in a narrow box: the text is cut from the right, so the room
    // goes first, then the name, then the time.
    QString facts = QStringLiteral(" · ") + block.time + QStringLiteral(" · ") + block.name;
    if (!block.room.isEmpty()) {
        facts += QStringLiteral(" · ") + block.room;
    }
    pieces.append({ facts, font(7.5) });
    if (!block.teachers.isEmpty()) {
        pieces.append({ QStringLiteral(" · ") + block.surnames, font(7) });
    }
    qreal x = content.left();
    const qreal baseline = content.top() + metricsOf(font(7.5, QFont::Bold)).ascent();
    // Each piece may use the width left by the ones before it, and the loop ends once the right
    // edge is reached. Index 2 exists only when there are teachers; it holds their surnames, in
    // grey.
    for (int i = 0; i < pieces.size() && x < content.right(); ++i) {
        const auto& [text, f] = pieces.at(i);
        const QFontMetricsF metrics = metricsOf(f);
        const QString shown = metrics.elidedText(text, Qt::ElideRight, content.right() - x);
        painter.setFont(f);
        painter.setPen(i == 2 ? kSecondary : kText);
        painter.drawText(QPointF(x, baseline), shown);
        x += metrics.horizontalAdvance(shown);
    }
    painter.restore();
}

} // namespace

// ---------------------------------------------------------------- blocks

QString GroupTimetablePage::Block::codeLine() const
{
    return tag.isEmpty() ? code : code + QStringLiteral(" · ") + tag;
}

// The checks come first, so a block made here has a day from 1 to 5 and times in minutes, which
// geometry() calculates with: "08:30" becomes 510. The printed time keeps the slot's own texts.
std::optional<GroupTimetablePage::Block> GroupTimetablePage::Block::make(
    const GridSlot& grid, bool tagged, const CoursesViewModel& courses)
{
    const ScheduleSlot& slot = grid.slot;
    if (slot.dayOfWeek < 1 || slot.dayOfWeek > 5) {
        return std::nullopt;
    }
    const std::optional<int> start = ScheduleLayout::minutes(slot.startTime);
    const std::optional<int> end = ScheduleLayout::minutes(slot.endTime);
    if (!start || !end) {
        return std::nullopt;
    }
    Block block;
    block.id = slot.id;
    block.day = slot.dayOfWeek;
    block.start = *start;
    block.end = *end;
    block.code = grid.courseCode;
    block.name = grid.courseName;
    block.time = slot.startTime + QStringLiteral("–") + slot.endTime;
    block.teachers = courses.teacherNamesByCourseId().value(slot.courseId);
    block.color = Colours::fromHex(grid.courseColor, QGuiApplication::palette().color(QPalette::Highlight));
    block.tag = tagged ? cohortTag(grid, courses) : QString();
    block.room = grid.roomName.value_or(QString());
    // The surnames are kept apart from the full names because the single-line layout has room only
    // for the shorter text.
    QStringList surnames;
    for (const TeacherAvatar& avatar : courses.teacherAvatarsByCourseId().value(slot.courseId)) {
        surnames.append(avatar.surname);
    }
    block.surnames = surnames.join(QStringLiteral(" · "));
    return block;
}

QString GroupTimetablePage::Block::cohortTag(const GridSlot& grid, const CoursesViewModel& courses)
{
    const Course* course = nullptr;
    for (const Course& c : courses.courses()) {
        if (c.id == grid.slot.courseId) {
            course = &c;
            break;
        }
    }
    // An unknown course gives an empty tag, and codeLine() then prints the code alone.
    if (!course) {
        return {};
    }
    std::optional<StudyLevel> level;
    if (const std::optional<TeachingUnit> unit = courses.teachingUnit(course->teachingUnitId)) {
        level = unit->studyLevel;
    }
    QList<int> options;
    for (const CourseBranch& branch : courses.courseBranchesByCourseId().value(course->id)) {
        // Only positive branch ids count as options; when none remains, the tag falls back to the
        // level alone.
        if (branch.branchId > 0) {
            options.append(branch.branchId);
        }
    }
    const std::optional<ClassGroup>& group = grid.slot.classGroup;
    if (!options.isEmpty()) {
        // The suffix is the same for each option: codes GR and PH with the suffix "1A" give "GR1A
        // PH1A".
        const QString suffix = StudyLevels::cohortSuffix(level, group);
        QStringList parts;
        for (int option : options) {
            parts.append(BranchCatalog::current().info(option).code + suffix);
        }
        return parts.join(u' ');
    }
    if (level) {
        return QStringLiteral("BAC") + StudyLevels::cohortSuffix(level, group);
    }
    return {};
}

// ---------------------------------------------------------------- page

QSizeF GroupTimetablePage::landscape(const QSizeF& paper)
{
    // A4 at 595 × 842 becomes 842 × 595; paper that is already wider than high stays as it is.
    return QSizeF(std::max(paper.width(), paper.height()), std::min(paper.width(), paper.height()));
}

GroupTimetablePage::Geometry GroupTimetablePage::geometry(const QSizeF& page) const
{
    Geometry out;
    // These fonts must be the ones draw() uses for the title, the subtitle and the footer, since
    // their heights decide where the grid starts and ends.
    const QFontMetricsF title = metricsOf(font(18, QFont::Bold));
    const QFontMetricsF subtitle = metricsOf(font(12));
    const QFontMetricsF footer = metricsOf(font(8));
    qreal header = title.height() + kTitleGap + subtitle.height();
    if (logo && !logo->isNull()) {
        // The logo is fitted into 120 × 40 with its proportions kept: a square one becomes 40 ×
        // 40, one of 240 × 40 becomes 120 × 20. The header is as high as the taller of logo and
        // text.
        header = std::max(header, QSizeF(logo->size()).scaled(kLogoWidth, kLogoHeight, Qt::KeepAspectRatio).height());
    }
    const qreal top = kMargin + header + kStackGap;
    const qreal bottom = page.height() - kMargin - footer.height() - kStackGap;
    out.grid = QRectF(kMargin, top, page.width() - 2 * kMargin, std::max<qreal>(0, bottom - top));

    // The hour range is taken over all five days together, so that the columns share the labels on
    // the left.
    QList<ScheduleLayout::Item> items;
    for (const Block& block : blocks) {
        if (block.day >= 1 && block.day <= 5) {
            items.append(ScheduleLayout::Item { block.id, block.start, block.end });
        }
    }
    out.hours = ScheduleLayout::hourRange(items);
    const int span = out.hours.upper - out.hours.lower;
    out.dayWidth = (out.grid.width() - kAxisWidth) / 5;
    // An empty range counts as one hour here, which avoids a division by zero.
    out.hourHeight = (out.grid.height() - kHeaderBand) / (span == 0 ? 1 : span);

    for (int day = 1; day <= 5; ++day) {
        QList<ScheduleLayout::Item> ofDay;
        QHash<QString, const Block*> byId;
        // Ids must be unique on the page: the map keeps one block per id, and draw() looks blocks
        // up by id as well.
        for (const Block& block : blocks) {
            if (block.day == day) {
                ofDay.append(ScheduleLayout::Item { block.id, block.start, block.end });
                byId.insert(block.id, &block);
            }
        }
        for (const ScheduleLayout::Placed& placed : ScheduleLayout::lanes(ofDay)) {
            const Block* block = byId.value(placed.id);
            const qreal laneWidth = out.dayWidth / placed.laneCount;
            // With a range starting at 8 and 40 points an hour, a block from 510 to 630 starts 40
            // × (510 - 480) / 60 = 20 points below the day headers, plus 1, and is 80 - 2 = 78
            // high. Two lanes in a column of 149.2 are 74.6 wide each and give boxes of 71.6. The
            // 1.5 points on either side keep neighbours 3 points apart.
            const QRectF box(out.grid.left() + kAxisWidth + out.dayWidth * (day - 1) + laneWidth * placed.lane + 1.5,
                out.grid.top() + kHeaderBand + out.hourHeight * (block->start - 60.0 * out.hours.lower) / 60 + 1,
                laneWidth - 3,
                out.hourHeight * (block->end - block->start) / 60 - 2);
            out.blocks.append({ placed.id, box });
        }
    }
    return out;
}

void GroupTimetablePage::draw(QPainter& painter, const QSizeF& page) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(QRectF(QPointF(0, 0), page), Qt::white);

    // Header: the title over the subtitle on the left, the logo on the right.
    const QFont titleFont = font(18, QFont::Bold);
    const QFont subtitleFont = font(12);
    const QFontMetricsF titleMetrics = metricsOf(titleFont);
    const QFontMetricsF subtitleMetrics = metricsOf(subtitleFont);
    const qreal contentWidth = page.width() - 2 * kMargin;
    qreal logoWidth = 0;
    if (logo && !logo->isNull()) {
        const QSizeF fitted = QSizeF(logo->size()).scaled(kLogoWidth, kLogoHeight, Qt::KeepAspectRatio);
        logoWidth = fitted.width();
        painter.drawImage(QRectF(QPointF(page.width() - kMargin - fitted.width(), kMargin), fitted), *logo);
    }
    // A gap of 12 points separates the texts from the logo; without a logo they may use the full
    // width.
    const qreal textWidth = std::max<qreal>(0, contentWidth - logoWidth - (logoWidth > 0 ? 12 : 0));
    painter.setPen(kText);
    painter.setFont(titleFont);
    painter.drawText(
        QPointF(kMargin, kMargin + titleMetrics.ascent()), titleMetrics.elidedText(title, Qt::ElideRight, textWidth));
    painter.setPen(kSecondary);
    painter.setFont(subtitleFont);
    painter.drawText(QPointF(kMargin, kMargin + titleMetrics.height() + kTitleGap + subtitleMetrics.ascent()),
        subtitleMetrics.elidedText(subtitle, Qt::ElideRight, textWidth));

    const Geometry g = geometry(page);
    const QRectF& grid = g.grid;

    // Hour lines and labels.
    QPen line(QColor(128, 128, 128, int(0.3 * 255)));
    line.setWidthF(0.5);
    const QFont hourFont = font(8);
    const QFontMetricsF hourMetrics = metricsOf(hourFont);
    // The upper hour is included to close the grid: a range from 8 to 18 draws 11 lines, the last
    // on the grid's bottom edge.
    for (int h = g.hours.lower; h <= g.hours.upper; ++h) {
        const qreal y = grid.top() + kHeaderBand + g.hourHeight * (h - g.hours.lower);
        painter.setPen(line);
        painter.drawLine(QPointF(grid.left() + kAxisWidth, y), QPointF(grid.right(), y));
        painter.setPen(kSecondary);
        painter.setFont(hourFont);
        const QString label = QString::asprintf("%02d:00", h);
        // Starting 5 points above the line makes the small label stand across its line instead of
        // hanging below it.
        painter.drawText(QPointF(grid.left(), y - 5 + hourMetrics.ascent()), label);
    }

    // Day headers.
    painter.setPen(kText);
    painter.setFont(font(10, QFont::DemiBold));
    for (int i = 0; i < 5; ++i) {
        painter.drawText(QRectF(grid.left() + kAxisWidth + g.dayWidth * i, grid.top(), g.dayWidth, kHeaderBand),
            Qt::AlignCenter,
            weekdayNames().at(i));
    }

    // Blocks.
    QHash<QString, const Block*> byId;
    // These pointers lead into `blocks`, which must not change while they are in use.
    for (const Block& block : blocks) {
        byId.insert(block.id, &block);
    }
    for (const auto& [id, box] : g.blocks) {
        drawBlock(painter, *byId.value(id), box);
    }

    // Footer: the page number, right-aligned.
    const QFont footerFont = font(8);
    const QFontMetricsF footerMetrics = metricsOf(footerFont);
    painter.setPen(kSecondary);
    painter.setFont(footerFont);
    const QString number = QStringLiteral("%1 / %2").arg(pageNumber).arg(pageCount);
    // The baseline lies one descent above the margin, so the number stays inside the strip that
    // geometry() keeps free below the grid.
    painter.drawText(QPointF(page.width() - kMargin - footerMetrics.horizontalAdvance(number),
                         page.height() - kMargin - footerMetrics.descent()),
        number);
    painter.restore();
}

// ---------------------------------------------------------------- PDF

namespace GroupTimetablePDF {

QSizeF defaultPaper()
{
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    if (!printer.isNull()) {
        const QPageSize size = printer.defaultPageSize();
        // A printer may report no usable default size; A4 is then used, as when there is no
        // printer.
        if (size.isValid()) {
            return size.size(QPageSize::Point);
        }
    }
    return QPageSize(QPageSize::A4).size(QPageSize::Point);
}

namespace {

// A document without pages, which a PDF writer cannot make: it always starts a page.
QByteArray emptyDocument()
{
    QByteArray out("%PDF-1.4\n");
    QList<qsizetype> offsets;
    // Notes the offset before writing, because the cross-reference table needs the byte where each
    // object begins. Numbers follow the order of the calls: the catalogue must come first and the
    // page tree second, as "2 0 R" and "/Root 1 0 R" refer to them.
    const auto object = [&](const QByteArray& body) {
        offsets.append(out.size());
        out += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [] /Count 0 >>");
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets) {
        // Entries have a fixed width of 20 bytes, line end included, hence the zero padding and
        // the space before the newline. The first object follows the 9 bytes of the header line,
        // so its entry starts with 0000000009.
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    // The size counts entry 0 too, so two objects give 3.
    out += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

} // namespace

std::optional<QByteArray> render(const QList<GroupTimetablePage>& pages, const std::optional<QSizeF>& paper)
{
    if (pages.isEmpty()) {
        return emptyDocument();
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) {
        return std::nullopt;
    }
    const QSizeF size = GroupTimetablePage::landscape(paper.value_or(defaultPaper()));
    {
        // The writer and painter live in their own scope, so both are gone before the buffer is
        // closed and its bytes returned. The painter is declared second and therefore destroyed
        // first, on the early returns too.
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setCreator(QString());
        // The size already has its long side across; asking for landscape here would turn it
        // again. ExactMatch keeps the given measures instead of snapping to a standard size
        // nearby, and the margins are zero because draw() leaves its own.
        writer.setPageLayout(QPageLayout(
            QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch), QPageLayout::Portrait, QMarginsF()));
        QPainter painter;
        if (!painter.begin(&writer)) {
            return std::nullopt;
        }
        for (qsizetype i = 0; i < pages.size(); ++i) {
            // The writer starts with a page open, so a new one is needed only from the second
            // timetable page on.
            if (i > 0 && !writer.newPage()) {
                return std::nullopt;
            }
            pages.at(i).draw(painter, size);
        }
        // Ending the painter completes the PDF in the buffer; before this the bytes are not a
        // whole document.
        painter.end();
    }
    buffer.close();
    return bytes;
}

} // namespace GroupTimetablePDF
