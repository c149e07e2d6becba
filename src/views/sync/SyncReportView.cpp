/*
 * Builds the fixed-width panel of a sync report from top to bottom: error and title, full-pull
 * note, list of changes, then warnings. The list draws its rows with a delegate that measures and
 * paints through the same layRow(), so the heights reserved match what is drawn. Clicks go through
 * the model's openTarget() to the callback. The tooltips of closed rows arrive later: showEvent()
 * and refresh() start loadReasons(), which asks the sync service and passes the answer to the
 * model, unless a newer request has begun meanwhile.
 */
#include "views/sync/SyncReportView.h"

#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>

#include "models/common/NumberTexts.h"
#include "services/sync/SyncService.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/sync/SyncReportModel.h"
#include "views/widgets/TestId.h"

namespace {

// A row's margins, its chevron's size and the gap between its label and summary.
constexpr int kRowLeft = 8;
constexpr int kRowRight = 4;
constexpr int kRowMargin = 2;
constexpr int kChevron = 12;
constexpr int kGap = 8;
// The panel's width.
constexpr int kPanelWidth = 340;

// Where a row's parts go inside `area` (the row less its margins): the label on the
// left, on two lines at most; the summary on its right, on one line, at its own width
// when both fit and at least the part of the row the label leaves it otherwise
// (elided beyond that); the chevron of a row that opens on the far right.
struct RowLayout
{
    QRect label;
    QString labelText; // its lines, the last elided when the label is longer
    // Left null when there is no summary.
    QRect summary;
    QRect chevron;
    // Height of the label's lines without the row's margins, which sizeHint() adds.
    int height = 0;
};

// The share of the text's width a summary keeps when the label wants more.
constexpr double kSummaryShare = 0.4;
constexpr int kLabelLines = 2;

// `text` broken into lines of `width` as the word wrap breaks it, at most `lines` of
// them, the last elided when more is left.
QString wrappedLines(const QFont& font, const QString& text, int width, int lines)
{
    const QFontMetrics fm(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList out;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        // The last permitted line takes all the remaining text, not just what the wrap would put
        // on it, so that the ellipsis shows that more follows. simplified() turns line breaks in
        // that remainder into spaces, keeping it on one line. Text that fits comes back unchanged.
        if (out.size() == lines - 1) {
            out.append(fm.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width));
            break;
        }
        out.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return out.join(QLatin1Char('\n'));
}

// Shares the row's width between label and summary, then derives the height from the wrapped
// label. Only the width and the top of `area` count; its height is ignored. For an opening row 304
// wide, the chevron and its 6 pixel gap leave 287. A label of 200 and a summary of 150 do not fit,
// so the summary gets the larger of 79 (what the label leaves) and 114 (the 0.4 share), and the
// label wraps in the remaining 165.
RowLayout layRow(const QRect& area, const QFont& font, const QString& label, const QString& summary, bool openable)
{
    const QFontMetrics fm(font);
    RowLayout out;
    QRect text = area;
    if (openable) {
        // QRect::right() is the last pixel inside the rectangle, hence the +1 here and for the
        // summary.
        out.chevron = QRect(area.right() - kChevron + 1, area.top(), kChevron, kChevron);
        text.setRight(out.chevron.left() - 6);
    }
    const int line = fm.height();
    // The advance is rounded; a pixel more keeps a summary that fits from being elided.
    const int wanted = summary.isEmpty() ? 0 : fm.horizontalAdvance(summary) + 1;
    int summaryWidth = wanted;
    if (wanted > 0 && fm.horizontalAdvance(label) + kGap + wanted > text.width()) {
        // Negative when the label alone is wider than the row; the minimum share then decides.
        const int left = text.width() - kGap - fm.horizontalAdvance(label);
        summaryWidth = std::min(wanted, std::max(left, int(text.width() * kSummaryShare)));
    }
    QRect labelArea = text;
    if (summaryWidth > 0) {
        labelArea.setRight(text.right() - summaryWidth - kGap);
    }
    // A very narrow row could leave the label a zero or negative width; the wrap is given at least
    // one pixel.
    out.labelText = wrappedLines(font, label, std::max(1, labelArea.width()), kLabelLines);
    const int labelHeight = line * std::max<int>(1, int(out.labelText.count(QLatin1Char('\n'))) + 1);
    out.label = QRect(labelArea.left(), text.top(), labelArea.width(), labelHeight);
    if (summaryWidth > 0) {
        out.summary = QRect(text.right() - summaryWidth + 1, text.top(), summaryWidth, line);
    }
    out.height = labelHeight;
    // The chevron had to be placed first to reserve its width, but it can be centred only now that
    // the height is known. A label 32 high puts it 10 below the top.
    out.chevron.moveTop(text.top() + (out.height - kChevron) / 2);
    return out;
}

// A row as laid out above; headings are painted as they are. The list is `width` wide.
class ReportRowDelegate : public QStyledItemDelegate
{
public:
    ReportRowDelegate(int width, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_width(width)
    {
    }

    // Draws the row without the base class, so the hover tint, the chevron and both texts are all
    // done here. The margins taken off the rectangle must stay the ones sizeHint() adds, or the
    // text would no longer fit the height reserved for it.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.data(SyncReportModel::HeadingRole).toBool()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        painter->save();
        const bool openable = index.data(SyncReportModel::OpenableRole).toBool();
        if (option.state & QStyle::State_MouseOver && openable) {
            painter->fillRect(option.rect, Colours::withOpacity(option.palette.highlight().color(), 0.15));
        }
        const QString label = index.data(Qt::DisplayRole).toString();
        const QString summary = index.data(SyncReportModel::SummaryRole).toString();
        const RowLayout row = layRow(
            option.rect.adjusted(kRowLeft, kRowMargin, -kRowRight, -kRowMargin), option.font, label, summary, openable);
        if (openable) {
            Icons::icon(QStringLiteral("chevron.right")).paint(painter, row.chevron);
        }
        if (!summary.isEmpty()) {
            painter->setPen(Colours::secondary(option.palette));
            // Strictly less, because layRow() gives a whole summary one pixel more than its
            // advance: a text of 80 gets a rectangle of 81 and is drawn as it is.
            const bool fits = option.fontMetrics.horizontalAdvance(summary) < row.summary.width();
            painter->drawText(row.summary,
                Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine,
                fits ? summary : option.fontMetrics.elidedText(summary, Qt::ElideRight, row.summary.width()));
        }
        painter->setPen(option.palette.text().color());
        // The line breaks are already in labelText. Without a word-wrap flag the painter keeps
        // them, so the lines drawn are the lines measured.
        painter->drawText(row.label, Qt::AlignLeft | Qt::AlignTop, row.labelText);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (index.data(SyncReportModel::HeadingRole).toBool()) {
            size.setHeight(std::max(size.height(), option.fontMetrics.height() + 6));
            return size;
        }
        // The option may carry no width while the list is not laid out yet; the width given to the
        // constructor then stands in, so that the wrap and the height are still computed.
        const int width = option.rect.width() > 0 ? option.rect.width() : m_width;
        const RowLayout row = layRow(QRect(0, 0, width - kRowLeft - kRowRight, 1),
            option.font,
            index.data(Qt::DisplayRole).toString(),
            index.data(SyncReportModel::SummaryRole).toString(),
            index.data(SyncReportModel::OpenableRole).toBool());
        // With a font 16 high, a one-line row needs 20 but gets the minimum of 22, and a two-line
        // row gets 36.
        return { width, std::max(row.height + 2 * kRowMargin, option.fontMetrics.height() + 6) };
    }

private:
    int m_width;
};

QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QLabel* plainLabel(const QString& text, const QString& identifier)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    TestId::set(label, identifier);
    return label;
}

// Changes a copy of the label's own palette, so its other colours stay as they were.
void colour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// The warnings, each wrapped on as many lines as it needs. A wrong server can give
// dozens: past a few lines they scroll, so that the panel keeps within the screen.
QScrollArea* warningsBlock(const QStringList& warnings)
{
    constexpr int kMostHeight = 240;
    auto* area = new QScrollArea;
    TestId::set(area, QStringLiteral("sync.report.warnings"));
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The block follows the area's width, and with horizontal scrolling off the labels wrap
    // instead of running out of sight.
    area->setWidgetResizable(true);
    auto* block = new QWidget;
    block->setAutoFillBackground(false);
    auto* lines = new QVBoxLayout(block);
    lines->setContentsMargins(12, 12, 12, 12);
    lines->setSpacing(4);
    for (const QString& warning : warnings) {
        QLabel* line = plainLabel(QStringLiteral("⚠︎ ") + warning, QStringLiteral("sync.report.warning"));
        colour(line, Colours::named(Colours::Named::Orange));
        lines->addWidget(line);
    }
    // The height the lines take at the panel's width, without and then with a scroll bar.
    const int whole = lines->heightForWidth(kPanelWidth);
    // The margins are part of the measured height. A block of exactly 240 still shows whole,
    // without a scroll bar.
    if (whole <= kMostHeight) {
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setFixedHeight(whole);
    } else {
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        area->setFixedHeight(kMostHeight);
    }
    area->setWidget(block);
    return area;
}

} // namespace

QString SyncReportView::titleFor(const SyncReport& report)
{
    // A report without a finish time shows the current time. The conversion to local time comes
    // before the hour is read.
    const QDateTime at = report.finishedAt.value_or(QDateTime::currentDateTimeUtc()).toLocalTime();
    return (report.error ? QStringLiteral("Synchronisation interrompue · ") : QStringLiteral("Synchronisé · "))
        + at.time().toString(QStringLiteral("HH:mm"));
}

QString SyncReportView::fullPullText(qint64 count)
{
    // French uses the singular for 0 as well as for 1.
    return QStringLiteral("Synchronisation complète — ") + NumberTexts::integer(count) + QLatin1Char(' ')
        + (count < 2 ? QStringLiteral("enregistrement vérifié") : QStringLiteral("enregistrements vérifiés"));
}

SyncReportView::SyncReportView(const SyncReport& report,
    const QString& title,
    const QStringList& warnings,
    std::function<bool(const ReportTarget&)> canOpen,
    const QString& yearOnScreen,
    std::function<void(const ReportTarget&)> onOpen,
    SyncService* sync,
    QWidget* parent)
    : QWidget(parent)
    , m_onOpen(std::move(onOpen))
    , m_sync(sync)
    , m_yearOnScreen(yearOnScreen)
{
    TestId::set(this, QStringLiteral("sync.report"));
    setFixedWidth(kPanelWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QVBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    header->setSpacing(4);
    if (report.error) {
        QLabel* error = plainLabel(QStringLiteral("Échec — ") + *report.error, QStringLiteral("sync.report.error"));
        colour(error, Colours::named(Colours::Named::Red));
        header->addWidget(error);
    }
    QLabel* heading = plainLabel(title, QStringLiteral("sync.report.title"));
    QFont headline = heading->font();
    headline.setBold(true);
    heading->setFont(headline);
    header->addWidget(heading);
    layout->addLayout(header);
    layout->addWidget(divider());

    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 12, 12, 12);
    body->setSpacing(10);
    if (report.fullPull) {
        body->addWidget(plainLabel(fullPullText(*report.fullPull), QStringLiteral("sync.report.full-pull")));
    }
    // The model asks canOpen about its lines while it is being built. The callback is moved into
    // it, so `canOpen` must not be used below this point.
    m_model = new SyncReportModel(report, std::move(canOpen), this);
    m_list = new QListView;
    TestId::set(m_list, QStringLiteral("sync.report.lines"));
    m_list->setModel(m_model);
    // The panel's width less the body's margins, and the scroll bar's when the list scrolls.
    const bool scrolls = m_model->lineCount() >= 15;
    const int listWidth = kPanelWidth - 24 - (scrolls ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0);
    // A view does not own its delegate, so the list is made its parent. It has to be in place
    // before the heights are added up below, as sizeHintForRow() asks it.
    m_list->setItemDelegate(new ReportRowDelegate(listWidth, m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setWordWrap(true);
    // Without mouse tracking the view would report `entered` only while a button is held, and the
    // cursor would not follow the rows.
    m_list->setMouseTracking(true);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    const int rows = m_model->rowCount();
    if (scrolls) {
        m_list->setFixedHeight(420);
        m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    } else {
        int height = 0;
        for (int row = 0; row < rows; ++row) {
            // Without a scroll bar the list must be tall enough for all its rows, headings
            // included, so their heights are added up, each counted as at least 20.
            height += std::max(m_list->sizeHintForRow(row), 20);
        }
        m_list->setFixedHeight(height + 4);
        m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    m_list->setVisible(rows > 0);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        // Headings and closed rows give no target, so a click on them does nothing.
        if (const auto target = m_model->openTarget(index); target && m_onOpen) {
            m_onOpen(*target);
        }
    });
    connect(m_list, &QListView::entered, this, [this](const QModelIndex& index) {
        m_list->viewport()->setCursor(m_model->openTarget(index) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    });
    body->addWidget(m_list);
    // A full pull already has its own note, so a full pull without entries shows neither the list
    // nor this text.
    if (!report.fullPull && report.entries.isEmpty()) {
        QLabel* empty = plainLabel(QStringLiteral("Aucune modification reçue."), QStringLiteral("sync.report.empty"));
        colour(empty, Colours::secondary());
        body->addWidget(empty);
    }
    layout->addLayout(body);

    if (!warnings.isEmpty()) {
        layout->addWidget(divider());
        layout->addWidget(warningsBlock(warnings));
    }
    layout->addStretch(1);
}

void SyncReportView::showEvent(QShowEvent* event)
{
    // Reasons are read at each showing, which also catches up with a refresh() made while the
    // panel was hidden.
    QWidget::showEvent(event);
    loadReasons();
}

void SyncReportView::refresh(const QString& yearOnScreen)
{
    m_yearOnScreen = yearOnScreen;
    // Must come before loadReasons(), which takes the closed rows from the flags updated here. A
    // hidden panel just remembers the year and reads the reasons when next shown.
    m_model->recheck();
    if (isVisible()) {
        loadReasons();
    }
}

QCoro::Task<> SyncReportView::loadReasons()
{
    QPointer<SyncReportView> self(this);
    // Counted before the early return below, so that clearing the reasons also outdates a request
    // still waiting; its late answer would otherwise bring old reasons back.
    const quint64 generation = ++m_generation;
    const QList<ReportTarget> closed = m_model->closed();
    if (closed.isEmpty() || !m_sync) {
        m_model->setReasons({});
        co_return;
    }
    const QHash<ReportTarget, QString> reasons = co_await m_sync->reportReasons(closed, m_yearOnScreen);
    // The panel may have been destroyed during the wait, so `self` is tested before any member is
    // touched. The number then lets the latest request win: if a second call starts while the
    // first waits, the first resumes with 1 against 2 and drops its answer.
    if (!self || generation != m_generation) {
        co_return;
    }
    m_model->setReasons(reasons);
}
