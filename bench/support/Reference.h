#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <type_traits>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "db/Statement.h"

// Plain-SQL references for the benchmarks: the same question asked of SQLite by hand,
// on a connection set up as the application sets up its own, read on the thread of the
// store's queue where the store reads through one (onQueueThread), timed in the same
// loop as the store so that both see the same cache and the same machine load, and
// checked to give the same answer (a ratio between two different answers means
// nothing).
namespace Reference {

// Binds the values of a JSON row, in its order, from parameter 1: texts, flags as 0 or 1,
// whole numbers as integers, other numbers as reals, anything else as null.
void bindJsonRow(Statement& statement, const QJsonObject& row);
// The statement that writes a row of `columns` into `table`: an insert that updates the row
// of the same id, or for a link table (`link`) an insert that replaces it.
QString rowWriteSql(const QString& table, const QStringList& columns, bool link);

// A connection to `path` prepared exactly as the application prepares its own
// (foreign keys, page cache, journal). `handle()` gives the plain SQLite connection.
std::unique_ptr<Database> open(const QString& path);

// A text cell of the statement's current row; an empty text for NULL.
QString text(sqlite3_stmt* stmt, int column);
// A text cell of the current row; none for NULL.
std::optional<QString> optionalText(sqlite3_stmt* stmt, int column);

// Runs `sql` with its parameters (integers, reals, or texts for anything else) and hands
// each row to `row`.
template <typename F> void each(sqlite3* db, const char* sql, const QVariantList& args, F row)
{
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i].typeId() == QMetaType::Double) {
            sqlite3_bind_double(stmt, i + 1, args[i].toDouble());
        } else if (args[i].typeId() == QMetaType::LongLong || args[i].typeId() == QMetaType::Int) {
            sqlite3_bind_int64(stmt, i + 1, args[i].toLongLong());
        } else {
            const QByteArray bytes = args[i].toString().toUtf8();
            sqlite3_bind_text(stmt, i + 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        }
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        row(stmt);
    }
    sqlite3_finalize(stmt);
}

// Ends the benchmark with `message`; the program then exits with a failure.
void fail(benchmark::State& state, const QString& message);
// Whether any benchmark of the program failed so far.
bool failed();

// The scales every comparing benchmark runs at: 1, 2 and 4 times the large school,
// or only 1 when QB_BENCH_SCALES says so (`make bench-quick`: QB_BENCH_SCALES=1).
void atScales(benchmark::internal::Benchmark* b);
// Whether the run asks for every case (QB_BENCH_FULL=1). Without it `make bench` leaves out
// the few cases whose runs take minutes each: their 2x and 4x runs (atHeavyScales) and the
// cases a benchmark marks as weighings beside its main one (the backup's other deflate levels).
bool fullSet();
// The scales of atScales for a case each of whose rounds takes a minute at 2x and more at
// 4x: 1 only, every scale of atScales with QB_BENCH_FULL=1.
void atHeavyScales(benchmark::internal::Benchmark* b);
// The scales of the program's benchmarks that run at scales; none when it has none.
QList<int> scalesInUse();

// Calls `release` before the program's main returns, while the event loop and the
// database queues still run (a static destroyed after main would wait on them forever).
void atExit(std::function<void()> release);
// Runs what atExit collected, newest first; the bench main calls it.
void releaseAll();

// One fixture at a time, built for the scale asked (Fixture(int scale)): asking for
// another scale destroys the previous one first, since a 4x school and its stores take
// gigabytes. The last one is destroyed by releaseAll().
template <typename Fixture> Fixture& atScale(int scale)
{
    static std::unique_ptr<Fixture> current;
    static int made = 0;
    static bool registered = false;
    if (!registered) {
        registered = true;
        atExit([]() { current.reset(); });
    }
    if (!current || made != scale) {
        current.reset();
        current = std::make_unique<Fixture>(scale);
        made = scale;
    }
    return *current;
}

// The program's one fixture of this type, made at first use and destroyed by
// releaseAll(), while its database queue can still finish what it was given.
template <typename Fixture> Fixture& once()
{
    static std::unique_ptr<Fixture> kept;
    if (!kept) {
        kept = std::make_unique<Fixture>();
        atExit([]() { kept.reset(); });
    }
    return *kept;
}

// Runs `plain` on the thread that runs `queue`'s reads and hands its answer back, as
// each of the application's reads is handed from that thread to the GUI thread: the
// store and its reference then pay the same hand-over, between the same processors.
template <typename F> auto onQueueThread(DatabaseQueue& queue, F plain)
{
    return queue.readBlocking([&plain](Database&) { return plain(); });
}

// The middle of `values` (the mean of the two middle ones for an even count); 0 when
// there are none.
double median(std::vector<double> values);

// Whether an answer holds nothing: an empty list or text, a zero count, or a value equal to
// its type's default (a structure of empty lists and zeros). Every school a comparing
// benchmark runs on has data for its question, so an empty answer means a broken school or
// a broken read on both sides, which the equal-answer check alone would let pass (0 = 0).
template <typename T> bool isEmptyAnswer(const T& answer)
{
    if constexpr (requires { answer.isEmpty(); }) {
        return answer.isEmpty();
    } else if constexpr (requires { answer.empty(); }) {
        return answer.empty();
    } else if constexpr (std::is_arithmetic_v<T>) {
        return answer == T {};
    } else if constexpr (requires { answer == T {}; }) {
        return answer == T {};
    } else {
        return false;
    }
}

// The rounds each iteration of a comparing benchmark runs, so that every median it reports
// is taken over at least 3 rounds of each side: 1 when the benchmark runs 3 iterations or
// more, else as many as make up 3 (a benchmark whose one iteration outlasts the minimum
// time, a heavy one at 4x, runs one iteration of 3 rounds).
int roundsPerIteration(const benchmark::State& state);

// Runs `store` and `reference` in each round, the store first in one round and the
// reference first in the next, so that neither side always finds the caches the other
// warmed; an iteration runs roundsPerIteration rounds. The iteration's time is the store's
// (per round); the counters give the median time of each side and the ratio of the two
// medians, which one round caught by a busy machine does not move (the means stay beside
// them), and `rounds` how many rounds each median is taken over. Fails the benchmark when
// the answers differ, `describe` (an answer -> QString) saying how, and when both are empty.
template <typename Store, typename Plain, typename Describe>
void compare(benchmark::State& state, Store store, Plain reference, Describe describe)
{
    using Clock = std::chrono::steady_clock;
    const auto timed = [](auto& side, std::vector<double>& times) {
        const auto t0 = Clock::now();
        auto answer = side();
        times.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        return answer;
    };
    std::vector<double> storeTimes;
    std::vector<double> referenceTimes;
    bool storeFirst = true;
    const int rounds = roundsPerIteration(state);
    for (auto _ : state) {
        double storeTime = 0.0;
        for (int round = 0; round < rounds; ++round) {
            bool same = false;
            QString differ;
            const auto check = [&](const auto& mine, const auto& plain) {
                same = mine == plain;
                if (!same) {
                    differ = QStringLiteral("the store and its reference differ: store %1, reference %2")
                                 .arg(describe(mine), describe(plain));
                } else if (isEmptyAnswer(plain)) {
                    same = false;
                    differ = QStringLiteral("the store and its reference both answered nothing (%1) on a school "
                                            "that has data for the question")
                                 .arg(describe(plain));
                }
            };
            if (storeFirst) {
                const auto mine = timed(store, storeTimes);
                check(mine, timed(reference, referenceTimes));
            } else {
                const auto plain = timed(reference, referenceTimes);
                check(timed(store, storeTimes), plain);
            }
            storeFirst = !storeFirst;
            storeTime += storeTimes.back();
            if (!same) {
                state.SetIterationTime(storeTime / double(round + 1));
                fail(state, differ);
                return;
            }
        }
        state.SetIterationTime(storeTime / double(rounds));
    }
    const auto mean = [](const std::vector<double>& times) {
        return times.empty() ? 0.0 : std::accumulate(times.begin(), times.end(), 0.0) / double(times.size());
    };
    const double storeMedian = median(storeTimes);
    const double referenceMedian = median(referenceTimes);
    state.counters["store_ms"] = storeMedian * 1000.0;
    state.counters["reference_ms"] = referenceMedian * 1000.0;
    state.counters["ratio"] = referenceMedian > 0.0 ? storeMedian / referenceMedian : 0.0;
    state.counters["rounds"] = double(storeTimes.size());
    state.counters["store_mean_ms"] = mean(storeTimes) * 1000.0;
    state.counters["reference_mean_ms"] = mean(referenceTimes) * 1000.0;
}

} // namespace Reference
