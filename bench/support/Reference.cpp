/*
 * Supports the hand-written SQL side of the benchmarks and holds the state they share across the
 * program. Registering a benchmark at scales records those scales, a failing one sets a flag that
 * is never cleared, and fixtures add their release functions to a list. releaseAll() empties that
 * list and has to run before main returns.
 */
#include "Reference.h"

#include <algorithm>

#include <QJsonValue>
#include <QVariant>
#include <vector>

#include "services/core/DatabaseService.h"
#include "services/sync/SyncExchange.h"

namespace Reference {

QString rowWriteSql(const QString& table, const QStringList& columns, bool link)
{
    QStringList names;
    QStringList marks;
    QStringList sets;
    for (const QString& column : columns) {
        names.append(SyncExchange::quoted(column));
        marks.append(QStringLiteral("?"));
        // The id is the conflict key and already equal, so it is not set again: columns id and
        // name give two marks but only name = excluded.name.
        if (column != QLatin1String("id")) {
            sets.append(QStringLiteral("%1 = excluded.%1").arg(SyncExchange::quoted(column)));
        }
    }
    const QString into = SyncExchange::quoted(table);
    return link ? QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
                      .arg(into, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))
                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT(\"id\") DO UPDATE SET %4")
                      .arg(into,
                          names.join(QStringLiteral(", ")),
                          marks.join(QStringLiteral(", ")),
                          sets.join(QStringLiteral(", ")));
}

void bindJsonRow(Statement& statement, const QJsonObject& row)
{
    int index = 1;
    // QJsonObject walks its keys in sorted order, so the statement must list its columns in that
    // order: a row with name and id binds id to 1 and name to 2.
    for (auto it = row.begin(); it != row.end(); ++it, ++index) {
        const QJsonValue v = it.value();
        if (v.isString()) {
            statement.bindText(index, v.toString());
        } else if (v.isBool()) {
            statement.bindInteger(index, v.toBool() ? 1 : 0);
        } else if (v.isDouble()) {
            // JSON has a single number type; the variant tells whether Qt holds a whole number, so
            // 12 is bound as an integer and 12.5 as a real.
            const QVariant number = v.toVariant();
            if (number.typeId() == QMetaType::LongLong) {
                statement.bindInteger(index, number.toLongLong());
            } else {
                statement.bindReal(index, v.toDouble());
            }
        } else {
            statement.bindNull(index);
        }
    }
}

namespace {

bool s_failed = false;

QList<int> s_scalesUsed;

QList<int> scaleList()
{
    if (qEnvironmentVariable("QB_BENCH_SCALES") == QLatin1String("1")) {
        return { 1 };
    }
    return { 1, 2, 4 };
}

void useScales(benchmark::internal::Benchmark* b, const QList<int>& scales)
{
    b->ArgName("scale");
    for (int scale : scales) {
        b->Arg(scale);
        if (!s_scalesUsed.contains(scale)) {
            s_scalesUsed.append(scale);
        }
    }
    // With manual time, the benchmark must report each iteration itself through SetIterationTime,
    // as compare() does.
    b->UseManualTime()->Unit(benchmark::kMillisecond);
}

std::vector<std::function<void()>>& releases()
{
    static std::vector<std::function<void()>> list;
    return list;
}

} // namespace

std::unique_ptr<Database> open(const QString& path)
{
    auto db = std::make_unique<Database>(path);
    DatabaseService::prepareConnection(*db);
    return db;
}

QString text(sqlite3_stmt* stmt, int column)
{
    // The text is fetched before its length, because the fetch may convert the cell and the byte
    // count must be that of the converted text.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(stmt, column)) : QString();
}

std::optional<QString> optionalText(sqlite3_stmt* stmt, int column)
{
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL) {
        return std::nullopt;
    }
    return text(stmt, column);
}

void fail(benchmark::State& state, const QString& message)
{
    s_failed = true;
    // SkipWithError does not leave the benchmark's function; the caller still has to return, as
    // compare() does.
    state.SkipWithError(message.toUtf8().constData());
}

bool failed()
{
    return s_failed;
}

double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0.0;
    }
    // Only a partial sort is needed. For 4, 1, 3, 2 the element at index 2 becomes 3, the largest
    // before it is 2, and the median is 2.5.
    const auto middle = values.begin() + values.size() / 2;
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 == 1) {
        return *middle;
    }
    return (*middle + *std::max_element(values.begin(), middle)) / 2.0;
}

void atExit(std::function<void()> release)
{
    releases().push_back(std::move(release));
}

void releaseAll()
{
    while (!releases().empty()) {
        // Taken off the list before it is called, so a release may itself call atExit(); the loop
        // then runs the new one too.
        auto release = std::move(releases().back());
        releases().pop_back();
        release();
    }
}

void atScales(benchmark::internal::Benchmark* b)
{
    useScales(b, scaleList());
}

bool fullSet()
{
    return qEnvironmentVariable("QB_BENCH_FULL") == QLatin1String("1");
}

void atHeavyScales(benchmark::internal::Benchmark* b)
{
    useScales(b, fullSet() ? scaleList() : QList<int> { 1 });
}

int roundsPerIteration(const benchmark::State& state)
{
    const auto iterations = std::max<benchmark::IterationCount>(1, state.max_iterations);
    // Rounds 3 / iterations up: 1 iteration gets 3 rounds, 2 get 2 each (4 in all), and 3 or more
    // get 1.
    return int(std::max<benchmark::IterationCount>(1, (3 + iterations - 1) / iterations));
}

QList<int> scalesInUse()
{
    QList<int> scales = s_scalesUsed;
    std::sort(scales.begin(), scales.end());
    return scales;
}

} // namespace Reference
