#pragma once

#include <functional>
#include <optional>

#include <QAbstractListModel>
#include <QHash>

#include "services/sync/SyncReport.h"
#include "services/sync/SyncReportReach.h"

// The lines of a sync report for its panel: each section's heading, then its rows.
class SyncReportModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        IdentifierRole = Qt::UserRole + 1, // "sync.report.line.<id>", or the section's heading id
        HeadingRole, // true for a section heading
        OpenableRole, // the row opens its record
        SummaryRole, // the secondary text of a row, if any
    };

    SyncReportModel(
        const SyncReport& report, std::function<bool(const ReportTarget&)> canOpen, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The record a row opens, when it opens one.
    std::optional<ReportTarget> openTarget(const QModelIndex& index) const;
    // Targets the main window cannot open, in line order.
    QList<ReportTarget> closed() const;
    void setReasons(const QHash<ReportTarget, QString>& reasons);
    // Asks again which lines the main window can open; true when one changed.
    bool recheck();
    int lineCount() const { return m_lineCount; }

    static QString heading(SyncReport::Section section);

private:
    struct Item
    {
        bool heading = false;
        SyncReport::Section section = SyncReport::Section::received;
        SyncReport::Entry entry;
        std::optional<ReportTarget> target; // closed or openable
        bool openable = false;
    };
    std::function<bool(const ReportTarget&)> m_canOpen;
    QList<Item> m_items;
    QHash<ReportTarget, QString> m_reasons;
    int m_lineCount = 0;
};
