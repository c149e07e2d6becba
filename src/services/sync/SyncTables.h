#pragma once

#include <algorithm>
#include <tuple>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// How the rows of one synchronised table are exchanged.
class SyncImport
{
public:
    enum class Kind {
        Row, // every row has its own text `id` and travels alone
        Pivot, // a link table: the rows of one parent travel together as one set
    };

    static SyncImport row() { return SyncImport(Kind::Row, QString()); }
    static SyncImport pivot(const QString& parent) { return SyncImport(Kind::Pivot, parent); }

    Kind kind() const { return m_kind; }
    bool isRow() const { return m_kind == Kind::Row; }
    bool isPivot() const { return m_kind == Kind::Pivot; }
    // The column holding the owning record's id; empty for a row table.
    const QString& parent() const { return m_parent; }

    bool operator==(const SyncImport& other) const
    {
        return m_kind == other.m_kind && (m_kind == Kind::Row || m_parent == other.m_parent);
    }
    bool operator!=(const SyncImport& other) const { return !(*this == other); }

private:
    SyncImport(Kind kind, QString parent)
        : m_kind(kind)
        , m_parent(std::move(parent))
    {
    }

    Kind m_kind;
    QString m_parent;
};

// One table that travels between this computer and the server.
struct SyncTable
{
    QString name;
    SyncImport importRule;
    QSet<QString> localOnly; // columns never sent to the server
    QSet<QString> neverLowered; // columns a pulled row may raise but never lower

    // `of` without the local-only columns, in the same order (duplicates kept).
    QStringList pushedColumns(const QStringList& of) const;
};

namespace SyncTables {

// The synchronised tables in dependency order: every table comes after the tables
// its foreign keys reference. Built once, never changed.
const QList<SyncTable>& all();

// The table named `name`, or null when it is not synchronised.
const SyncTable* find(const QString& name);
bool contains(const QString& name);

// `items` in push order: first the deletions, children before parents; then the
// other changes, parents before children; last the items of unlisted tables;
// by sequence number within each table. Stable for equal keys.
// `entity(item)` gives the table name, `isDelete(item)` whether it is a deletion,
// `seq(item)` its outbox sequence number.
template <typename Item, typename Entity, typename IsDelete, typename Seq>
QList<Item> pushOrder(QList<Item> items, Entity entity, IsDelete isDelete, Seq seq)
{
    QHash<QString, int> rank;
    const QList<SyncTable>& tables = all();
    for (int i = 0; i < tables.size(); ++i) {
        rank.insert(tables.at(i).name, i);
    }
    using Key = std::tuple<int, int, qint64>;
    QList<std::pair<Key, Item>> keyed;
    keyed.reserve(items.size());
    for (Item& item : items) {
        const auto found = rank.constFind(QString(entity(item)));
        const qint64 sequence = qint64(seq(item));
        Key key;
        if (found == rank.constEnd()) {
            key = Key(2, 0, sequence);
        } else if (bool(isDelete(item))) {
            key = Key(0, -found.value(), sequence);
        } else {
            key = Key(1, found.value(), sequence);
        }
        keyed.append({ key, std::move(item) });
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<Item> out;
    out.reserve(keyed.size());
    for (auto& k : keyed) {
        out.append(std::move(k.second));
    }
    return out;
}

} // namespace SyncTables
