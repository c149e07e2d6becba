#pragma once

#include <algorithm>
#include <utility>

#include <QCollatorSortKey>
#include <QList>
#include <QString>
#include <QStringList>

// The one order of every list of names and titles the user reads: the French
// collation (fr_BE). Accents and case weigh only when the letters are the same
// ("Éloïse" between "Elodie" and "Emma", "Çelik" with the c's), digit runs compare by
// value ("Cours 2" before "Cours 10"), and a space, a hyphen or an apostrophe ends a
// word first ("Jean", "Jean-Paul", "Jeanne"; "O'Brien", "Obama"). Ids, codes and stored orders keep code-point
// order where they only break ties.
namespace FrenchCollation {

int compare(const QString& a, const QString& b);
bool less(const QString& a, const QString& b);
QCollatorSortKey sortKey(const QString& text);

// Sorts `items` by the texts `texts(item)` gives (a QStringList: the first text
// first, the next ones on ties), each key computed once per item. Items whose keys
// are all equal are ordered by `tieLess(a, b)`, and keep their order where it holds
// them equal too.
template <typename T, typename Texts, typename TieLess> void sortBy(QList<T>& items, Texts texts, TieLess tieLess)
{
    struct Keyed
    {
        QList<QCollatorSortKey> keys;
        qsizetype index;
    };
    QList<Keyed> keyed;
    keyed.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QStringList parts = texts(std::as_const(items).at(i));
        Keyed k { {}, i };
        k.keys.reserve(parts.size());
        for (const QString& part : parts) {
            k.keys.append(sortKey(part));
        }
        keyed.append(std::move(k));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [&items, &tieLess](const Keyed& a, const Keyed& b) {
        const qsizetype n = std::min(a.keys.size(), b.keys.size());
        for (qsizetype i = 0; i < n; ++i) {
            if (const int c = a.keys.at(i).compare(b.keys.at(i)); c != 0) {
                return c < 0;
            }
        }
        if (a.keys.size() != b.keys.size()) {
            return a.keys.size() < b.keys.size();
        }
        return tieLess(std::as_const(items).at(a.index), std::as_const(items).at(b.index));
    });
    QList<T> sorted;
    sorted.reserve(items.size());
    for (const Keyed& k : keyed) {
        sorted.append(std::move(items[k.index]));
    }
    items = std::move(sorted);
}

// The same, keeping tied items in their order.
template <typename T, typename Texts> void sortBy(QList<T>& items, Texts texts)
{
    sortBy(items, texts, [](const T&, const T&) { return false; });
}

} // namespace FrenchCollation
