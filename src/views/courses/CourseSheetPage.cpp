/*
 * Lays out a course sheet on a single page with QPainter and renders it as PDF bytes held in
 * memory. The static helpers turn course data into the texts of the page; draw() then measures
 * each text before placing it, moving down by the measured heights. Measuring and drawing must use
 * the same font, width and wrapping, or texts would be cut or overlap. render() sets up a writer
 * whose unit is one point, so the sizes in this code are points on paper.
 */
#include "views/courses/CourseSheetPage.h"

#include <algorithm>
#include <cmath>

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace {

constexpr qreal inset = 48;
constexpr qreal blockGap = 14;
constexpr qreal factsWidth = 150;
constexpr qreal factsMargin = 12;
constexpr qreal bodyGap = 20;
constexpr qreal cellMarginX = 6;
constexpr qreal cellMarginY = 5;
// Height of the rectangle used for measuring, large enough that only the width limits the text.
constexpr qreal huge = 100000;

// One grey for all lines and fills, with the opacity setting its strength: 0.1 behind the facts,
// 0.18 in table headers, 0.3 for cell borders, 0.35 for the rule under the header.
QColor gray(qreal opacity)
{
    return QColor::fromRgbF(142 / 255.0, 142 / 255.0, 147 / 255.0, opacity);
}

QColor secondary()
{
    return QColor::fromRgbF(60 / 255.0, 60 / 255.0, 67 / 255.0, 0.6);
}

QFont font(qreal size, QFont::Weight weight)
{
    QFont f(QStringLiteral("sans-serif"));
    // The hint lets Qt fall back to another sans-serif family when the generic name matches none.
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(size);
    f.setWeight(weight);
    return f;
}

// Height of `text` wrapped in `width`.
qreal textHeight(QPainter& painter, const QFont& f, const QString& text, qreal width)
{
    // Metrics come from the painter's device, because the same point size can measure differently
    // on a screen and in the PDF.
    const QFontMetricsF metrics(f, painter.device());
    return metrics.boundingRect(QRectF(0, 0, width, huge), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text)
        .height();
}

// The default flags match those of textHeight, so a rectangle of the measured height holds the
// wrapped text.
void drawText(QPainter& painter,
    const QFont& f,
    const QColor& colour,
    const QRectF& rect,
    const QString& text,
    int flags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop)
{
    painter.setFont(f);
    painter.setPen(colour);
    painter.drawText(rect, flags, text);
}

void outline(QPainter& painter, const QRectF& rect)
{
    painter.setPen(QPen(gray(0.3), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect);
}

// A ruled table at (x, y); returns its height.
qreal drawTable(QPainter& painter,
    qreal x,
    qreal y,
    qreal width,
    const QList<std::pair<QString, qreal>>& columns,
    const QList<QStringList>& rows)
{
    const QFont bold = font(9.5, QFont::Bold);
    const QFont regular = font(9.5, QFont::Normal);
    qreal top = y;
    // The titles become row 0, so the header is measured and drawn by the same loop as the data.
    QList<QStringList> all { {} };
    for (const auto& column : columns) {
        all[0].append(column.first);
    }
    all.append(rows);
    // Each column is at least as wide as its title's longest word, which never breaks;
    // the width it needs more comes from the columns with room to spare.
    const QFontMetricsF titles(bold, painter.device());
    QList<qreal> widths;
    QList<qreal> least;
    qreal missing = 0;
    for (const auto& column : columns) {
        qreal word = 0;
        for (const QString& piece : column.first.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            word = std::max(word, titles.horizontalAdvance(piece));
        }
        // The width is rounded up, then both margins and one spare unit are added: a longest word
        // of 41.3 needs 42 + 12 + 1 = 55.
        least.append(std::ceil(word) + 2 * cellMarginX + 1);
        widths.append(std::max(width * column.second, least.last()));
        // Sums what the widened columns take beyond their fraction. On A4 a column of 0.16 gets
        // 52.64 of 329; if its title needs 55, 2.36 is missing.
        missing += widths.last() - width * column.second;
    }
    qreal spare = 0;
    for (qsizetype c = 0; c < widths.size(); ++c) {
        spare += std::max<qreal>(0, widths.at(c) - least.at(c));
    }
    if (missing > 0 && spare > 0) {
        // Each column gives the same part of its own spare width: with 6 missing and 60 spare the
        // share is 0.1, so a column with 30 to spare gives 3. The cap at 1 keeps columns from
        // going below their least width; when the spare is too small, the table ends up wider than
        // asked.
        const qreal share = std::min<qreal>(1, missing / spare);
        for (qsizetype c = 0; c < widths.size(); ++c) {
            widths[c] -= std::max<qreal>(0, widths.at(c) - least.at(c)) * share;
        }
    }
    for (qsizetype r = 0; r < all.size(); ++r) {
        const bool header = r == 0;
        const QFont& f = header ? bold : regular;
        qreal height = 0;
        for (qsizetype c = 0; c < columns.size(); ++c) {
            const qreal w = widths.at(c);
            // The tallest cell sets the height of the whole row, so this pass must finish before
            // any cell is drawn. A row shorter than the column list yields empty texts through
            // value().
            height
                = std::max(height, textHeight(painter, f, all.at(r).value(c), w - 2 * cellMarginX) + 2 * cellMarginY);
        }
        qreal left = x;
        for (qsizetype c = 0; c < columns.size(); ++c) {
            const qreal w = widths.at(c);
            const QRectF cell(left, top, w, height);
            if (header) {
                // The fill goes first, so that it covers neither the text nor the border.
                painter.fillRect(cell, gray(0.18));
            }
            drawText(painter,
                f,
                Qt::black,
                cell.adjusted(cellMarginX, cellMarginY, -cellMarginX, -cellMarginY),
                all.at(r).value(c));
            outline(painter, cell);
            left += w;
        }
        top += height;
    }
    return top - y;
}

// Stands in for a table without rows: a single cell across the full width. It returns its height
// as drawTable does, so callers can advance the same way.
qreal drawEmptyRow(QPainter& painter, qreal x, qreal y, qreal width, const QString& text)
{
    const QFont f = font(9.5, QFont::Normal);
    const qreal height = textHeight(painter, f, text, width - 2 * cellMarginX) + 2 * cellMarginY;
    const QRectF row(x, y, width, height);
    drawText(painter, f, secondary(), row.adjusted(cellMarginX, cellMarginY, -cellMarginX, -cellMarginY), text);
    outline(painter, row);
    return height;
}

} // namespace

// The page is upright whatever the paper's orientation: 842 × 595 becomes 595 × 842. Without a
// paper size it is A4.
QSizeF CourseSheetPage::pageSize(const std::optional<QSizeF>& paper)
{
    const QSizeF size = paper.value_or(QPageSize(QPageSize::A4).size(QPageSize::Point));
    return { std::min(size.width(), size.height()), std::max(size.width(), size.height()) };
}

// What remains beside the facts column: on A4, 595 - 96 - 150 - 20 = 329.
qreal CourseSheetPage::tableWidth(const QSizeF& page)
{
    return page.width() - 2 * inset - factsWidth - bodyGap;
}

// The page size must be in the painter's own units. The painter's state is saved and restored, so
// the caller gets its pen, brush and font back.
void CourseSheetPage::draw(QPainter& painter, const QSizeF& page) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(QPointF(0, 0), page), Qt::white);
    const qreal contentWidth = page.width() - 2 * inset;
    qreal y = inset;

    // Header: the logo in a 56 × 56 box, then the title and the subtitle.
    const QFont titleFont = font(22, QFont::Bold);
    const QFont subtitleFont = font(11, QFont::Normal);
    // A logo moves the text from 48 to 118, and the text width shrinks by the same 70.
    const qreal textLeft = inset + (logo ? 56 + 14 : 0);
    const qreal textWidth = inset + contentWidth - textLeft;
    const qreal titleHeight = textHeight(painter, titleFont, title, textWidth);
    const qreal subtitleHeight = textHeight(painter, subtitleFont, subtitle, textWidth);
    const qreal block = titleHeight + 3 + subtitleHeight;
    // The header is as high as the taller of text and logo box, and the other is centred against
    // it: a text block of 40 beside a logo starts 8 lower.
    const qreal headerHeight = std::max(block, logo ? 56.0 : 0.0);
    if (logo && !logo->isNull()) {
        // Scaled to touch the box on its longer side, so small logos grow too. A 200 × 100 logo
        // becomes 56 × 28 and is centred in both directions.
        const QSizeF fitted = QSizeF(logo->size()).scaled(56, 56, Qt::KeepAspectRatio);
        const QRectF box(inset + (56 - fitted.width()) / 2,
            y + (headerHeight - fitted.height()) / 2,
            fitted.width(),
            fitted.height());
        painter.drawImage(box, *logo);
    }
    const qreal textTop = y + (headerHeight - block) / 2;
    drawText(painter, titleFont, Qt::black, QRectF(textLeft, textTop, textWidth, titleHeight), title);
    drawText(painter,
        subtitleFont,
        secondary(),
        QRectF(textLeft, textTop + titleHeight + 3, textWidth, subtitleHeight),
        subtitle);
    y += headerHeight + blockGap;

    painter.fillRect(QRectF(inset, y, contentWidth, 0.5), gray(0.35));
    y += 0.5 + blockGap;

    // Body: the facts column, then the team and the timetable.
    const QFont labelFont = font(7.5, QFont::DemiBold);
    const QFont valueFont = font(10.5, QFont::DemiBold);
    const qreal lineWidth = factsWidth - 2 * factsMargin;
    // The panel lies behind the facts, so its height is needed before any of them is drawn. The
    // gaps here, 9 between facts and 2 under a label, must stay equal to those of the drawing loop
    // below, and labels are measured in upper case as they are drawn.
    qreal factsHeight = 0;
    for (qsizetype i = 0; i < facts.size(); ++i) {
        factsHeight += (i > 0 ? 9 : 0) + textHeight(painter, labelFont, facts.at(i).label.toUpper(), lineWidth) + 2
            + textHeight(painter, valueFont, facts.at(i).value, lineWidth);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(gray(0.1));
    painter.drawRoundedRect(QRectF(inset, y, factsWidth, factsHeight + 2 * factsMargin), 6, 6);
    qreal factY = y + factsMargin;
    for (qsizetype i = 0; i < facts.size(); ++i) {
        if (i > 0) {
            factY += 9;
        }
        const QString label = facts.at(i).label.toUpper();
        const qreal labelHeight = textHeight(painter, labelFont, label, lineWidth);
        drawText(painter, labelFont, secondary(), QRectF(inset + factsMargin, factY, lineWidth, labelHeight), label);
        factY += labelHeight + 2;
        const qreal valueHeight = textHeight(painter, valueFont, facts.at(i).value, lineWidth);
        drawText(painter,
            valueFont,
            Qt::black,
            QRectF(inset + factsMargin, factY, lineWidth, valueHeight),
            facts.at(i).value);
        factY += valueHeight;
    }

    const qreal right = inset + factsWidth + bodyGap;
    const qreal width = tableWidth(page);
    const QFont sectionFont = font(12, QFont::Bold);
    qreal top = y;
    // Draws a heading and moves top below it. It captures top by reference, so what follows starts
    // at the right height.
    const auto section = [&](const QString& heading) {
        const qreal h = textHeight(painter, sectionFont, heading, width);
        drawText(painter, sectionFont, Qt::black, QRectF(right, top, width, h), heading);
        top += h + 5;
    };
    section(teamTitle);
    if (members.isEmpty()) {
        // Either branch adds the height it used, so the timetable starts below the team whatever
        // its length.
        top += drawEmptyRow(painter, right, top, width, emptyTeam);
    } else {
        QList<QStringList> rows;
        for (const Member& member : members) {
            rows.append({ member.name, member.detail });
        }
        top += drawTable(painter,
            right,
            top,
            width,
            { { QStringLiteral("Enseignant"), 0.5 }, { QStringLiteral("Rôle"), 0.5 } },
            rows);
    }
    top += 16;
    section(QStringLiteral("Horaire"));
    if (slots.isEmpty()) {
        // The height is not needed here, as the footer is placed from the bottom of the page.
        drawEmptyRow(painter, right, top, width, QStringLiteral("Aucun créneau"));
    } else {
        QList<QStringList> rows;
        for (const Slot& slot : slots) {
            rows.append({ slot.period, slot.day, slot.hours, slot.room });
        }
        // The fractions add up to 1; drawTable relies on that to fill the given width exactly.
        drawTable(painter,
            right,
            top,
            width,
            { { QStringLiteral("Période"), 0.16 },
                { QStringLiteral("Jour"), 0.22 },
                { QStringLiteral("Heures"), 0.30 },
                { QStringLiteral("Local"), 0.32 } },
            rows);
    }

    // Footer at the bottom of the page.
    const QFont footerFont = font(8, QFont::Normal);
    // Measured first, because the footer's top is counted up from the bottom margin.
    const qreal footerHeight = textHeight(painter, footerFont, QStringLiteral("1"), contentWidth);
    drawText(painter,
        footerFont,
        secondary(),
        QRectF(inset, page.height() - inset - footerHeight, contentWidth, footerHeight),
        QStringLiteral("1"),
        Qt::AlignHCenter | Qt::AlignTop);
    painter.restore();
}

// An empty year label gives the plain text without a trailing separator; the team title and the
// empty-team text follow the same rule.
QString CourseSheetPage::subtitleFor(const QString& yearLabel)
{
    return yearLabel.isEmpty() ? QStringLiteral("Fiche de cours") : QStringLiteral("Fiche de cours · ") + yearLabel;
}

QString CourseSheetPage::teamTitleFor(const QString& yearLabel)
{
    return yearLabel.isEmpty() ? QStringLiteral("Équipe") : QStringLiteral("Équipe ") + yearLabel;
}

QString CourseSheetPage::emptyTeamFor(const QString& yearLabel)
{
    return yearLabel.isEmpty() ? QStringLiteral("Aucun enseignant")
                               : QStringLiteral("Aucun enseignant en ") + yearLabel;
}

// Facts without a value are dropped, so draw() leaves no gap for them, and the order of the list
// is the order on the page. Only absent credits or hours count as empty: a stored 0 still shows as
// "0 ECTS".
QList<CourseSheetPage::Fact> CourseSheetPage::factsFor(
    const Course& course, const QString& audience, const QString& unitText, const QString& roomName)
{
    const QList<Fact> all {
        { QStringLiteral("Code"), course.code },
        { QStringLiteral("Public"), audience },
        { QStringLiteral("Type"), label(course.type) },
        { QStringLiteral("Crédits"),
            course.ects ? QString::number(*course.ects) + QStringLiteral(" ECTS") : QString() },
        { QStringLiteral("Volume"),
            course.totalHours ? QString::number(*course.totalHours) + QStringLiteral(" h") : QString() },
        { QStringLiteral("UE"), unitText },
        { QStringLiteral("Local"), roomName },
    };
    QList<Fact> kept;
    for (const Fact& fact : all) {
        if (!fact.value.isEmpty()) {
            kept.append(fact);
        }
    }
    return kept;
}

// Reorders the text without checking that it is a date: "2024-09-01" becomes "01/09/2024".
// Anything other than three non-empty parts comes back unchanged.
QString CourseSheetPage::dayMonthYear(const QString& day)
{
    const QStringList parts = day.split(QLatin1Char('-'));
    if (parts.size() != 3 || std::any_of(parts.begin(), parts.end(), [](const QString& p) { return p.isEmpty(); })) {
        return day;
    }
    return parts.at(2) + QLatin1Char('/') + parts.at(1) + QLatin1Char('/') + parts.at(0);
}

QString CourseSheetPage::memberDetail(const TeamLink& link, const std::optional<QString>& inactiveSince)
{
    QString detail = link.role == TeacherRole::Suppleant ? QStringLiteral("suppléant") : QStringLiteral("titulaire");
    // The case with both dates comes first, as each later test looks at one date alone. A
    // substitute from 2024-09-01 to 2025-01-31 reads "suppléant, du 01/09/2024 au 31/01/2025".
    if (link.startDate && link.endDate) {
        detail += QStringLiteral(", du ") + dayMonthYear(*link.startDate) + QStringLiteral(" au ")
            + dayMonthYear(*link.endDate);
    } else if (link.startDate) {
        detail += QStringLiteral(", depuis le ") + dayMonthYear(*link.startDate);
    } else if (link.endDate) {
        detail += QStringLiteral(", jusqu'au ") + dayMonthYear(*link.endDate);
    }
    if (inactiveSince && !inactiveSince->isEmpty()) {
        // Keeps the ten characters of the date; a time after it would otherwise end up in the day
        // part, as in "01T10:00/09/2024".
        detail += QStringLiteral(" · inactif depuis le ") + dayMonthYear(inactiveSince->left(10));
    }
    return detail;
}

// Days count from 1 for Monday to 7 for Sunday; any other number gives an empty text instead of
// reading outside the list.
QString CourseSheetPage::dayName(int dayOfWeek)
{
    static const QStringList names { QStringLiteral("Lundi"),
        QStringLiteral("Mardi"),
        QStringLiteral("Mercredi"),
        QStringLiteral("Jeudi"),
        QStringLiteral("Vendredi"),
        QStringLiteral("Samedi"),
        QStringLiteral("Dimanche") };
    return dayOfWeek >= 1 && dayOfWeek <= 7 ? names.at(dayOfWeek - 1) : QString();
}

namespace CourseSheetPDF {

// Returns none when the buffer cannot be opened or the painter cannot start on the writer.
std::optional<QByteArray> render(const CourseSheetPage& page, const std::optional<QSizeF>& paper)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) {
        return std::nullopt;
    }
    const QSizeF size = CourseSheetPage::pageSize(paper);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(
            QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch), QPageLayout::Portrait, QMarginsF()));
        QPainter painter;
        if (!painter.begin(&writer)) {
            return std::nullopt;
        }
        page.draw(painter, size);
        painter.end();
    }
    buffer.close();
    return bytes;
}

} // namespace CourseSheetPDF
