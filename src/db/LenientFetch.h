#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "db/Record.h"

namespace Records {

// The rows of a list screen, each decoded and handed to `take` as it is read: a row
// that does not decode is left out instead of failing the list, and adds its reason to
// `leftOut`. A failure of the statement itself still throws.
template <typename R, typename Take>
void visitDecodable(Database& db, const QString& sql, const QVariantList& args, QStringList& leftOut, Take take)
{
    QList<int> positions;
    bool first = true;
    db.visitRows(sql, args, [&positions, &first, &leftOut, &take](const RowValues& row) {
        if (first) {
            positions = columnPositions<R>(row.names());
            first = false;
        }
        R record {};
        try {
            decodeInto(record, row, positions);
        } catch (const DatabaseError& e) {
            leftOut.append(e.message());
            return true;
        }
        take(std::move(record));
        return true;
    });
}

// As visitDecodable, the rows kept in a list.
template <typename R>
QList<R> fetchDecodable(Database& db, const QString& sql, const QVariantList& args, QStringList& leftOut)
{
    QList<R> out;
    out.reserve(db.lastRowCount(sql));
    visitDecodable<R>(db, sql, args, leftOut, [&out](R&& record) { out.append(std::move(record)); });
    if (out.capacity() > 2 * out.size() + 16) {
        out.squeeze();
    }
    return out;
}

} // namespace Records
