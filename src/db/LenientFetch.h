#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "db/Record.h"

namespace Records {

// The rows of a list screen: like fetchAll, except that a row that does not decode
// is left out instead of failing the list; each one left out adds its reason to
// `leftOut`. A failure of the statement itself still throws.
template <typename R>
QList<R> fetchDecodable(Database& db, const QString& sql, const QVariantList& args, QStringList& leftOut)
{
    QList<R> out;
    out.reserve(db.lastRowCount(sql));
    QList<int> positions;
    bool first = true;
    db.visitRows(sql, args, [&out, &positions, &first, &leftOut](const RowValues& row) {
        if (first) {
            positions = columnPositions<R>(row.names());
            first = false;
        }
        try {
            R record {};
            decodeInto(record, row, positions);
            out.append(std::move(record));
        } catch (const DatabaseError& e) {
            leftOut.append(e.message());
        }
        return true;
    });
    if (out.capacity() > 2 * out.size() + 16) {
        out.squeeze();
    }
    return out;
}

} // namespace Records
