#include "views/sync/SyncReportView.h"

#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "models/common/NumberTexts.h"
#include "services/sync/SyncService.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/sync/SyncReportModel.h"
#include "views/widgets/TestId.h"

namespace {

// A row: the label on the left; the summary in the secondary colour and, for a row
// that opens its record, a chevron on the right. Headings are painted as they are.
class ReportRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.data(SyncReportModel::HeadingRole).toBool()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        painter->save();
        if (option.state & QStyle::State_MouseOver && index.data(SyncReportModel::OpenableRole).toBool()) {
            painter->fillRect(option.rect, Colours::withOpacity(option.palette.highlight().color(), 0.15));
        }
        QRect area = option.rect.adjusted(8, 2, -4, -2);
        if (index.data(SyncReportModel::OpenableRole).toBool()) {
            const QRect chevron(area.right() - 12, area.center().y() - 6, 12, 12);
            Icons::icon(QStringLiteral("chevron.right")).paint(painter, chevron);
            area.setRight(chevron.left() - 6);
        }
        const QString summary = index.data(SyncReportModel::SummaryRole).toString();
        if (!summary.isEmpty()) {
            const int width = std::min(option.fontMetrics.horizontalAdvance(summary), area.width() / 2);
            const QRect right(area.right() - width, area.top(), width, area.height());
            painter->setPen(Colours::secondary(option.palette));
            painter->drawText(right,
                Qt::AlignRight | Qt::AlignVCenter,
                option.fontMetrics.elidedText(summary, Qt::ElideRight, width));
            area.setRight(right.left() - 8);
        }
        painter->setPen(option.palette.text().color());
        painter->drawText(
            area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), option.fontMetrics.height() + 6));
        return size;
    }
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

void colour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

QString SyncReportView::titleFor(const SyncReport& report)
{
    const QDateTime at = report.finishedAt.value_or(QDateTime::currentDateTimeUtc()).toLocalTime();
    return (report.error ? QStringLiteral("Synchronisation interrompue · ") : QStringLiteral("Synchronisé · "))
        + at.time().toString(QStringLiteral("HH:mm"));
}

QString SyncReportView::fullPullText(qint64 count)
{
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
    setFixedWidth(340);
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
    m_model = new SyncReportModel(report, std::move(canOpen), this);
    m_list = new QListView;
    TestId::set(m_list, QStringLiteral("sync.report.lines"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ReportRowDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setWordWrap(true);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    const int rows = m_model->rowCount();
    const int rowHeight = m_list->sizeHintForRow(0) > 0 ? m_list->sizeHintForRow(0) : 20;
    if (m_model->lineCount() >= 15) {
        m_list->setFixedHeight(420);
        m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    } else {
        m_list->setFixedHeight(rows * rowHeight + 4);
        m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    m_list->setVisible(rows > 0);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (const auto target = m_model->openTarget(index); target && m_onOpen) {
            m_onOpen(*target);
        }
    });
    connect(m_list, &QListView::entered, this, [this](const QModelIndex& index) {
        m_list->viewport()->setCursor(m_model->openTarget(index) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    });
    body->addWidget(m_list);
    if (!report.fullPull && report.entries.isEmpty()) {
        QLabel* empty = plainLabel(QStringLiteral("Aucune modification reçue."), QStringLiteral("sync.report.empty"));
        colour(empty, Colours::secondary());
        body->addWidget(empty);
    }
    layout->addLayout(body);

    if (!warnings.isEmpty()) {
        layout->addWidget(divider());
        auto* block = new QWidget;
        TestId::set(block, QStringLiteral("sync.report.warnings"));
        auto* lines = new QVBoxLayout(block);
        lines->setContentsMargins(12, 12, 12, 12);
        lines->setSpacing(4);
        for (const QString& warning : warnings) {
            QLabel* line = plainLabel(QStringLiteral("⚠︎ ") + warning, QStringLiteral("sync.report.warning"));
            colour(line, Colours::named(Colours::Named::Orange));
            lines->addWidget(line);
        }
        layout->addWidget(block);
    }
    layout->addStretch(1);
}

void SyncReportView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    loadReasons();
}

QCoro::Task<> SyncReportView::loadReasons()
{
    QPointer<SyncReportView> self(this);
    const quint64 generation = ++m_generation;
    const QList<ReportTarget> closed = m_model->closed();
    if (closed.isEmpty() || !m_sync) {
        co_return;
    }
    const QHash<ReportTarget, QString> reasons = co_await m_sync->reportReasons(closed, m_yearOnScreen);
    if (!self || generation != m_generation) {
        co_return;
    }
    m_model->setReasons(reasons);
}
