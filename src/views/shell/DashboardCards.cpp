/*
 * Paints the dashboard's figures: a segmented bar, a statistic card, a row for an evaluation and a
 * bar chart of averages. Each widget copies its data in the constructor and has no setter for it,
 * so new figures mean new widgets. Cards and rows take an optional action; when it is empty they
 * get no click connection, focus or hover state. Palette colours are resolved while painting, but
 * icons are pixmaps with the colour baked in and must be redrawn when it changes. On a resize the
 * card breaks its texts into lines again, always starting from the full strings it keeps.
 */
#include "views/shell/DashboardCards.h"

#include <algorithm>
#include <cmath>

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "platform/Settings.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/HoverScale.h"
#include "views/widgets/TestId.h"
#include "views/widgets/TextFit.h"

namespace {

constexpr int kBarHeight = 6;
// Used twice, for the card's margins and for the inner width that relayoutSegments works out; the
// two must agree or the counts would wrap at the wrong width.
constexpr int kCardPadding = 12;

QColor cardBackground(const QPalette& palette)
{
    return palette.color(QPalette::Base);
}

// `pieces` on as few lines as `width` allows, joined by `joiner` within a line; a piece
// wider than the width keeps a line of its own.
QString packed(const QStringList& pieces, const QString& joiner, const QFontMetrics& metrics, int width)
{
    // Greedy filling: a piece joins the last line if the whole line, joiner included, still
    // measures within the width, and otherwise starts a new one. With room for two of three
    // pieces, "12 présents · 2 en retard" is followed by "1 absent" below, and the joiner is
    // dropped at the break. An empty list gives an empty string.
    QStringList lines;
    for (const QString& piece : pieces) {
        if (!lines.isEmpty() && metrics.horizontalAdvance(lines.last() + joiner + piece) <= width) {
            lines.last() += joiner + piece;
        } else {
            lines.append(piece);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

SegmentBar::SegmentBar(const QList<DashboardTexts::Segment>& segments, Settings& settings, QWidget* parent)
    : QWidget(parent)
    , m_segments(segments)
    , m_settings(settings)
{
    // The painted bar carries no text, so the tooltip is where the bar itself names its parts.
    QStringList labels;
    for (const DashboardTexts::Segment& segment : segments) {
        labels << segment.label;
    }
    setToolTip(labels.join(QStringLiteral(", ")));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SegmentBar::sizeHint() const
{
    return { 120, kBarHeight };
}

QSize SegmentBar::minimumSizeHint() const
{
    // The 40 reappears in relayoutSegments as the least room the bar needs beside its counts;
    // change both together.
    return { 40, kBarHeight };
}

void SegmentBar::paintEvent(QPaintEvent*)
{
    QList<int> counts;
    for (const DashboardTexts::Segment& segment : m_segments) {
        counts << segment.count;
    }
    // One width comes back for each count, in the same order, so the loop below can index both
    // lists with the same i.
    const QList<double> widths = DashboardTexts::segmentWidths(counts, width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    double x = 0;
    // Centres the capsules when a layout makes the widget taller than the bar.
    const double y = (height() - kBarHeight) / 2.0;
    for (int i = 0; i < m_segments.size(); ++i) {
        // Resolved at each paint rather than stored, so an update() is enough after a change of
        // palette or of the icon setting.
        const QColor colour
            = Colours::iconColor(Colours::named(m_segments.at(i).colour, palette()), m_settings, palette());
        painter.setBrush(colour);
        painter.drawRoundedRect(QRectF(x, y, widths.at(i), kBarHeight), kBarHeight / 2.0, kBarHeight / 2.0);
        // The 2 is the gap segmentWidths has already taken off the total. Counts 3 and 1 in a
        // width of 102 share 100 as 75 and 25: the second capsule starts at 77 and ends at 102.
        x += widths.at(i) + 2;
    }
}

// Builds the labels once; later events change their text and pixmaps but do not create them again.
// The settings are held by reference and must outlive the card.
StatCard::StatCard(const Content& content, std::function<void()> action, Settings& settings, QWidget* parent)
    : QAbstractButton(parent)
    , m_content(content)
    , m_action(std::move(action))
    , m_settings(settings)
{
    TestId::set(this, content.testId);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(content.title);
    // The click handler calls m_action without testing it, which holds because it is connected
    // only when there is one. Likewise m_lift and m_chevron exist only on cards with an action and
    // stay null on the others.
    if (m_action) {
        ClickableCursor::apply(this);
        connect(this, &QAbstractButton::clicked, this, [this]() { m_action(); });
        m_lift = new HoverScale(this);
        connect(m_lift, &HoverScale::progressChanged, this, qOverload<>(&QWidget::update));
    } else {
        setFocusPolicy(Qt::NoFocus);
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    m_symbol = new QLabel(this);
    m_symbol->setFixedWidth(20);
    header->addWidget(m_symbol);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_figure = new QLabel(this);
    m_figure->setTextFormat(Qt::PlainText);
    QFont figureFont = m_figure->font();
    // A missing value is not shown as zero: the placeholder takes the figure's place in the normal
    // size and a muted colour, while a real value is bold and 1.35 times larger.
    if (content.value) {
        figureFont.setPointSizeF(figureFont.pointSizeF() * 1.35);
        figureFont.setBold(true);
        m_figure->setText(*content.value);
        m_figure->setForegroundRole(QPalette::Text); // on the card's base colour
    } else {
        m_figure->setText(content.placeholder);
        m_figure->setForegroundRole(QPalette::PlaceholderText);
    }
    m_figure->setFont(figureFont);
    // Narrow windows elide the texts rather than widen the row of cards.
    m_figure->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_figure);
    m_title = new QLabel(content.title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setForegroundRole(QPalette::PlaceholderText);
    QFont small = m_title->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_title->setFont(small);
    TextFit::leaveRoomForAccents(*m_title);
    // Ignored keeps the title's own text width out of the layout. The label's width then comes
    // from the card, so rewrapTitle does not measure a width that its previous wrapping has
    // influenced.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_title);
    // The stretch hands the texts all the spare width, which leaves the chevron at the far edge.
    header->addLayout(texts, 1);
    header->addSpacing(4);
    if (m_action) {
        m_chevron = new QLabel(this);
        header->addWidget(m_chevron);
    }
    column->addLayout(header);
    // Without segments the row, bar and counts stay null, and relayoutSegments returns at once.
    if (!content.segments.isEmpty()) {
        m_segmentsRow = new QWidget(this);
        m_bar = new SegmentBar(content.segments, settings, m_segmentsRow);
        QStringList labels;
        for (const DashboardTexts::Segment& segment : content.segments) {
            labels << segment.label;
        }
        // Kept as separate pieces so that each resize can pack them afresh; the joined label text
        // would not tell where a line may break.
        m_countPieces = labels;
        m_counts = new QLabel(labels.join(QStringLiteral(" · ")), m_segmentsRow);
        m_counts->setTextFormat(Qt::PlainText);
        m_counts->setForegroundRole(QPalette::PlaceholderText);
        m_counts->setFont(small);
        column->addWidget(m_segmentsRow);
        // The bar and counts are children of the row but in no layout until this call gives it its
        // first one. It has to come after m_countPieces, m_bar and m_counts are set.
        relayoutSegments();
    }
    // The symbol and chevron are pixmaps, so a new accent means drawing them again, while the
    // border picks it up from the update(). The chevron's opacity follows m_hovering, so a change
    // of setting under the pointer keeps the hover look.
    const auto recolour = [this]() {
        const QColor colour = accent();
        m_symbol->setPixmap(Icons::drawn(m_content.icon, colour).pixmap(16, 16));
        if (m_chevron) {
            m_chevron->setPixmap(
                Icons::drawn(QStringLiteral("chevron.right"), Colours::withOpacity(colour, m_hovering ? 0.8 : 0.4))
                    .pixmap(11, 11));
        }
        update();
    };
    recolour();
    // Having the card as context object ends the connection with the card, so the captured pointer
    // cannot outlive it. Other settings keys are ignored.
    connect(&m_settings, &Settings::changed, this, [this, recolour](const QString& key) {
        if (key == Colours::monochromeIconsKey()) {
            recolour();
            if (m_bar) {
                m_bar->update();
            }
        }
    });
}

QString StatCard::figureText() const
{
    // What the card displays: the value when there is one, otherwise the placeholder.
    return m_figure->text();
}

QSize StatCard::sizeHint() const
{
    // Raises the layout's width to at least 160 and leaves its height alone, as the 0 can never
    // exceed it.
    return QWidget::sizeHint().expandedTo(QSize(160, 0));
}

QSize StatCard::minimumSizeHint() const
{
    // The width is fixed at 96 so that cards can shrink below what their contents ask for, while
    // the height still follows the layout and grows with wrapped lines.
    return { 96, QWidget::minimumSizeHint().height() };
}

QColor StatCard::accent() const
{
    // The one source for the symbol, chevron and border, so the three change colour together.
    return Colours::iconColor(Colours::named(m_content.colour, palette()), m_settings, palette());
}

// The bar beside its counts when both fit, else the bar over the counts.
void StatCard::relayoutSegments()
{
    if (!m_segmentsRow) {
        return;
    }
    // A widget can hold only one layout, so the old one must go before another is installed.
    // Deleting a layout leaves its widgets alive, and on the first call there is none to delete.
    delete m_segmentsRow->layout();
    const int available = width() - 2 * kCardPadding;
    const QString oneLine = m_countPieces.join(QStringLiteral(" · "));
    // Side by side needs the bar's minimum of 40, a gap of 8 and the counts on one line. Counts
    // 150 wide need 198, hence a card of at least 222 with its padding. A card with no usable
    // width yet is treated as wide enough.
    const bool side = available <= 0 || 40 + 8 + m_counts->fontMetrics().horizontalAdvance(oneLine) <= available;
    // Under the bar, the counts go on as many lines as the card's width asks.
    const QString counts = side || available <= 0
        ? oneLine
        : packed(m_countPieces, QStringLiteral(" · "), m_counts->fontMetrics(), available);
    // Acting only on a real change matters: updateGeometry can lead to a new layout pass and
    // another resize, which comes back here and must then settle.
    if (m_counts->text() != counts) {
        m_counts->setText(counts);
        updateGeometry();
    }
    // The casts give both branches of the conditional one common type.
    QBoxLayout* layout = side ? static_cast<QBoxLayout*>(new QHBoxLayout(m_segmentsRow))
                              : static_cast<QBoxLayout*>(new QVBoxLayout(m_segmentsRow));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(side ? 8 : 6);
    // Beside the counts, the bar takes the spare width; above them the stretch would act on
    // height, so it is 0.
    layout->addWidget(m_bar, side ? 1 : 0);
    layout->addWidget(m_counts, 0);
}

void StatCard::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    // The two steps measure different things: the title uses its own label's width, the counts the
    // card's inner width.
    rewrapTitle();
    relayoutSegments();
}

// The title goes on a second line, at a space, rather than be cut.
void StatCard::rewrapTitle()
{
    // Wrapping starts from m_content.title, not from the label's current text, so a card that
    // widens again gets its single line back. "Taux de présence (3 excusés)" can become "Taux de
    // présence" over "(3 excusés)", and a very narrow card may need more lines. With no width yet
    // the title is left whole.
    const int available = m_title->width();
    const QString wrapped = available <= 0
        ? m_content.title
        : packed(m_content.title.split(QLatin1Char(' ')), QStringLiteral(" "), m_title->fontMetrics(), available);
    if (m_title->text() != wrapped) {
        m_title->setText(wrapped);
        updateGeometry();
    }
}

void StatCard::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    // An action guarantees that m_lift was created, so it is used here without a test.
    if (m_action) {
        m_hovering = true;
        m_lift->setHovered(true);
        if (m_chevron) {
            m_chevron->setPixmap(
                Icons::drawn(QStringLiteral("chevron.right"), Colours::withOpacity(accent(), 0.8)).pixmap(11, 11));
        }
        update();
    }
}

void StatCard::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    // m_hovering is set only on cards with an action, so testing it also covers m_lift.
    if (m_hovering) {
        m_hovering = false;
        m_lift->setHovered(false);
        if (m_chevron) {
            m_chevron->setPixmap(
                Icons::drawn(QStringLiteral("chevron.right"), Colours::withOpacity(accent(), 0.4)).pixmap(11, 11));
        }
        update();
    }
}

void StatCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, the 1-pixel outline falls on pixel centres and is not clipped at the
    // widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 10, 10);
    painter.fillPath(path, cardBackground(palette()));
    // The hover look comes and goes with the card's growth.
    const double hover = m_lift ? m_lift->progress() : 0.0;
    if (hover > 0.0) {
        // At a progress of 0.5 the white veil has an alpha of 5 out of 255, and the border below
        // an opacity of 0.35.
        painter.fillPath(path, QColor(255, 255, 255, int(10 * hover)));
    }
    painter.setPen(QPen(Colours::withOpacity(accent(), 0.2 + 0.3 * hover), 1));
    painter.drawPath(path);
    // The focus ring lies 1 inside the border, with a radius of 9 instead of 10 so that the curves
    // stay parallel.
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 9, 9);
    }
}

// Builds no child labels: paintEvent draws both texts, and the accessible name carries the
// evaluation's name for assistive tools.
EvalRow::EvalRow(const RecentEval& evaluation, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_evaluation(evaluation)
    , m_action(std::move(action))
{
    TestId::set(this, { QStringLiteral("dashboard.recent-eval"), evaluation.id });
    setAccessibleName(evaluation.name);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (m_action) {
        ClickableCursor::apply(this);
        connect(this, &QAbstractButton::clicked, this, [this]() { m_action(); });
    } else {
        setFocusPolicy(Qt::NoFocus);
    }
}

QSize EvalRow::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Margin, name, gap, course, margin, as paintEvent places them; with a font height of 16 that
    // is 50. A change to the offsets there must be made here too.
    return { 200, 8 + metrics.height() + 2 + metrics.height() + 8 };
}

void EvalRow::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    if (m_action) {
        m_hovering = true;
        update();
    }
}

void EvalRow::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    // Needs no test of m_action, since clearing the flag on an inert row changes nothing.
    m_hovering = false;
    update();
}

void EvalRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accentColour = palette().color(QPalette::Highlight);
    // On hover the contents move 6 inwards from both sides, clear of the tinted background's
    // edges.
    const int inset = m_hovering ? 6 : 0;
    if (m_hovering) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Colours::withOpacity(accentColour, 0.06));
        painter.drawRoundedRect(rect(), 6, 6);
    }
    if (hasFocus()) {
        painter.setPen(QPen(accentColour, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
    const QFontMetrics metrics(font());
    // Room for the chevron: it is 11 wide and starts 12 before the inset edge, so the text, which
    // stops at 16, keeps a gap of 4.
    const int chevron = m_action ? 16 : 0;
    const QRect text = rect().adjusted(inset, 8, -inset - chevron, -8);
    painter.setPen(m_hovering ? accentColour : palette().color(QPalette::Text));
    painter.drawText(QRect(text.left(), text.top(), text.width(), metrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        metrics.elidedText(m_evaluation.name, Qt::ElideRight, text.width()));
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    painter.setFont(small);
    painter.setPen(palette().color(QPalette::PlaceholderText));
    // The line keeps the full font's height, as sizeHint counted it, but is elided with the small
    // font's metrics; the full font's would cut the course name too early.
    painter.drawText(QRect(text.left(), text.top() + metrics.height() + 2, text.width(), metrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(small).elidedText(m_evaluation.courseName, Qt::ElideRight, text.width()));
    if (m_action) {
        const QColor grey = Colours::withOpacity(palette().color(QPalette::PlaceholderText), m_hovering ? 0.8 : 0.3);
        const QPixmap mark = Icons::drawn(QStringLiteral("chevron.right"), grey).pixmap(11, 11);
        painter.drawPixmap(width() - inset - 12, (height() - 11) / 2, mark);
    }
}

CourseAveragesChart::CourseAveragesChart(const QList<CourseAvg>& averages, QWidget* parent)
    : QWidget(parent)
    , m_averages(averages)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // At least 100 for the bars, or 40 for each course, plus 24 for the axis that paintEvent sets
    // aside. Two courses give 124, five give 224.
    setFixedHeight(std::max(40 * int(averages.size()), 100) + 24);
}

void CourseAveragesChart::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_longestName = -1;
    }
}

QSize CourseAveragesChart::sizeHint() const
{
    return { 400, height() };
}

QSize CourseAveragesChart::minimumSizeHint() const
{
    return { 200, height() };
}

void CourseAveragesChart::paintEvent(QPaintEvent* event)
{
    // Also protects the row height below from a division by zero.
    if (m_averages.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics(font());
    // Measured over all the courses, not just the exposed ones, so the name column keeps its width
    // while scrolling; the cached result spares later paints the work.
    if (m_longestName < 0) {
        m_longestName = 0;
        for (const CourseAvg& average : m_averages) {
            m_longestName = std::max(m_longestName, metrics.horizontalAdvance(average.courseName));
        }
    }
    // The names get at most a third of the chart. At a width of 600, a longest name of 250 would
    // ask for 266 but gets 200, and is elided to the 192 left after the margin.
    const int nameWidth = std::min(m_longestName + 16, width() / 3);
    const double top = DashboardTexts::scaleTop(m_averages);
    const int axisHeight = 24;
    // The 40 on the right is for the values after the bars; the minimum of 10 keeps the plot's
    // width positive in a very narrow widget.
    const QRect plot(nameWidth, 0, std::max(width() - nameWidth - 40, 10), height() - axisHeight);
    const double row = double(plot.height()) / m_averages.size();
    const QColor text = palette().color(QPalette::Text);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    const QColor purple = Colours::named(Colours::Named::Purple, palette());
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.8);

    // The scale: a line at 0, 5, 10… with its figures, and the axis title.
    painter.setFont(small);
    // The marks stop at the last multiple of 5 within the scale: with a top of 23 the final line
    // is 20, at 20/23 of the width. scaleTop never returns less than 20, so dividing by it is
    // sound.
    for (int mark = 0; mark <= int(top); mark += 5) {
        const double x = plot.left() + plot.width() * mark / top;
        painter.setPen(Colours::withOpacity(secondary, 0.3));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        painter.setPen(secondary);
        painter.drawText(QRectF(x - 15, plot.bottom() + 2, 30, 12), Qt::AlignCenter, QString::number(mark));
    }
    painter.drawText(
        QRect(plot.left(), plot.bottom() + 12, plot.width(), 12), Qt::AlignCenter, QStringLiteral("Note / 20"));

    // Only the rows in the exposed part: a long chart sits in a scroll area and shows a
    // few of its bars at a time.
    const QRect exposed = event->rect();
    // Rounds outwards so that partly exposed rows are drawn. With rows of 40 and an exposed part
    // from 50 to 129, first is 1 and last is 4, so rows 1 to 3 are painted. The +1 is there
    // because QRect::bottom() is the last row of pixels inside, and the clamps handle an exposed
    // axis area below the rows.
    const int first = std::clamp(int(std::floor((exposed.top() - plot.top()) / row)), 0, int(m_averages.size()));
    const int last
        = std::clamp(int(std::ceil((exposed.bottom() + 1 - plot.top()) / row)), first, int(m_averages.size()));
    for (int i = first; i < last; ++i) {
        const CourseAvg& average = m_averages.at(i);
        const double y = plot.top() + row * i;
        painter.setFont(font());
        painter.setPen(text);
        painter.drawText(QRectF(0, y, nameWidth - 8, row),
            Qt::AlignRight | Qt::AlignVCenter,
            metrics.elidedText(average.courseName, Qt::ElideRight, nameWidth - 8));
        // An average of 12.5 on a scale of 20 fills 187.5 of a 300-wide plot. The lower clamp
        // turns a negative average into an empty bar.
        const double length = plot.width() * std::clamp(average.average / top, 0.0, 1.0);
        // The bar takes the middle 60% of its row, leaving a fifth free above and below.
        const QRectF bar(plot.left(), y + row * 0.2, length, row * 0.6);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Colours::fromHex(average.courseColor, purple));
        painter.drawRect(bar);
        // A thin outline keeps a pale or grey bar readable on every background.
        painter.setPen(QPen(Colours::withOpacity(text, 0.25), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(bar);
        painter.setFont(small);
        painter.setPen(average.average > 20 ? Colours::named(Colours::Named::Red, palette()) : secondary);
        painter.drawText(QRectF(bar.right() + 4, y, 40, row),
            Qt::AlignLeft | Qt::AlignVCenter,
            QString::asprintf("%.1f", average.average));
    }
}
