/*
 * Serves a flat two-column table from a list of rows, each with a name and an optional code.
 * Replacing the list resets the model, and data() then picks the cell text depending on whether
 * the row has a code.
 */
#include "views/lists/SelectionSummaryModel.h"

SelectionSummaryModel::SelectionSummaryModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void SelectionSummaryModel::setRows(const QList<Row>& rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int SelectionSummaryModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children, so a valid parent gives 0; a tree view would otherwise nest the table
    // under each row.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SelectionSummaryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SelectionSummaryModel::data(const QModelIndex& index, int role) const
{
    // Rejects invalid or out of range indexes before at() is reached.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // A row without code shows its name in the first column (spanning the row).
        if (index.column() == CodeColumn) {
            return row.code ? *row.code : row.name;
        }
        // Empty without a code, since the name already stands in the first column.
        return row.code ? row.name : QString();
    case CodeRole:
        return row.code ? QVariant(*row.code) : QVariant();
    case NameRole:
        return row.name;
    case HasCodeRole:
        return row.code.has_value();
    default:
        return {};
    }
}

QHash<int, QByteArray> SelectionSummaryModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractTableModel::roleNames();
    names.insert(CodeRole, "code");
    names.insert(NameRole, "name");
    names.insert(HasCodeRole, "hasCode");
    return names;
}
