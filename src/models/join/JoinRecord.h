#pragma once

#include <optional>

#include <QHash>
#include <QList>
#include <QString>

// One row of a key table reduced to what matching needs.
struct JoinRecord
{
    QString table;
    QString id; // trimmed, never empty
    QString key; // the natural key, trimmed, letter case as stored; may be empty

    friend bool operator==(const JoinRecord&, const JoinRecord&) = default;
};

namespace JoinService {

// One row as text by column name (a column without a usable value is absent or none).
using TextRow = QHash<QString, std::optional<QString>>;
// The rows of the key tables by table name.
using KeyRows = QHash<QString, QList<TextRow>>;

// The natural key of every row of the key tables, in the order of `keyTables()` then
// of the rows given. `me` (none when empty) is this side's own teacher, whose row gets
// a key of its own that no e-mail can equal.
QList<JoinRecord> keyed(const KeyRows& rows, const std::optional<QString>& me);

// The key given to this side's own teacher record: U+0001 followed by "me".
QString ownTeacherKey();

} // namespace JoinService
