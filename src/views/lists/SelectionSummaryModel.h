#pragma once

#include <optional>

#include <QAbstractTableModel>
#include <QList>
#include <QString>

// The selected records listed by the selection summary: an optional short code
// and a name per row, identified by position (two equal names are two rows).
class SelectionSummaryModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct Row
    {
        std::optional<QString> code;
        QString name;
    };

    enum Role {
        CodeRole = Qt::UserRole + 1,
        NameRole,
        HasCodeRole,
    };

    enum Column {
        CodeColumn,
        NameColumn,
        ColumnCount,
    };

    explicit SelectionSummaryModel(QObject* parent = nullptr);

    void setRows(const QList<Row>& rows);
    const QList<Row>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Row> m_rows;
};
