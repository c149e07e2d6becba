/*
 * Translates each applied row, deletion, kept record or link-set change into a Pending item that
 * names the record to report, and folds such items into m_report. The describe methods only read
 * the database and leave the report alone; fold() does the reverse, so the two steps can be
 * separated. resolve() does the shared work of finding the parent and its label. m_full and
 * m_reverting decide whether a received row is described or merely counted, and which section it
 * goes to.
 */
#include "services/sync/SyncReportCollector.h"

#include <QLocale>

#include "db/Database.h"
#include "models/students/Student.h"

namespace {

// A failed query is treated like a missing or null value, so trouble in finding a label's record
// doesn't interrupt the caller.
std::optional<QString> singleText(Database& db, const QString& sql, const QString& argument)
{
    try {
        const QVariant value = db.fetchValue(sql, { argument });
        if (!value.isValid() || value.isNull()) {
            return std::nullopt;
        }
        return value.toString();
    } catch (...) {
        return std::nullopt;
    }
}

// The fixed id "?" gathers the unresolved changes of one table and section in a single entry:
// three such grades become one unknown record with "3 notes".
SyncReportCollector::Pending fallback(SyncReport::Section section, const QString& table)
{
    return { section,
        table,
        QStringLiteral("?"),
        SyncReport::placeholderLabel(),
        std::nullopt,
        SyncReport::Change::child(table),
        false };
}

} // namespace

// Must run while the row is still stored when the rule has a parent column, since the value is
// read from that row. Other tables use the id as given.
std::optional<QString> SyncReportCollector::storedParentValue(Database& db, const QString& table, const QString& id)
{
    if (const auto sql = SyncReportRules::parentColumnSQL(table)) {
        return singleText(db, *sql, id);
    }
    return id;
}

// Gives the placeholder when the table has no label query, the query fails or the row is absent.
// SyncReport can still replace it if a later change to the record brings a real label.
std::pair<QString, std::optional<QString>> SyncReportCollector::label(
    Database& db, const QString& table, const QString& id)
{
    const auto sql = SyncReportRules::labelSQL(table);
    if (!sql) {
        return { SyncReport::placeholderLabel(), std::nullopt };
    }
    std::optional<Row> row;
    try {
        row = db.fetchOne(*sql, { id });
    } catch (...) {
        row.reset();
    }
    if (!row) {
        return { SyncReport::placeholderLabel(), std::nullopt };
    }
    QList<std::optional<QString>> values;
    for (int i = 0; i < row->size(); ++i) {
        switch (row->kindAt(i)) {
        // Values become text because the label rules work on strings; an integer flag of 1 has to
        // arrive as "1".
        case ValueKind::Integer:
            values.append(QString::number(row->integerAt(i)));
            break;
        case ValueKind::Real:
            values.append(QString::number(row->realAt(i), 'g', QLocale::FloatingPointShortest));
            break;
        case ValueKind::Text:
            values.append(row->textAt(i));
            break;
        default:
            // Null and the remaining kinds stay unset, which the label shows as empty text.
            values.append(std::nullopt);
            break;
        }
    }
    const QString text = SyncReportRules::label(table, values, [](const QString& first, const QString& last) {
        return Student::formatDisplayName(first, last);
    });
    std::optional<QString> sortKey;
    // Both label queries return the date as second column. If it is null the key stays unset, and
    // sorting uses the label.
    if ((table == QLatin1String("attendance_sessions") || table == QLatin1String("jury_sessions"))
        && values.size() >= 2) {
        sortKey = values.at(1);
    }
    return { text, sortKey };
}

// Follows the table's rule from parentValue to the reported record, through the hop if there is
// one. An unknown table, a missing value or a failed hop ends in the shared unknown entry, so the
// change is still reported.
SyncReportCollector::Pending SyncReportCollector::resolve(Database& db,
    SyncReport::Section section,
    const QString& table,
    const std::optional<QString>& parentValue,
    Kind kind)
{
    const auto found = SyncReportRules::rules().constFind(table);
    if (found == SyncReportRules::rules().constEnd() || !parentValue) {
        return fallback(section, table);
    }
    QString parentId = *parentValue;
    if (found->hop) {
        const auto hopped = singleText(db, *found->hop, *parentValue);
        if (!hopped) {
            return fallback(section, table);
        }
        parentId = *hopped;
    }
    const auto [text, sortKey] = label(db, found->parent, parentId);
    SyncReport::Change change = SyncReport::Change::child(table);
    // Link sets are tested first, so they are never counted as rows. For a table that is its own
    // parent only a deletion sets removed; deleting a grade instead adds one child to its
    // evaluation in the deleted section.
    if (kind == Kind::linkSet) {
        change = SyncReport::Change::linkSet(table);
    } else if (found->parent == table) {
        change = SyncReport::Change::itself(kind == Kind::deletion);
    }
    return { section, found->parent, parentId, text, sortKey, change, false };
}

std::optional<SyncReportCollector::Pending> SyncReportCollector::describeRow(
    Database& db, const QString& table, const QJsonObject& row, bool changed)
{
    // Must precede the test of changed: a full pull counts unchanged rows too. While reverting,
    // rows are described individually even if m_full is set.
    if (m_full && !m_reverting) {
        Pending counted;
        counted.fullPullRow = true;
        return counted;
    }
    if (!changed) {
        return std::nullopt;
    }
    std::optional<QString> parentValue;
    const auto found = SyncReportRules::rules().constFind(table);
    const QString column
        = found != SyncReportRules::rules().constEnd() && found->column ? *found->column : QStringLiteral("id");
    // An absent field or a value that isn't a string leaves parentValue unset, and resolve() then
    // uses the unknown entry.
    const QJsonValue value = row.value(column);
    if (value.isString()) {
        parentValue = value.toString();
    }
    return resolve(
        db, m_reverting ? SyncReport::Section::reverted : SyncReport::Section::received, table, parentValue, Kind::row);
}

// Call this before the row is deleted, as both the parent value and the label come from stored
// rows. Unlike received rows, deletions are described during a full pull as well.
SyncReportCollector::Pending SyncReportCollector::describeDeletion(
    Database& db, const QString& table, const QString& id)
{
    return resolve(db,
        m_reverting ? SyncReport::Section::reverted : SyncReport::Section::deleted,
        table,
        storedParentValue(db, table, id),
        Kind::deletion);
}

// The caller picks the section; neither m_full nor m_reverting affects it.
SyncReportCollector::Pending SyncReportCollector::describeKept(
    Database& db, const QString& table, const QString& id, SyncReport::Section section)
{
    return resolve(db, section, table, storedParentValue(db, table, id), Kind::kept);
}

// During a full pull that isn't reverting, link sets are skipped altogether and don't add to the
// row count.
std::optional<SyncReportCollector::Pending> SyncReportCollector::describeLinkSet(
    Database& db, const QString& table, const QString& parentId, bool changed)
{
    if (!changed || (m_full && !m_reverting)) {
        return std::nullopt;
    }
    return resolve(db,
        m_reverting ? SyncReport::Section::reverted : SyncReport::Section::received,
        table,
        parentId,
        Kind::linkSet);
}

void SyncReportCollector::fold(const Pending& item)
{
    // A counted row carries no record, so it must return before add(), which would otherwise
    // create an entry with an empty table and id.
    if (item.fullPullRow) {
        m_report.fullPull = m_report.fullPull.value_or(0) + 1;
        return;
    }
    m_report.add(item.section, item.table, item.id, item.label, item.sortKey, item.change);
}
