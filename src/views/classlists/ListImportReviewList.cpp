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
    setLines({});
}

void ListImportReviewList::setLines(const QList<ListImportLine>& lines)
{
    m_rows.clear();
    // The rows are laid out on a content that is not shown yet, and shown together
    // with it: a row shown on a visible content would lay out every row before it.
    auto* content = new QWidget;
    content->setBackgroundRole(QPalette::Base);
    content->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(2);
    m_rows.reserve(lines.size());
    int position = 0;
    for (const ListImportLine& line : lines) {
        // A thin line between two rows.
        if (position > 0) {
            auto* separator = new QFrame(content);
            separator->setFrameShape(QFrame::HLine);
            separator->setFrameShadow(QFrame::Plain);
            separator->setForegroundRole(QPalette::Mid);
            layout->addWidget(separator);
        }
        auto* row = new ListImportLineRow(line, content);
        connect(row, &ListImportLineRow::edited, this, &ListImportReviewList::lineEdited);
        connect(row, &ListImportLineRow::rowCorrected, this, &ListImportReviewList::rowCorrected);
        layout->addWidget(row);
        m_rows.append(row);
        ++position;
    }
    layout->addStretch(1);
    // The previous content goes with its rows; the new one is shown at once, so that
    // the rows answer as soon as they are set.
    setWidget(content);
    content->show();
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
