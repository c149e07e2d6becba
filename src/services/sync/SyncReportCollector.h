#pragma once

#include <optional>

#include <QJsonObject>
#include <QString>

#include "services/sync/SyncReport.h"

class Database;

// Describes each item that an application of server changes wrote, for the round's
// report: under which record, section and label. Reads the database, never writes
// it, and never fails: what cannot be resolved gets a neutral description.
class SyncReportCollector
{
public:
    struct Pending
    {
        SyncReport::Section section = SyncReport::Section::received;
        QString table;
        QString id;
        QString label;
        std::optional<QString> sortKey;
        SyncReport::Change change;
        bool fullPullRow = false;
    };

    SyncReportCollector(bool reverting, bool full)
        : m_reverting(reverting)
        , m_full(full)
    {
    }

    std::optional<Pending> describeRow(Database& db, const QString& table, const QJsonObject& row, bool changed);
    Pending describeDeletion(Database& db, const QString& table, const QString& id);
    Pending describeKept(Database& db, const QString& table, const QString& id, SyncReport::Section section);
    std::optional<Pending> describeLinkSet(Database& db, const QString& table, const QString& parentId, bool changed);

    // Folds an item into the report.
    void fold(const Pending& item);
    SyncReport& report() { return m_report; }

private:
    enum class Kind { row, deletion, kept, linkSet };
    Pending resolve(Database& db,
        SyncReport::Section section,
        const QString& table,
        const std::optional<QString>& parentValue,
        Kind kind);
    std::pair<QString, std::optional<QString>> label(Database& db, const QString& table, const QString& id);
    std::optional<QString> storedParentValue(Database& db, const QString& table, const QString& id);

    bool m_reverting;
    bool m_full;
    SyncReport m_report;
};
