#pragma once

#include <QAbstractTableModel>
#include <QList>

#include "models/reports/Report.h"
#include "models/reports/ReportEngine.h"

// The rows of a report's result, one line per student, at first in the order that the
// run returned them. The table sorts by any column; the rank stays the place in the
// run's order whatever the table is sorted by.
class ReportResultModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TestIdRole,
        LastNameRole, // the student column's two parts, drawn apart
        FirstNameRole,
    };

    // The value columns are absent for a plain list of students.
    enum Column {
        RankColumn,
        StudentColumn,
        CodeColumn,
        GroupColumn,
        ValueColumn,
        DataPointsColumn,
    };

    explicit ReportResultModel(QObject* parent = nullptr);

    void setContent(ReportMetricType metric, const QList<ReportRow>& rows);
    ReportMetricType metric() const { return m_metric; }
    const QList<ReportRow>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Names in the French order, numbers by value, ties in the run's order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    ReportMetricType m_metric = ReportMetricType::StudentList;
    QList<ReportRow> m_rows; // the run's order
    QList<qsizetype> m_order; // the shown order, as places in m_rows
    int m_sortColumn = RankColumn;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
