/*
 * Measures, places and paints one alert row, and lets a list learn a row's height before the row
 * exists. CrossAlertRuler adds up cached character widths, and CrossAlertTexts tries it first for
 * estimates, then shapes a text with QTextLayout when the sum does not settle the matter.
 * CrossAlertRow paints with the heights its CrossAlertTexts gives, and heightForWidth, place and
 * paintEvent stack margins, buttons and texts the same way, so a change in one has to be made in
 * the others. The texts object is shared with whoever made the row, so measures taken earlier
 * serve the row too.
 */
#include "views/alerts/CrossAlertRow.h"

#include <algorithm>
#include <limits>

#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QtMath>

#include "platform/AppError.h"
#include "services/alerts/AlertCenter.h"
#include "views/style/Colours.h"
#include "views/widgets/FlatButtonFocus.h"
#include "views/widgets/TestId.h"

namespace {

// The dot covers x from 4 to 12, which leaves 6 pixels before the texts and the name.
constexpr int kIndent = 18; // room for the status dot
constexpr int kMargin = 3; // above and below the row
constexpr int kSpacing = 2; // between the lines

// The lines and their spacing as the painter lays out a word-wrapped text in a
// rectangle (each line on a whole pixel, the font's leading between lines); `natural`,
// when given, gets the width of the text on one line (the most when it holds a line break).
int heightAt(QTextLayout& layout, qreal lineWidth, qreal* natural)
{
    const qreal leading = QFontMetricsF(layout.font()).leading();
    qreal height = -leading;
    qreal widest = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine wrapped = layout.createLine();
        if (!wrapped.isValid()) {
            break;
        }
        // The width has to be set before the height and natural width are read: it is what puts
        // text on the line.
        wrapped.setLineWidth(lineWidth);
        height = qCeil(height + leading);
        wrapped.setPosition(QPointF(0, height));
        height += wrapped.height();
        widest = std::max(widest, wrapped.naturalTextWidth());
    }
    layout.endLayout();
    if (natural) {
        *natural = layout.lineCount() == 1 ? widest : std::numeric_limits<qreal>::max();
    }
    return qCeil(std::max<qreal>(0, height));
}

} // namespace

// What is known of one font: the advance of each character met so far, and the height and leading
// of a line. The line height comes from a laid out sample and not from the metrics, so that
// linesHeight adds up the same quantities as heightAt.
struct CrossAlertRuler::Face
{
    explicit Face(const QFont& font)
        : font(font)
        , metrics(font)
    {
        QTextLayout sample(QStringLiteral("x"), font);
        sample.beginLayout();
        QTextLine line = sample.createLine();
        line.setLineWidth(qreal(1 << 20));
        sample.endLayout();
        lineHeight = line.height();
        leading = QFontMetricsF(sample.font()).leading();
    }

    QFont font;
    QFontMetricsF metrics;
    QHash<char16_t, qreal> advances; // below 0: not in the font
    qreal lineHeight = 0;
    qreal leading = 0;
};

// Finds the font's entry or adds one. A fifth font drops the four kept ones, so the reference
// returned is good only until the next call; width, linesHeight and lineCount each ask once and
// work on that one entry.
CrossAlertRuler::Face& CrossAlertRuler::face(const QFont& font)
{
    for (const std::shared_ptr<Face>& known : std::as_const(m_faces)) {
        if (known->font == font) {
            return *known;
        }
    }
    if (m_faces.size() >= 4) {
        m_faces.clear();
    }
    m_faces.append(std::make_shared<Face>(font));
    return *m_faces.last();
}

// The width of one character, looked up in the font once. Surrogates, line breaks and characters
// the font lacks are stored as -1, so the refusal is remembered as well and comes back as no
// value.
std::optional<qreal> CrossAlertRuler::advance(Face& f, QChar c)
{
    auto found = f.advances.constFind(c.unicode());
    if (found == f.advances.constEnd()) {
        const bool drawn = !c.isSurrogate() && c != QLatin1Char('\n') && c != QChar::LineSeparator
            && c != QChar::ParagraphSeparator && f.metrics.inFont(c);
        found = f.advances.insert(c.unicode(), drawn ? f.metrics.horizontalAdvance(c) : -1);
    }
    if (*found < 0) {
        return std::nullopt;
    }
    return *found;
}

// One character without a width makes the whole text unmeasurable, as a partial sum would pass for
// a real width. An empty text gives 0.
std::optional<qreal> CrossAlertRuler::width(const QString& text, const QFont& font)
{
    Face& f = face(font);
    qreal width = 0;
    for (const QChar c : text) {
        const std::optional<qreal> w = advance(f, c);
        if (!w) {
            return std::nullopt;
        }
        width += *w;
    }
    return width;
}

int CrossAlertRuler::linesHeight(const QFont& font, int lines)
{
    // As `heightAt` sets its lines.
    const Face& f = face(font);
    // With no lines the height stays at minus the leading, and the clamp below brings it to 0.
    qreal height = -f.leading;
    for (int i = 0; i < lines; ++i) {
        height = qCeil(height + f.leading);
        height += f.lineHeight;
    }
    return qCeil(std::max<qreal>(0, height));
}

// The words and the spaces after them, between the places where a line may break, laid
// greedily on lines as the word wrap does (a word wider than the room alone on its line).
std::optional<int> CrossAlertRuler::lineCount(const QString& text, const QFont& font, qreal room)
{
    Face& f = face(font);
    struct Word
    {
        qreal width = 0;
        qreal spaces = 0;
    };
    QList<Word> words;
    // The finder gives -1 after the last boundary, which ends the loop. An empty text leaves no
    // words and counts as one line.
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    qsizetype from = 0;
    for (qsizetype to = breaks.toNextBoundary(); to > 0 || (to == 0 && from == 0 && text.isEmpty());
         to = breaks.toNextBoundary()) {
        if (to <= from) {
            break;
        }
        Word word;
        qsizetype end = to;
        // Spaces at the end of a piece are kept apart from the word: they take room only when
        // another word follows on the same line, and never push their own word to the next.
        while (end > from && text.at(end - 1).isSpace()) {
            --end;
        }
        for (qsizetype i = from; i < to; ++i) {
            const std::optional<qreal> w = advance(f, text.at(i));
            if (!w) {
                return std::nullopt;
            }
            (i < end ? word.width : word.spaces) += *w;
        }
        words.append(word);
        from = to;
    }
    // Words of 40, 30 and 50 with spaces of 5 in a room of 80: 40 + 5 + 30 = 75 fits, 75 + 5 + 50
    // = 130 does not, so two lines. The spaces before a wrap are dropped, and the test on `filled`
    // keeps a word wider than the room from leaving an empty line before it.
    const auto count = [&words](qreal scale, qreal room) {
        int lines = 1;
        qreal filled = 0;
        qreal pending = 0;
        for (const Word& word : words) {
            const qreal w = word.width * scale;
            if (filled > 0 && filled + pending + w > room) {
                ++lines;
                filled = w;
            } else {
                filled += pending + w;
            }
            pending = word.spaces * scale;
        }
        return lines;
    };
    const int lines = count(1.0, room);
    // The sums leave out kerning, so a count that hangs on a few pixels is refused. With the words
    // above and a room of 76, 75 fits but 75 × 1.03 = 77.25 does not; the wider count gives three
    // lines, and the caller has to shape the text.
    if (count(0.97, room) != lines || count(1.03, room) != lines) {
        return std::nullopt;
    }
    return lines;
}

QString CrossAlertRow::rowKey(const CrossAlert& alert)
{
    QString key = alert.id;
    return key.replace(QLatin1Char('|'), QLatin1Char(':'));
}

// The first character is upper-cased as a string, so a letter whose capital is longer keeps all of
// it ("ß" gives "SS"). An empty text comes back as it is.
QString CrossAlertRow::capitalised(const QString& text)
{
    if (text.isEmpty()) {
        return text;
    }
    return text.left(1).toUpper() + text.mid(1);
}

// Fixes the order in which the texts are measured and drawn: the main line always, then the detail
// when there is one, then the resolution when the alert has one.
CrossAlertTexts::CrossAlertTexts(
    const CrossAlert& alert, const CrossAlertLookup& lookup, const CrossAlertLookup::Colleagues& colleagues)
{
    m_lines.append(Line { CrossAlertRow::capitalised(lookup.mainLine(alert)), false });
    if (const std::optional<QString> detail = lookup.detailLine(alert, colleagues)) {
        m_lines.append(Line { *detail, true });
    }
    if (alert.resolution) {
        m_lines.append(Line { lookup.resolvedLine(*alert.resolution), true });
    }
}

QStringList CrossAlertTexts::texts() const
{
    QStringList out;
    for (const Line& line : m_lines) {
        out.append(line.text);
    }
    return out;
}

// Measuring and painting both take their font here, so a wrapped text has the lines it was
// measured with. A caption in a 10 point row is drawn at 8.5 points.
QFont CrossAlertTexts::lineFont(const QFont& font, bool caption)
{
    QFont f = font;
    if (caption) {
        f.setPointSizeF(f.pointSizeF() * 0.85);
    }
    return f;
}

// Has to run before any cache is read, since the caches are keyed by width alone. `m_measured`
// tells a first call from a font that happens to equal the default `m_font`. The one-line heights
// need no reset, as measure writes them again with the natural width.
void CrossAlertTexts::follow(const QFont& font)
{
    if (m_measured && font == m_font) {
        return;
    }
    m_font = font;
    m_measured = true;
    m_heights.clear();
    m_estimates.clear();
    for (Line& line : m_lines) {
        line.shaped.reset();
        line.naturalWidth = -1;
    }
}

// The reference points into the cache, and a later call for another width may clear or move it;
// paintEvent therefore takes a copy.
const QList<int>& CrossAlertTexts::lineHeights(int rowWidth, const QFont& font)
{
    follow(font);
    const auto found = m_heights.constFind(rowWidth);
    if (found != m_heights.constEnd()) {
        return *found;
    }
    if (m_heights.size() >= 8) {
        m_heights.clear();
    }
    QList<int> heights;
    // A row narrower than the indent still wraps to a positive width: 10 - 18 = -8 becomes 1.
    const int room = std::max(1, rowWidth - kIndent);
    for (Line& line : m_lines) {
        heights.append(wrappedHeight(line, room));
    }
    return *m_heights.insert(rowWidth, heights);
}

// Each text brings its own spacing above it, the first one too, which sets it off from the
// buttons. Texts of 15 and 13 give 2 + 15 + 2 + 13 = 32.
int CrossAlertTexts::height(int rowWidth, const QFont& font)
{
    int height = 0;
    for (int h : lineHeights(rowWidth, font)) {
        height += kSpacing + h;
    }
    return height;
}

int CrossAlertTexts::estimatedHeight(int rowWidth, const QFont& font, CrossAlertRuler& ruler)
{
    follow(font);
    // Exact heights win over an estimate kept for the same width.
    if (const auto found = m_heights.constFind(rowWidth); found != m_heights.constEnd()) {
        int height = 0;
        for (int h : *found) {
            height += kSpacing + h;
        }
        return height;
    }
    if (const auto found = m_estimates.constFind(rowWidth); found != m_estimates.constEnd()) {
        return *found;
    }
    if (m_estimates.size() >= 8) {
        m_estimates.clear();
    }
    const int room = std::max(1, rowWidth - kIndent);
    int height = 0;
    for (Line& line : m_lines) {
        std::optional<int> h;
        // A line already measured skips the ruler: its exact height costs little then.
        if (line.naturalWidth < 0) {
            const QFont f = lineFont(m_font, line.caption);
            // The margin covers what the sum of advances misses. A sum of 200 needs a room of 212
            // to be taken as one line; closer than that, the words are counted.
            if (const std::optional<qreal> quick = ruler.width(line.text, f); quick && *quick * 1.05 + 2 <= room) {
                h = ruler.linesHeight(f, 1);
            } else if (const std::optional<int> lines = ruler.lineCount(line.text, f, room)) {
                h = ruler.linesHeight(f, *lines);
            }
        }
        if (!h) {
            // Shapes the text and keeps its layout, so later widths find this line measured.
            h = wrappedHeight(line, room);
        }
        height += kSpacing + *h;
    }
    m_estimates.insert(rowWidth, height);
    return height;
}

// Takes the ruler's sum for each text not measured yet and shapes only those it refuses.
int CrossAlertTexts::estimatedRowWidth(const QFont& font, CrossAlertRuler& ruler)
{
    follow(font);
    int width = 0;
    for (Line& line : m_lines) {
        std::optional<qreal> natural;
        if (line.naturalWidth < 0) {
            natural = ruler.width(line.text, lineFont(m_font, line.caption));
        }
        if (!natural) {
            measure(line);
            natural = line.naturalWidth;
        }
        // A text with a line break has the largest qreal as its natural width. It has no say in
        // the width, and the value would not fit in an int.
        if (*natural < qreal(QWIDGETSIZE_MAX)) {
            width = std::max(width, kIndent + qCeil(*natural));
        }
    }
    return width;
}

int CrossAlertTexts::naturalRowWidth(const QFont& font)
{
    follow(font);
    int width = 0;
    for (Line& line : m_lines) {
        measure(line);
        if (line.naturalWidth < qreal(QWIDGETSIZE_MAX)) {
            width = std::max(width, kIndent + qCeil(line.naturalWidth));
        }
    }
    return width;
}

// A text that fits on one line has the height of one line, measured once.
int CrossAlertTexts::wrappedHeight(Line& line, int room)
{
    measure(line);
    if (qreal(room) >= line.naturalWidth) {
        return line.oneLineHeight;
    }
    // The same layout is wrapped again and the result is not kept in the line; lineHeights and
    // estimatedHeight cache it by row width.
    return heightAt(*line.shaped, qreal(room), nullptr);
}

void CrossAlertTexts::measure(Line& line)
{
    if (!line.shaped) {
        QString text = line.text;
        // QTextLayout breaks a line at the separator character, not at "\n", whereas the painter
        // breaks at "\n" by itself.
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        line.shaped = std::make_shared<QTextLayout>(text, lineFont(m_font, line.caption));
        // Keeps the shaped text after endLayout, so that wrapping at another width does not shape
        // it again.
        line.shaped->setCacheEnabled(true);
        QTextOption option(Qt::AlignLeft);
        option.setWrapMode(QTextOption::WordWrap);
        line.shaped->setTextOption(option);
    }
    if (line.naturalWidth < 0) {
        // At over a million pixels wide, only a line break splits an ordinary text. Its natural
        // width is then the largest qreal, no room reaches it, and wrappedHeight goes on to wrap
        // it.
        line.oneLineHeight = heightAt(*line.shaped, qreal(1 << 20), &line.naturalWidth);
    }
}

// The alert is copied, but the centre is held by reference and has to outlive the row. Whether the
// alert is active picks the second button here, once, and `m_alert` is not reassigned afterwards;
// both branches set `m_action`, which the sizes and place use unchecked.
CrossAlertRow::CrossAlertRow(const CrossAlert& alert,
    const CrossAlertLookup& lookup,
    std::shared_ptr<CrossAlertTexts> texts,
    AlertCenter& center,
    std::function<void(const QString&)> onOpenStudent,
    std::function<void(const CrossAlert&)> onResolve,
    QWidget* parent)
    : QWidget(parent)
    , m_alert(alert)
    , m_center(center)
    , m_texts(std::move(texts))
    , m_key(rowKey(alert))
{
    TestId::set(this, { QStringLiteral("alerts.cross.row"), m_key });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_name = TestId::set(new QPushButton(lookup.studentName(alert.studentId), this),
        { QStringLiteral("alerts.cross.open-student"), m_key });
    m_name->setFlat(true);
    FlatButtonFocus::apply(m_name);
    m_name->setCursor(Qt::PointingHandCursor);
    m_name->setToolTip(QStringLiteral("Ouvrir la fiche"));
    QFont medium = m_name->font();
    medium.setWeight(QFont::Medium);
    m_name->setFont(medium);
    connect(m_name, &QPushButton::clicked, this, [this, onOpenStudent]() {
        // Calling an empty std::function throws, so a row made without a callback ignores the
        // click.
        if (onOpenStudent) {
            onOpenStudent(m_alert.studentId);
        }
    });
    if (alert.isActive()) {
        m_action = TestId::set(
            new QPushButton(QStringLiteral("Résoudre…"), this), { QStringLiteral("alerts.cross.resolve"), m_key });
        connect(m_action, &QPushButton::clicked, this, [this, onResolve]() {
            if (onResolve) {
                onResolve(m_alert);
            }
        });
    } else {
        m_action = TestId::set(
            new QPushButton(QStringLiteral("Rouvrir"), this), { QStringLiteral("alerts.cross.reopen"), m_key });
        connect(m_action, &QPushButton::clicked, this, [this]() { reopen(); });
    }

    if (!alert.isActive()) {
        // A resolved alert is drawn a little faded, its texts and buttons as its dot.
        auto* faded = new QGraphicsOpacityEffect(this);
        faded->setOpacity(0.8);
        setGraphicsEffect(faded);
    }
    const QString description = m_texts->texts().join(QStringLiteral(" — "));
    setAccessibleDescription(description);
    // The keyboard stops at the buttons and not at the row, so the name carries the description as
    // well.
    m_name->setAccessibleDescription(description);
}

QStringList CrossAlertRow::texts() const
{
    return m_texts->texts();
}

int CrossAlertRow::topHeight() const
{
    return std::max(m_name->sizeHint().height(), m_action->sizeHint().height());
}

// A buttons' line of 30 over texts of 15 and 13 gives 3 + 30 + 32 + 3 = 68.
int CrossAlertRow::heightOf(CrossAlertTexts& texts, int top, int width, const QFont& font)
{
    return kMargin + top + texts.height(width, font) + kMargin;
}

int CrossAlertRow::estimatedHeightOf(
    CrossAlertTexts& texts, int top, int width, const QFont& font, CrossAlertRuler& ruler)
{
    return kMargin + top + texts.estimatedHeight(width, font, ruler) + kMargin;
}

int CrossAlertRow::heightForWidth(int width) const
{
    int height = heightOf(*m_texts, topHeight(), width, font());
    // isHidden looks at the label's own state: an error still counts while the row itself is not
    // on screen, where isVisible would be false.
    if (m_error && !m_error->isHidden()) {
        height += kSpacing + m_error->heightForWidth(std::max(1, width - kIndent));
    }
    return height;
}

// Wide enough for the buttons and for every text on one line. The column's hint is
// its widest row's, at which every row is asked its height: were it the buttons' width,
// each wider row added would have every text wrapped again at a new width.
QSize CrossAlertRow::sizeHint() const
{
    // The 10 is the gap that place leaves between the name and the action.
    const int buttons = kIndent + m_name->sizeHint().width() + 10 + m_action->sizeHint().width();
    const int width = std::max(buttons, m_texts->naturalRowWidth(font()));
    return QSize(width, heightForWidth(width));
}

// As a word-wrapped label's: the least width with the height of the texts unwrapped.
// The layouts give the row its height for the width it gets.
QSize CrossAlertRow::minimumSizeHint() const
{
    const int width = kIndent + m_name->minimumSizeHint().width() + 10 + m_action->minimumSizeHint().width();
    return QSize(width, heightForWidth(QWIDGETSIZE_MAX));
}

void CrossAlertRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The buttons and the error stand in no layout, so they move only when place is called.
    place();
}

void CrossAlertRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The texts follow the font by themselves; the buttons' line follows the style.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometry();
    }
}

// The name at the left of the first line, the action at its right, the error under the texts.
void CrossAlertRow::place()
{
    const int top = topHeight();
    const QSize action = m_action->sizeHint();
    const int actionX = std::max(kIndent, width() - action.width());
    m_action->setGeometry(actionX, kMargin + (top - action.height()) / 2, action.width(), action.height());
    const QSize name = m_name->sizeHint();
    // The name gives way to the action. In a row 300 wide with an action of 80, the action starts
    // at 220 and the name gets at most 220 - 10 - 18 = 192; in a very narrow row it shrinks to 0.
    const int nameWidth = std::max(0, std::min(name.width(), actionX - 10 - kIndent));
    m_name->setGeometry(kIndent, kMargin + (top - name.height()) / 2, nameWidth, name.height());
    if (m_error && !m_error->isHidden()) {
        const int y = kMargin + top + m_texts->height(width(), font());
        const int room = std::max(1, width() - kIndent);
        m_error->setGeometry(kIndent, y + kSpacing, room, m_error->heightForWidth(room));
    }
}

void CrossAlertRow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Green stands for a resolved alert; an active one is orange for repeated absences and red for
    // every other rule.
    Colours::Named colour = Colours::Named::Green;
    if (m_alert.isActive()) {
        colour = m_alert.rule == AlertRule::AbsencesRepeated ? Colours::Named::Orange : Colours::Named::Red;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(Colours::named(colour, palette()));
    const QRect name = m_name->geometry();
    // QRect::center rounds down for an even height, hence 3 and not half of 8. A name from 3 to 33
    // has its centre at 17, and the dot runs from 14 to 22, around the true middle of 18.
    painter.drawEllipse(QRectF(4, name.center().y() - 3, 8, 8));

    int y = kMargin + topHeight();
    const QList<int> heights = m_texts->lineHeights(width(), font());
    const int room = std::max(1, width() - kIndent);
    for (qsizetype i = 0; i < m_texts->count(); ++i) {
        const bool caption = m_texts->isCaption(i);
        y += kSpacing;
        painter.setFont(CrossAlertTexts::lineFont(font(), caption));
        // The detail and resolution lines in the secondary colour.
        painter.setPen(palette().color(caption ? QPalette::PlaceholderText : QPalette::WindowText));
        // The wrap flag and the width match those the heights were measured with; a different flag
        // here could give a text more lines than its rectangle holds.
        painter.drawText(QRect(kIndent, y, room, heights.at(i)), Qt::TextWordWrap | Qt::AlignLeft, m_texts->text(i));
        y += heights.at(i);
    }
}

// The label is made at the first call, even for an empty text, which hides it; reopen makes such a
// call before it appends.
void CrossAlertRow::showError(const QString& text)
{
    if (!m_error) {
        m_error = TestId::set(new QLabel(this), { QStringLiteral("alerts.cross.error"), m_key });
        // A message that contains markup is shown as written.
        m_error->setTextFormat(Qt::PlainText);
        m_error->setWordWrap(true);
        QFont small = m_error->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        m_error->setFont(small);
        QPalette red = m_error->palette();
        red.setColor(QPalette::WindowText, Colours::named(Colours::Named::Red, palette()));
        m_error->setPalette(red);
    }
    m_error->setText(text);
    // The visibility is set before the two calls below, as the row's height and place both look at
    // it.
    m_error->setVisible(!text.isEmpty());
    // The list has no layout, so this reaches it as a LayoutRequest, on which it measures again
    // and moves the rows below.
    updateGeometry();
    place();
}

QCoro::Task<> CrossAlertRow::reopen()
{
    // The row may be deleted while the append is awaited, and this pointer then becomes null.
    QPointer<CrossAlertRow> self(this);
    // Keeps a second click from starting another append while this one runs.
    m_action->setEnabled(false);
    showError(QString());
    // The call works on locals kept in the coroutine's frame, so it needs nothing from the row
    // once it is suspended.
    AlertCenter* center = &m_center;
    const CrossAlert alert = m_alert;
    std::optional<QString> failure;
    try {
        co_await center->append(alert, QStringLiteral("reopened"), std::nullopt);
    } catch (const std::exception& error) {
        // Only stored here: showing it touches the row, which has to be checked first.
        failure = AppError::messageOf(error);
    }
    // Nothing of the row may be used between the await and this check.
    if (!self) {
        co_return;
    }
    if (failure) {
        showError(*failure);
    }
    // Reached after a success as after a failure, so the button can be pressed again in both
    // cases.
    m_action->setEnabled(true);
}
