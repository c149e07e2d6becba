#pragma once

#include <QList>
#include <QScrollArea>

#include "models/classlists/ListImportLine.h"

class ListImportLineRow;
class QVBoxLayout;

// The reviewed lines of a class list, one row each in their order. A change made in
// a row is handed back at once through `lineEdited`; the list keeps no state of
// its own beyond the rows it shows. A long list shows its first rows at once and the
// others over the next turns of the event loop.
class ListImportReviewList : public QScrollArea
{
    Q_OBJECT

public:
    explicit ListImportReviewList(QWidget* parent = nullptr);

    // Rebuilds the rows from `lines`.
    void setLines(const QList<ListImportLine>& lines);
    // Every line has its row (a long list's rows are all shown once it is).
    bool isComplete() const;
    // The rows made so far, in the lines' order.
    QList<ListImportLineRow*> rows() const { return m_rows; }
    ListImportLineRow* row(int lineId) const;

Q_SIGNALS:
    void lineEdited(const ListImportLine& line);
    void rowCorrected(int lineId, const QString& code, const QString& lastName, const QString& firstName);

private:
    void addPart();
    void showParts();
    void scheduleNextPart();

    QList<ListImportLine> m_lines;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QList<QWidget*> m_parts;
    QList<ListImportLineRow*> m_rows;
    quint64 m_generation = 0;
};
