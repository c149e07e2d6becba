/*
 * Flattens a sync report into one list of rows, grouped by section, and answers a list view's
 * questions about them. The constructor builds the rows once; afterwards the number and order of
 * rows stay fixed, and what changes is whether a row opens and the reason shown when it does not.
 * The owner calls recheck() when what can be opened may have changed, then reads closed(), looks
 * up the reasons and hands them back through setReasons().
 */
#include "views/sync/SyncReportModel.h"

#include <QFont>

#include "views/style/Colours.h"
#include "views/style/Icons.h"

SyncReportModel::SyncReportModel(
    const SyncReport& report, std::function<bool(const ReportTarget&)> canOpen, QObject* parent)
    : QAbstractListModel(parent)
    , m_canOpen(std::move(canOpen))
{
    const QList<SyncReport::Entry> lines = report.lines();
    m_lineCount = int(lines.size());
    // The numbers 0 to 4 stand for the sections and set their order on screen; inside a section
    // the entries keep the report's order. The heading is added with the first matching entry, so
    // a section without entries has none. Two received lines and one deleted line give five rows,
    // while m_lineCount stays 3.
    for (int s = 0; s <= 4; ++s) {
        const auto section = SyncReport::Section(s);
        bool headed = false;
        for (const SyncReport::Entry& entry : lines) {
            if (entry.section != section) {
                continue;
            }
            if (!headed) {
                Item heading;
                heading.heading = true;
                heading.section = section;
                m_items.append(heading);
                headed = true;
            }
            Item item;
            item.section = section;
            item.entry = entry;
            // A deleted record, or one whose parent was removed, gets no target: it can neither
            // open nor appear in closed().
            if (section != SyncReport::Section::deleted && !entry.parentRemoved) {
                item.target = SyncReportRules::target(entry.table, entry.recordId);
                // An empty m_canOpen leaves each row closed instead of being called.
                item.openable = item.target && m_canOpen && m_canOpen(*item.target);
            }
            m_items.append(item);
        }
    }
}

QString SyncReportModel::heading(SyncReport::Section section)
{
    switch (section) {
    case SyncReport::Section::received:
        return QStringLiteral("REÇU");
    case SyncReport::Section::deleted:
        return QStringLiteral("SUPPRIMÉ");
    case SyncReport::Section::reverted:
        return QStringLiteral("ANNULÉ PAR LE SERVEUR");
    case SyncReport::Section::keptRefused:
        return QStringLiteral("GARDÉ SUR CET ORDINATEUR (REFUSÉ PAR LE SERVEUR)");
    case SyncReport::Section::keptParent:
        return QStringLiteral("CONSERVÉ : CONTIENT DES DONNÉES GARDÉES SUR CET ORDINATEUR");
    }
    return {};
}

int SyncReportModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

Qt::ItemFlags SyncReportModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return m_items.at(index.row()).openable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}

QVariant SyncReportModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size()) {
        return {};
    }
    const Item& item = m_items.at(index.row());
    if (item.heading) {
        switch (role) {
        case Qt::DisplayRole:
            return heading(item.section);
        case HeadingRole:
            return true;
        case IdentifierRole:
            return QStringLiteral("sync.report.section.%1").arg(int(item.section));
        case Qt::FontRole: {
            QFont font;
            font.setPointSizeF(font.pointSizeF() * 0.85);
            font.setWeight(QFont::DemiBold);
            return font;
        }
        case Qt::ForegroundRole:
            return Colours::secondary();
        default:
            return {};
        }
    }
    const std::optional<QString> summary = SyncReport::detail(item.entry);
    switch (role) {
    case Qt::DisplayRole:
        // The summary joins the label here, as in "A (et B)", and SummaryRole stays empty for such
        // a row so that the text is not shown twice.
        if (item.entry.parentRemoved && summary) {
            return item.entry.label + QStringLiteral(" (et ") + *summary + QLatin1Char(')');
        }
        return item.entry.label;
    case SummaryRole:
        return !item.entry.parentRemoved && summary ? QVariant(*summary) : QVariant();
    case IdentifierRole:
        return QStringLiteral("sync.report.line.") + item.entry.recordId;
    case HeadingRole:
        return false;
    case OpenableRole:
        return item.openable;
    case Qt::DecorationRole:
        return QVariant();
    case Qt::ToolTipRole:
        // A closed row whose reason has not been set gives an empty string, hence no tooltip.
        if (item.target && !item.openable) {
            return m_reasons.value(*item.target);
        }
        return {};
    default:
        return {};
    }
}

std::optional<ReportTarget> SyncReportModel::openTarget(const QModelIndex& index) const
{
    // Headings keep openable at false, so this one test covers them too.
    if (!index.isValid() || !m_items.at(index.row()).openable) {
        return std::nullopt;
    }
    return m_items.at(index.row()).target;
}

QList<ReportTarget> SyncReportModel::closed() const
{
    QList<ReportTarget> out;
    for (const Item& item : m_items) {
        if (!item.heading && item.target && !item.openable) {
            out.append(*item.target);
        }
    }
    return out;
}

void SyncReportModel::setReasons(const QHash<ReportTarget, QString>& reasons)
{
    m_reasons = reasons;
    // With no rows, index(0) would be invalid and there would be nothing to announce.
    if (!m_items.isEmpty()) {
        Q_EMIT dataChanged(index(0), index(int(m_items.size()) - 1), { Qt::ToolTipRole });
    }
}

// The reasons are left alone: a row that has just closed has no tooltip text until setReasons()
// brings one, unless an earlier call already gave it.
bool SyncReportModel::recheck()
{
    bool changed = false;
    for (Item& item : m_items) {
        if (item.heading || !item.target) {
            continue;
        }
        const bool openable = m_canOpen && m_canOpen(*item.target);
        if (openable != item.openable) {
            item.openable = openable;
            changed = true;
        }
    }
    if (changed) {
        Q_EMIT dataChanged(index(0), index(int(m_items.size()) - 1), { OpenableRole, Qt::ToolTipRole });
    }
    return changed;
}
