#include "views/classlists/ListImportReviewList.h"

#include <QFrame>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "views/classlists/ListImportLineRow.h"
#include "views/widgets/TestId.h"

namespace {

// Rows made at once; a longer list gets the next ones on the following turns of the
// event loop.
constexpr qsizetype kRowsPerPart = 150;

} // namespace

ListImportReviewList::ListImportReviewList(QWidget* parent)
    : QScrollArea(parent)
{
    TestId::set(this, QStringLiteral("students.import.lines"));
    setAccessibleName(QStringLiteral("Lignes de la liste"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget(this);
    m_content->setBackgroundRole(QPalette::Base);
    m_content->setAutoFillBackground(true);
    m_layout = new QVBoxLayout(m_content);
    m_layout->setContentsMargins(10, 6, 10, 6);
    m_layout->setSpacing(2);
    m_layout->addStretch(1);
    setWidget(m_content);
}

void ListImportReviewList::setLines(const QList<ListImportLine>& lines)
{
    ++m_generation;
    // The list stays where it was scrolled to: a new matching changes a few lines.
    const int scrolled = verticalScrollBar()->value();
    m_rows.clear();
    qDeleteAll(m_parts);
    m_parts.clear();
    m_lines = lines;
    // The first rows answer as soon as they are set.
    addPart();
    m_parts.constFirst()->show();
    scheduleNextPart();
    const quint64 generation = m_generation;
    QTimer::singleShot(0, this, [this, generation, scrolled]() {
        if (generation == m_generation) {
            verticalScrollBar()->setValue(scrolled);
        }
    });
}

bool ListImportReviewList::isComplete() const
{
    return m_rows.size() == m_lines.size();
}

// The next rows, on a part of the list that is not shown yet. The widgets made in one
// go wait together in the application's queue of events, which each new one looks
// through: a long list is made over several turns of the event loop.
void ListImportReviewList::addPart()
{
    const qsizetype first = m_rows.size();
    const qsizetype end = std::min(m_lines.size(), first + kRowsPerPart);
    auto* part = new QWidget(m_content);
    part->hide();
    m_parts.append(part);
    auto* column = new QVBoxLayout(part);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    for (qsizetype i = first; i < end; ++i) {
        // A thin line between two rows.
        if (i > 0) {
            auto* separator = new QFrame(part);
            separator->setFrameShape(QFrame::HLine);
            separator->setFrameShadow(QFrame::Plain);
            separator->setForegroundRole(QPalette::Mid);
            column->addWidget(separator);
        }
        auto* row = new ListImportLineRow(m_lines.at(i), part);
        connect(row, &ListImportLineRow::edited, this, &ListImportReviewList::lineEdited);
        connect(row, &ListImportLineRow::rowCorrected, this, &ListImportReviewList::rowCorrected);
        column->addWidget(row);
        m_rows.append(row);
    }
    m_layout->insertWidget(m_layout->count() - 1, part);
}

// The parts made after the first, shown together once all are made: shown one by one
// on the visible list, each would lay out every row before it again.
void ListImportReviewList::showParts()
{
    m_layout->setEnabled(false);
    for (QWidget* part : std::as_const(m_parts)) {
        part->show();
    }
    m_layout->setEnabled(true);
    m_layout->activate();
}

void ListImportReviewList::scheduleNextPart()
{
    if (isComplete()) {
        return;
    }
    const quint64 generation = m_generation;
    QTimer::singleShot(0, this, [this, generation]() {
        if (generation != m_generation) {
            return;
        }
        addPart();
        if (isComplete()) {
            showParts();
        }
        scheduleNextPart();
    });
}

ListImportLineRow* ListImportReviewList::row(int lineId) const
{
    for (ListImportLineRow* row : m_rows) {
        if (row->line().id == lineId) {
            return row;
        }
    }
    return nullptr;
}
