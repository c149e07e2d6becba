#include "views/classlists/ListImportReviewList.h"

#include <QFrame>
#include <QVBoxLayout>

#include "views/classlists/ListImportLineRow.h"
#include "views/widgets/TestId.h"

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
    m_rows.clear();
    // Each row sits above the closing stretch, with a thin line between two rows.
    while (m_layout->count() > 1) {
        QLayoutItem* item = m_layout->takeAt(0);
        delete item->widget();
        delete item;
    }
    int position = 0;
    for (const ListImportLine& line : lines) {
        if (position > 0) {
            auto* separator = new QFrame(m_content);
            separator->setFrameShape(QFrame::HLine);
            separator->setFrameShadow(QFrame::Plain);
            separator->setForegroundRole(QPalette::Mid);
            m_layout->insertWidget(m_layout->count() - 1, separator);
            separator->show();
        }
        auto* row = new ListImportLineRow(line, m_content);
        connect(row, &ListImportLineRow::edited, this, &ListImportReviewList::lineEdited);
        connect(row, &ListImportLineRow::rowCorrected, this, &ListImportReviewList::rowCorrected);
        m_layout->insertWidget(m_layout->count() - 1, row);
        // Shown at once, not on the layout's next turn: the rows answer as soon as they are set.
        row->show();
        m_rows.append(row);
        ++position;
    }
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
