#pragma once

#include <optional>

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

class Database;

namespace SyncExchange {

// A server text shown in a notice: short, on one line, without control characters.
QString shownValue(const QJsonValue& value, int limit = 40);
// "table id" as a notice names a record, the id shortened and made printable.
QString recordName(const QString& table, const QString& id);

// The checks an incoming row passes before it is written, on one apply's database.
// A value that its column cannot hold, or that lies outside what the column means,
// refuses the whole row (the reason is returned); a text that reads as a number for
// a number column is written as that number; a number sent for a free-text column is
// written as its text and said in a notice, and refused for a text of a set form; a
// portrait hash of the wrong form is left out of the row, which is written without it.
class RowCheck
{
public:
    explicit RowCheck(Database& db);

    std::optional<QString> fit(const QString& table, QJsonObject& row, QStringList& notices);
    // The numbers' texts as sent (ServerChanges::numbersAsSent), quoted in place of the
    // value read; none: the value read.
    void setNumbersAsSent(const QHash<QString, QString>* texts) { m_numbersAsSent = texts; }

private:
    // A column of a table as the checks read it: its declared type in capitals (as
    // SQLite's affinity rules read it) and the affinity those rules give.
    struct Column
    {
        QString name;
        QString type;
        int kind = 0;
    };
    // The table's columns in ascending order of name, the order of an incoming row's keys.
    const QList<Column>& columnsOf(const QString& table);
    // The maximum a score of this row may reach; none when unknown.
    std::optional<double> scoreMaximum(const QString& table, const QJsonObject& row);

    Database& m_db;
    QHash<QString, QList<Column>> m_columns; // table -> its columns
    QHash<QString, std::optional<double>> m_evaluationMaximum; // evaluation id -> max_score
    const QHash<QString, QString>* m_numbersAsSent = nullptr;
};

} // namespace SyncExchange
