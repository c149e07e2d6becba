/*
 * Shows the result of one report and keeps its header, notes, table and share provider in step
 * with its state. Runs start in reload(), which calls the coroutine runReport(); its rows or
 * failure end in present(), which fills the model. refresh() redraws the rest from the members and
 * finishes with updateShare(), so the code changes the members first and calls it after. Periods
 * load apart from the runs, and changes of the years or options arrive by signal. The store must
 * be given; the options, years and share centre may be null.
 */
#include "views/reports/ReportResultView.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/AppError.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "services/reports/ReportsViewModel.h"
#include "views/reports/ReportResultModel.h"
#include "views/reports/ReportResultTexts.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/ShareProviderRegistration.h"
#include "views/widgets/TestId.h"

namespace {

// The student cell: the last name in upper case and medium weight, then, 6 apart, the
// first name in the secondary colour.
class StudentCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The style first draws the cell with its text cleared, which gives the background, selection
    // and focus as in other cells; the two names are then painted into the rectangle that the
    // style reserves for text.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        cell.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        const QString last = index.data(ReportResultModel::LastNameRole).toString();
        const QString first = index.data(ReportResultModel::FirstNameRole).toString();
        const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget);
        const bool selected = option.state & QStyle::State_Selected;
        QFont medium = option.font;
        medium.setWeight(QFont::Medium);
        const QFontMetrics lastMetrics(medium);
        // The view uses one painter for many cells, so the font and pen set here are restored at
        // the end.
        painter->save();
        painter->setFont(medium);
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        // The last name has the first claim on the width, and the first name gets what is left: in
        // an area of 200, a last name of 80 uses 86 with the gap and leaves 114. When nothing is
        // left, the first name is not drawn.
        const QString lastShown = lastMetrics.elidedText(last, Qt::ElideRight, area.width());
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, lastShown);
        const int used = lastMetrics.horizontalAdvance(lastShown) + 6;
        if (used < area.width() && !first.isEmpty()) {
            const QRect rest = area.adjusted(used, 0, 0, 0);
            painter->setFont(option.font);
            painter->setPen(
                selected ? option.palette.color(QPalette::HighlightedText) : Colours::secondary(option.palette));
            painter->drawText(rest,
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                option.fontMetrics.elidedText(first, Qt::ElideRight, rest.width()));
        }
        painter->restore();
    }
};

QFont captionFont(const QFont& base)
{
    QFont font = base;
    // Scales from the given font: a base of 10 points gives 8.5.
    font.setPointSizeF(base.pointSizeF() * 0.85);
    return font;
}

void makeSecondary(QWidget* widget)
{
    QPalette palette = widget->palette();
    // WindowText is the role a QLabel paints its text with, so the other colours of the palette
    // stay as they were.
    palette.setColor(QPalette::WindowText, Colours::secondary(palette));
    widget->setPalette(palette);
}

// A caption line with a symbol before its text.
QWidget* symbolLine(const QString& symbol, const QString& text, QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(20, 8, 20, 0);
    row->setSpacing(6);
    auto* icon = new QLabel(line);
    const QFont caption = captionFont(line->font());
    // The symbol is drawn as high as a line of the caption font, so that it matches the text
    // beside it.
    const int size = QFontMetrics(caption).height();
    icon->setPixmap(Icons::drawn(symbol, Colours::secondary(line->palette())).pixmap(size, size));
    row->addWidget(icon);
    auto* label = new QLabel(text, line);
    // By default a QLabel guesses whether its text is rich text; plain format shows labels and
    // years exactly as they are written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(caption);
    label->setWordWrap(true);
    makeSecondary(label);
    row->addWidget(label, 1);
    return line;
}

// Return on a line opens the student, as a double click does.
class ResultTable : public QTableView
{
public:
    using QTableView::QTableView;
    // Set by the view after construction. While it is empty, Return goes to QTableView as usual.
    std::function<void()> onActivate;

protected:
    // Handles both Return and the keypad's Enter, and consumes the event when it opens a student.
    // Without a current line, the key keeps the behaviour of the base class.
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()
            && onActivate) {
            onActivate();
            return;
        }
        QTableView::keyPressEvent(event);
    }
};

} // namespace

// Builds the widgets from top to bottom, then connects the services. The order at the end matters:
// refresh() uses the labels, the model, the pages and m_share, so all of them must exist before it
// is called. loadPeriods() and reload() come last, since both call refresh() themselves, the
// second before it waits for the store.
ReportResultView::ReportResultView(const Dependencies& dependencies, const Report& report, QWidget* parent)
    : QWidget(parent)
    , m_deps(dependencies)
    , m_report(report)
{
    TestId::set(this, QStringLiteral("reports.result"));
    setWindowTitle(report.name);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Window);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 12, 20, 12);
    headerRow->setSpacing(20);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_metricLabel = new QLabel(header);
    m_metricLabel->setTextFormat(Qt::PlainText);
    m_metricLabel->setFont(captionFont(font()));
    makeSecondary(m_metricLabel);
    texts->addWidget(m_metricLabel);
    m_summary = TestId::set(new QLabel(header), QStringLiteral("reports.result.summary"));
    m_summary->setTextFormat(Qt::PlainText);
    QFont summaryFont = font();
    summaryFont.setPointSizeF(13);
    summaryFont.setWeight(QFont::DemiBold);
    m_summary->setFont(summaryFont);
    texts->addWidget(m_summary);
    headerRow->addLayout(texts);
    headerRow->addStretch(1);
    m_reload = TestId::set(new QToolButton(header), QStringLiteral("reports.result.reload"));
    m_reload->setIcon(Icons::icon(QStringLiteral("arrow.clockwise")));
    m_reload->setToolTip(QStringLiteral("Recalculer"));
    m_reload->setAccessibleName(QStringLiteral("Recalculer"));
    m_reload->setAutoRaise(true);
    connect(m_reload, &QToolButton::clicked, this, &ReportResultView::reload);
    headerRow->addWidget(m_reload);
    column->addWidget(header);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    column->addWidget(divider);

    m_hiddenBox = TestId::set(new QWidget(this), QStringLiteral("reports.result.options-excluded"));
    (new QVBoxLayout(m_hiddenBox))->setContentsMargins(0, 0, 0, 0);
    // Must start hidden: refresh() touches this box only when its text changes, so with no option
    // to report it would otherwise stay visible and empty.
    m_hiddenBox->hide();
    column->addWidget(m_hiddenBox);

    m_periodsBox = TestId::set(new QWidget(this), QStringLiteral("reports.result.periods"));
    m_periodsColumn = new QVBoxLayout(m_periodsBox);
    m_periodsColumn->setContentsMargins(0, 0, 0, 0);
    m_periodsColumn->setSpacing(0);
    column->addWidget(m_periodsBox);

    m_content = new QStackedWidget(this);
    m_runningPage = TestId::set(new QWidget(m_content), QStringLiteral("reports.result.running"));
    {
        auto* running = new QVBoxLayout(m_runningPage);
        running->addStretch(1);
        auto* bar = new QProgressBar(m_runningPage);
        // Equal bounds make the bar a busy indicator, as the run reports no progress.
        bar->setRange(0, 0);
        bar->setMaximumWidth(160);
        bar->setTextVisible(false);
        running->addWidget(bar, 0, Qt::AlignHCenter);
        auto* label = new QLabel(QStringLiteral("Calcul en cours…"), m_runningPage);
        makeSecondary(label);
        running->addWidget(label, 0, Qt::AlignHCenter);
        running->addStretch(1);
    }
    m_content->addWidget(m_runningPage);
    m_emptyPage = new EmptyState(QStringLiteral("magnifyingglass"),
        QStringLiteral("Aucun résultat"),
        QStringLiteral("Aucun étudiant ne correspond aux critères de ce rapport."),
        {},
        {},
        QStringLiteral("nav.empty-state.action"),
        m_content);
    m_emptyPage->setObjectName(QStringLiteral("reports.result.empty"));
    m_content->addWidget(m_emptyPage);
    m_errorPage = TestId::set(new QLabel(m_content), QStringLiteral("reports.result.error"));
    m_errorPage->setTextFormat(Qt::PlainText);
    m_errorPage->setWordWrap(true);
    m_errorPage->setAlignment(Qt::AlignCenter);
    m_errorPage->setMargin(20);
    {
        QPalette red = m_errorPage->palette();
        red.setColor(QPalette::WindowText, Colours::named(Colours::Named::Red, red));
        m_errorPage->setPalette(red);
    }
    m_content->addWidget(m_errorPage);

    auto* table = new ResultTable(m_content);
    m_table = TestId::set(table, QStringLiteral("reports.result.table"));
    m_model = new ReportResultModel(this);
    m_table->setModel(m_model);
    m_table->setItemDelegateForColumn(ReportResultModel::StudentColumn, new StudentCellDelegate(m_table));
    m_table->setSortingEnabled(true);
    // Sorting follows the header's indicator, so setting it to the rank, ascending, opens the
    // table in the run's order.
    m_table->horizontalHeader()->setSortIndicator(ReportResultModel::RankColumn, Qt::AscendingOrder);
    m_table->horizontalHeader()->setSortIndicatorShown(true);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->verticalHeader()->hide();
    // A fixed height from the font spares the table from measuring its rows, which never wrap.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() + 10);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->setWordWrap(false);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setToolTip(QStringLiteral("Double-cliquez sur un étudiant pour ouvrir sa fiche."));
    table->onActivate = [this]() { openCurrentRow(); };
    connect(m_table, &QTableView::doubleClicked, this, [this]() { openCurrentRow(); });
    m_content->addWidget(m_table);
    column->addWidget(m_content, 1);

    if (m_deps.options) {
        connect(m_deps.options, &ActiveOptions::branchesChanged, this, &ReportResultView::onOptionsChanged);
    }
    if (m_deps.years) {
        // The years change only texts, such as the label of a period, so a redraw is enough and
        // the report is not run again.
        connect(m_deps.years, &YearService::yearsChanged, this, &ReportResultView::refresh);
    }
    setFocusProxy(m_table);
    m_share = new ShareProviderRegistration(this, QStringLiteral("rapports"), m_deps.shareCenter);
    refresh();
    loadPeriods();
    reload();
}

// An equal report is ignored, so a caller may pass the same one again without starting a run. Any
// difference, even in the name alone, runs it again.
void ReportResultView::setReport(const Report& report)
{
    if (report == m_report) {
        return;
    }
    m_report = report;
    setWindowTitle(report.name);
    reload();
}

// Compares with the options noted when the last run began. If they differ, the rows are out of
// date and the report runs again; if not, only the texts and the share provider are brought up to
// date.
void ReportResultView::onOptionsChanged()
{
    const QSet<Branch> shown = m_deps.options ? m_deps.options->branches() : QSet<Branch>();
    if (shown != m_runOptions) {
        reload();
    } else {
        refresh();
    }
}

void ReportResultView::reload()
{
    // Noted before the run starts, so that a change of options during the run is seen as a
    // difference and starts another one.
    m_runOptions = m_deps.options ? m_deps.options->branches() : QSet<Branch>();
    runReport(m_report);
}

// Takes the report by value because m_report may be replaced while the coroutine waits. Up to
// co_await it runs within the call, so the busy page is shown before reload() returns. A failure
// is kept as text and handed to present() along with the empty rows.
QCoro::Task<> ReportResultView::runReport(Report report)
{
    const LoadGuard::Ticket ticket = m_runs.begin(this);
    m_running = true;
    m_error.reset();
    refresh();
    Q_EMIT stateChanged();
    QList<ReportRow> rows;
    std::optional<QString> failure;
    try {
        rows = co_await m_deps.store->run(report);
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error); // the store's text says what failed
    }
    // No member may be touched between co_await and this test, since the view may have been
    // destroyed in the meantime. It also drops the failure of an outdated run, not just its rows.
    if (!ticket.isCurrent()) {
        co_return; // a newer run decides what is shown, or the screen is gone
    }
    present(rows, failure);
}

// A failure empties the rows, so no earlier result stays in the table or the exports. The model is
// filled before refresh(), which reads its column count to set the widths, and m_running is
// cleared first because it decides the page.
void ReportResultView::present(const QList<ReportRow>& rows, const std::optional<QString>& failure)
{
    m_rows = failure ? QList<ReportRow>() : rows;
    m_error = failure;
    m_running = false;
    m_model->setContent(m_report.metricType, m_rows);
    refresh();
    Q_EMIT stateChanged();
}

QCoro::Task<> ReportResultView::loadPeriods()
{
    // Watches the view without taking a ticket from m_runs, so loading the periods and running the
    // report do not cancel each other.
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    QList<AcademicPeriod> periods;
    try {
        periods = co_await m_deps.store->loadAllPeriods();
    } catch (const std::exception&) {
        // Without periods, each period condition reads "Période supprimée".
    }
    if (!ticket.isCurrent()) {
        co_return;
    }
    m_periods = periods;
    refresh();
    // The periods can change the year label in exportState(), so listeners are told even though
    // the rows are the same.
    Q_EMIT stateChanged();
}

// Can be called at any time and repeated, as it derives everything from the members. During a run
// m_rows still holds the previous rows, which the busy page covers.
void ReportResultView::refresh()
{
    m_metricLabel->setText(ReportMetrics::label(m_report.metricType));
    m_summary->setText(ReportResultTexts::summary(m_report.metricType, m_rows));

    const std::optional<QString> hidden
        = ReportResultTexts::hiddenOptionsLine(m_deps.options ? m_deps.options->branches() : QSet<Branch>());
    if (hidden != m_hiddenText) {
        m_hiddenText = hidden;
        QLayout* layout = m_hiddenBox->layout();
        // takeAt() hands over the layout item, which must be deleted here. Deleting it does not
        // delete its widget, so that is released separately.
        while (QLayoutItem* item = layout->takeAt(0)) {
            if (item->widget()) {
                item->widget()->deleteLater();
            }
            delete item;
        }
        if (hidden) {
            layout->addWidget(symbolLine(QStringLiteral("line.3.horizontal.decrease.circle"), *hidden, m_hiddenBox));
        }
        m_hiddenBox->setVisible(hidden.has_value());
    }

    const QList<AcademicYear> years = m_deps.years ? m_deps.years->years() : QList<AcademicYear>();
    const QStringList periodTexts = ReportResultTexts::periodDescriptions(m_report.criteria(), m_periods, years);
    // Rebuilt at each call, without a comparison, because the lines depend on the criteria, the
    // loaded periods and the years together.
    while (QLayoutItem* item = m_periodsColumn->takeAt(0)) {
        if (item->widget()) {
            item->widget()->deleteLater();
        }
        delete item;
    }
    for (const QString& text : periodTexts) {
        m_periodsColumn->addWidget(symbolLine(QStringLiteral("calendar"), text, m_periodsBox));
    }
    m_periodsBox->setVisible(!periodTexts.isEmpty());

    // The order of the tests matters: a run hides any older result, and a failure also leaves
    // m_rows empty, so testing the rows before the error would show "Aucun résultat" instead of
    // the message.
    if (m_running) {
        m_content->setCurrentWidget(m_runningPage);
    } else if (m_error) {
        m_errorPage->setText(*m_error);
        m_content->setCurrentWidget(m_errorPage);
    } else if (m_rows.isEmpty()) {
        m_content->setCurrentWidget(m_emptyPage);
    } else {
        if (m_content->currentWidget() != m_table) {
            m_content->setCurrentWidget(m_table);
        }
        QHeaderView* header = m_table->horizontalHeader();
        header->setSectionResizeMode(ReportResultModel::StudentColumn, QHeaderView::Stretch);
        header->setMinimumSectionSize(36);
        m_table->setColumnWidth(ReportResultModel::RankColumn, 36);
        m_table->setColumnWidth(ReportResultModel::CodeColumn, 80);
        m_table->setColumnWidth(ReportResultModel::GroupColumn, 80);
        // A student list has 4 columns, and 4 > 4 is false, so no width is set for the two columns
        // it lacks; the other metrics have 6.
        if (m_model->columnCount() > ReportResultModel::ValueColumn) {
            m_table->setColumnWidth(ReportResultModel::ValueColumn, 140);
            m_table->setColumnWidth(ReportResultModel::DataPointsColumn, 70);
        }
    }
    // Comes last, so that the provider's key, title and detail are computed from the same state as
    // the screen.
    updateShare();
}

// The provider's actions may run after the view is gone, so they hold a QPointer and not `this`.
// They then get no state, and making a file answers that the report is no longer shown. Without a
// share centre of its own, the view uses the shared one.
void ReportResultView::updateShare()
{
    QPointer<ReportResultView> self(this);
    m_share->setProvider(ReportResultExport::provider(
        exportState(),
        [self]() { return self ? std::optional<ReportResultExport::State>(self->exportState()) : std::nullopt; },
        m_deps.shareCenter ? *m_deps.shareCenter : ShareCenter::shared()));
}

void ReportResultView::openCurrentRow()
{
    const QModelIndex current = m_table->currentIndex();
    if (!current.isValid()) {
        return;
    }
    // The current cell may be in any column, so the id is read from the first column of its line.
    // An empty id opens nothing.
    const QString id = current.siblingAtColumn(0).data(ReportResultModel::IdRole).toString();
    if (!id.isEmpty()) {
        Q_EMIT openStudentRequested(id);
    }
}

// A copy of the state at the time of the call, used both for the provider's labels and by its
// actions when they run. The rows are in the run's order, whatever the table is sorted by. The
// options are those active now, not m_runOptions, and without the service an empty set stands for
// no restriction.
ReportResultExport::State ReportResultView::exportState() const
{
    ReportResultExport::State state;
    state.report = m_report;
    state.rows = m_rows;
    state.running = m_running;
    state.shownOptions = m_deps.options ? m_deps.options->branches() : QSet<Branch>();
    const QList<AcademicYear> years = m_deps.years ? m_deps.years->years() : QList<AcademicYear>();
    state.yearLabel = ReportResultTexts::yearLabel(m_report.criteria(), m_periods, years);
    return state;
}
