#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include "db/Database.h"
#include "db/Row.h"

namespace NewestFirstInParts {

// The rows of `sql`, which takes the year, the number of parts and the part (and keeps
// the rows whose row number leaves that part), read in up to `most` parts at the same
// time where the connection has helpers, then put newest first as one statement ordering
// by day would give them: the days compared as SQLite compares texts, byte for byte,
// those of one day in table order (the row number in `rowidColumn`), those without a
// day last. `makeDecoder()` gives each part its own decoder, called with each of the
// part's rows and the item to fill, which returns the item's day as stored (none when
// it has none); a decoder keeps what it learns from the first row (the columns' places).
template <typename T, typename MakeDecoder>
QList<T> read(Database& db,
    const QString& sql,
    const QVariant& year,
    int most,
    const QString& rowidColumn,
    MakeDecoder makeDecoder)
{
    struct Read
    {
        T item;
        std::optional<QByteArray> day;
        qint64 rowid = 0;
    };
    const int parts = std::clamp(db.partsAtOnce(), 1, std::max(most, 1));
    std::vector<std::vector<Read>> stripes(static_cast<std::size_t>(parts));
    std::vector<std::function<void(Database&)>> reads;
    for (int part = 0; part < parts; ++part) {
        reads.push_back([&, part](Database& own) {
            std::vector<Read>& into = stripes[static_cast<std::size_t>(part)];
            into.reserve(static_cast<std::size_t>(own.lastRowCount(sql)));
            auto decode = makeDecoder();
            std::optional<int> rowid;
            own.visitRows(sql, { year, parts, part }, [&](const RowValues& row) {
                if (!rowid) {
                    rowid = int(row.names().indexOf(rowidColumn));
                }
                Read& read = into.emplace_back();
                read.day = decode(row, read.item);
                read.rowid = row.integerAt(*rowid);
                return true;
            });
        });
    }
    db.runTogether(reads);
    std::vector<Read*> order;
    for (std::vector<Read>& stripe : stripes) {
        for (Read& read : stripe) {
            order.push_back(&read);
        }
    }
    std::sort(order.begin(), order.end(), [](const Read* a, const Read* b) {
        if (a->day.has_value() != b->day.has_value()) {
            return a->day.has_value();
        }
        const int days = a->day ? a->day->compare(*b->day) : 0;
        return days != 0 ? days > 0 : a->rowid < b->rowid;
    });
    QList<T> items;
    items.reserve(qsizetype(order.size()));
    for (Read* read : order) {
        items.append(std::move(read->item));
    }
    return items;
}

} // namespace NewestFirstInParts
