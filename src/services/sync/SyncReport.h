#pragma once

#include <functional>
#include <optional>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

// What a synchronisation round changed on this computer, rolled up to the records
// a teacher recognises (a student, a course, a session...).
struct SyncReport
{
    enum class Section {
        received = 0,
        deleted = 1,
        reverted = 2,
        keptRefused = 3,
        keptParent = 4,
    };

    // What one applied row contributes to its entry.
    struct Change
    {
        enum class Kind { itself, child, linkSet };
        Kind kind = Kind::itself;
        bool removed = false; // itself: the record was deleted
        QString table; // child, linkSet: the row's table

        static Change itself(bool removed) { return { Kind::itself, removed, {} }; }
        static Change child(const QString& table) { return { Kind::child, false, table }; }
        static Change linkSet(const QString& table) { return { Kind::linkSet, false, table }; }
        friend bool operator==(const Change&, const Change&) = default;
    };

    struct Entry
    {
        Section section = Section::received;
        QString table;
        QString recordId;
        QString label;
        std::optional<QString> sortKey;
        QMap<QString, int> children;
        QSet<QString> linkSets;
        bool parentRemoved = false;

        QString key() const;
    };

    QList<Entry> entries;
    QHash<QString, int> index;
    std::optional<qint64> fullPull;
    std::optional<QString> error;
    QStringList warnings;
    std::optional<QDateTime> finishedAt;

    static QString placeholderLabel(); // "Enregistrement inconnu"
    static QString entryKey(Section section, const QString& table, const QString& id);

    void add(Section section,
        const QString& table,
        const QString& id,
        const QString& label,
        const std::optional<QString>& sortKey,
        const Change& change);
    void merge(const SyncReport& other);
    // Entries, then a full-pull count above 0.
    bool hasContent() const { return !entries.isEmpty() || fullPull.value_or(0) > 0; }
    bool isEmpty() const { return entries.isEmpty() && !fullPull && !error && warnings.isEmpty() && !finishedAt; }

    // The entries in display order: section, table order, sort key or label, label.
    QList<Entry> lines() const;
    // "1 inscription, 2 remarques", "enseignants modifiés"; none without child or link change.
    static std::optional<QString> detail(const Entry& entry);
};

// How a changed row rolls up to its report record, and how records are labelled.
namespace SyncReportRules {

struct Rule
{
    QString parent;
    std::optional<QString> column;
    std::optional<QString> hop;
};

const QHash<QString, Rule>& rules();
std::optional<QString> parentColumnSQL(const QString& table);
std::optional<QString> labelSQL(const QString& table);
QString label(const QString& table,
    const QList<std::optional<QString>>& values,
    const std::function<QString(const QString&, const QString&)>& formatName);
QString childText(const QString& table, int count);
// "2025-02-03" as "3 févr. 2025"; any other text unchanged.
QString shortDate(const QString& text);
// Position in the list of synchronised tables; after all of them when absent.
int tableRank(const QString& table);

} // namespace SyncReportRules
