#pragma once

#include <optional>

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include "models/programme/BranchInfo.h"

// The option catalogue: one in-memory copy of every option row, readable from any
// thread. Every read takes the lock, copies, and releases it before doing anything else.
class BranchCatalog
{
public:
    // The shared catalogue; holds the six built-in options until the first load.
    static BranchCatalog& current();
    // The six options seeded in every new database.
    static const QList<BranchInfo>& launchValues();

    // An empty catalogue (a private instance, e.g. to sort rows in catalogue order).
    BranchCatalog() = default;
    BranchCatalog(const BranchCatalog&) = delete;
    BranchCatalog& operator=(const BranchCatalog&) = delete;

    // The row of that number, or a placeholder ("Option 7", "?7", grey, last).
    BranchInfo info(int number) const;
    // Every option, archived included, in catalogue order.
    QList<BranchInfo> sorted() const;
    // The options that are not archived, in catalogue order.
    QList<BranchInfo> offered() const;

    // The lock guarding the rows; held by whoever calls `store` on a shared instance.
    QMutex& lock() const { return m_lock; }
    // Replaces the rows: sorted by sort order then number (stable); by number the
    // first row given wins. Does not take the lock itself.
    void store(const QList<BranchInfo>& rows);
    // Rows in catalogue order, without touching any shared instance.
    static QList<BranchInfo> inCatalogOrder(const QList<BranchInfo>& rows);

    // The French message of the first rule broken by an option form, or none.
    static std::optional<QString> validate(
        const QString& label, const QString& code, int number, const QList<BranchInfo>& among);
    // Largest number plus 1 (archived rows count); 1 for no rows.
    static int nextNumber(const QList<BranchInfo>& among);
    // Control characters dropped (a tab becomes a space), white-space runs reduced to one
    // space, no space at either end.
    static QString normalizedLabel(const QString& text);
    // The code as stored: trimmed of white space, upper-cased.
    static QString normalizedCode(const QString& code);

private:
    mutable QMutex m_lock;
    QList<BranchInfo> m_sorted;
    QHash<int, BranchInfo> m_byNumber;
};
