/*
 * Serves the result rows to a table view and sorts them without moving them. m_rows stays as the
 * run returned it, while m_order maps each shown row to a place in m_rows; sort() rewrites only
 * m_order, and data() goes through it for each cell. setContent() replaces the rows inside a model
 * reset, then applies the last chosen sort again. The metric decides how many columns exist and
 * how the value is written and coloured.
 */
#include "views/reports/ReportResultModel.h"

#include <algorithm>

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QPalette>

#include "models/common/FrenchCollation.h"
#include "models/programme/ClassGroup.h"
#include "views/reports/ReportResultTexts.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/TestId.h"

namespace {

// Primary leaves the switch and takes the text colour of the application's palette, read at each
// call.
QColor toneColour(ReportResultTexts::Tone tone)
{
    switch (tone) {
    case ReportResultTexts::Tone::Green:
        return Colours::named(Colours::Named::Green);
    case ReportResultTexts::Tone::Orange:
        return Colours::named(Colours::Named::Orange);
    case ReportResultTexts::Tone::Red:
        return Colours::named(Colours::Named::Red);
    case ReportResultTexts::Tone::Secondary:
        return Colours::secondary();
    case ReportResultTexts::Tone::Primary:
        break;
    }
    return QApplication::palette().color(QPalette::Text);
}

} // namespace

ReportResultModel::ReportResultModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

// The order starts as the identity, which already is rank ascending, so sort() is called only for
// another choice. It runs after endResetModel() because it emits layout signals of its own, which
// must not fall inside a reset.
void ReportResultModel::setContent(ReportMetricType metric, const QList<ReportRow>& rows)
{
    beginResetModel();
    m_metric = metric;
    m_rows = rows;
    m_order.clear();
    m_order.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        m_order.append(i);
    }
    endResetModel();
    if (m_sortColumn != RankColumn || m_sortOrder != Qt::AscendingOrder) {
        sort(m_sortColumn, m_sortOrder);
    }
}

// A column that the current metric lacks falls back to the rank and keeps the direction: with a
// sort on column 4 (ValueColumn), a switch to StudentList leaves columns 0 to 3, so the rank is
// used.
void ReportResultModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount()) {
        column = RankColumn;
    }
    m_sortColumn = column;
    m_sortOrder = order;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Read after layoutAboutToBeChanged, since views may create persistent indexes in answer to
    // that signal. Each index is noted by its place in m_rows, which the sort leaves alone; this
    // must happen while m_order is still the old one.
    const QModelIndexList before = persistentIndexList();
    QList<qsizetype> placesBefore;
    for (const QModelIndex& index : before) {
        placesBefore.append(m_order.at(index.row()));
    }

    // Collation keys are built once per row, not once per comparison. They are indexed by place in
    // m_rows and stay empty for the other columns, which never read them.
    QList<QCollatorSortKey> names;
    if (column == StudentColumn) {
        names.reserve(m_rows.size());
        for (const ReportRow& row : m_rows) {
            names.append(FrenchCollation::sortKey(row.lastName + QLatin1Char(' ') + row.firstName));
        }
    }
    const auto compare = [&](qsizetype a, qsizetype b) -> int {
        const ReportRow& x = m_rows.at(a);
        const ReportRow& y = m_rows.at(b);
        const auto three = [](const auto& u, const auto& v) { return u < v ? -1 : v < u ? 1 : 0; };
        switch (column) {
        case StudentColumn:
            return names.at(a).compare(names.at(b));
        case CodeColumn:
            return three(x.internalCode, y.internalCode);
        case GroupColumn:
            return three(x.classGroup.value_or(QString()), y.classGroup.value_or(QString()));
        case ValueColumn:
            return three(x.value, y.value);
        case DataPointsColumn:
            return three(x.dataPointCount, y.dataPointCount);
        default:
            return three(a, b);
        }
    };
    // Starts from the run's order and not from m_order, or ties would keep the order of the
    // previous sort.
    QList<qsizetype> shown(m_rows.size());
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        shown[i] = i;
    }
    // Ties keep the run's order in both directions.
    std::stable_sort(shown.begin(), shown.end(), [&](qsizetype a, qsizetype b) {
        const int c = compare(a, b);
        // Descending swaps the test instead of reversing the sorted list, which would also reverse
        // the ties.
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    m_order = shown;

    // Inverts m_order to find where each place went. If the order becomes [2, 0, 1], rowOf is [1,
    // 2, 0], so an index that was on place 0 moves to row 1. Selection and current line thus
    // follow their student.
    QList<qsizetype> rowOf(m_order.size());
    for (qsizetype r = 0; r < m_order.size(); ++r) {
        rowOf[m_order.at(r)] = r;
    }
    QModelIndexList after;
    for (qsizetype i = 0; i < before.size(); ++i) {
        after.append(index(int(rowOf.at(placesBefore.at(i))), before.at(i).column()));
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int ReportResultModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ReportResultModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid()) {
        return 0;
    }
    // Relies on the value columns being last in the Column enum: a student list has columns 0 to
    // 3, the other metrics 0 to 5.
    return m_metric == ReportMetricType::StudentList ? GroupColumn + 1 : DataPointsColumn + 1;
}

QVariant ReportResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case RankColumn:
        return QStringLiteral("#");
    case StudentColumn:
        return QStringLiteral("Étudiant");
    case CodeColumn:
        return QStringLiteral("Code");
    case GroupColumn:
        return QStringLiteral("Groupe");
    case ValueColumn:
        return ReportMetrics::label(m_metric);
    case DataPointsColumn:
        return QStringLiteral("Données");
    default:
        return {};
    }
}

QVariant ReportResultModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) {
        return {};
    }
    // `place` is the position in the run and index.row() the shown line. With m_order [2, 0, 1],
    // the first line shows place 2 and so rank "3".
    const qsizetype place = m_order.at(index.row());
    const ReportRow& row = m_rows.at(place);
    const int column = index.column();
    switch (role) {
    case IdRole:
        // Answered for each column, so a caller can get the student's id from whichever cell it
        // holds.
        return row.id;
    case LastNameRole:
        return column == StudentColumn ? QVariant(row.lastName.toUpper()) : QVariant();
    case FirstNameRole:
        return column == StudentColumn ? QVariant(row.firstName) : QVariant();
    case TestIdRole:
        if (column == StudentColumn) {
            return TestId::id({ QStringLiteral("reports.result.student"), row.id });
        }
        if (column == ValueColumn) {
            return TestId::id({ QStringLiteral("reports.result.value"), row.id });
        }
        return {};
    case Qt::DisplayRole:
        switch (column) {
        case RankColumn:
            return QString::number(place + 1);
        case StudentColumn:
            return row.lastName.toUpper() + QStringLiteral("  ") + row.firstName;
        case CodeColumn:
            return row.internalCode;
        case GroupColumn:
            if (!row.classGroup) {
                return QStringLiteral("—");
            }
            // As every other screen writes a group ("BAC 3F"); a malformed one as stored.
            if (const std::optional<ClassGroup> group = ClassGroup::parse(*row.classGroup)) {
                return group->shortName();
            }
            return *row.classGroup;
        case ValueColumn:
            return ReportResultTexts::formattedValue(m_metric, row.value) + QLatin1Char(' ')
                + ReportMetrics::unit(m_metric);
        case DataPointsColumn:
            return QString::number(row.dataPointCount);
        default:
            return {};
        }
    case Qt::ForegroundRole:
        if (column == ValueColumn) {
            return toneColour(ReportResultTexts::tone(m_metric, row.value));
        }
        // No colour here: the view's delegate for this column paints the two parts of the name in
        // colours of its own.
        if (column == StudentColumn) {
            return {};
        }
        return Colours::secondary();
    case Qt::FontRole:
        if (column == ValueColumn) {
            QFont font = QApplication::font();
            font.setWeight(QFont::DemiBold);
            return font;
        }
        if (column == RankColumn || column == CodeColumn) {
            return QFontDatabase::systemFont(QFontDatabase::FixedFont);
        }
        return {};
    case Qt::DecorationRole:
        // Only a progression gets an arrow, by its sign; a value of exactly 0 gets none.
        if (column == ValueColumn && m_metric == ReportMetricType::Progression && row.value != 0) {
            return row.value > 0 ? Icons::drawn(QStringLiteral("arrow.up"), Colours::named(Colours::Named::Green))
                                 : Icons::drawn(QStringLiteral("arrow.down"), Colours::named(Colours::Named::Red));
        }
        return {};
    case Qt::TextAlignmentRole:
        if (column == ValueColumn || column == DataPointsColumn || column == RankColumn) {
            return int(Qt::AlignRight | Qt::AlignVCenter);
        }
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}
