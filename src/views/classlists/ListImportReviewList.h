#pragma once

#include <QList>
#include <QScrollArea>

#include "models/classlists/ListImportLine.h"

class ListImportLineRow;

// The reviewed lines of a class list, one row each in their order. A change made in
// a row is handed back at once through `lineEdited`; the list keeps no state of
// its own beyond the rows it shows.
class ListImportReviewList : public QScrollArea
{
    Q_OBJECT

public:
    explicit ListImportReviewList(QWidget* parent = nullptr);

    // Rebuilds the rows from `lines`.
    void setLines(const QList<ListImportLine>& lines);
    QList<ListImportLineRow*> rows() const { return m_rows; }
    ListImportLineRow* row(int lineId) const;

Q_SIGNALS:
    void lineEdited(const ListImportLine& line);
    void rowCorrected(int lineId, const QString& code, const QString& lastName, const QString& firstName);

private:
    QList<ListImportLineRow*> m_rows;
};
