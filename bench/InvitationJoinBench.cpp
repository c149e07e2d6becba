// Joining an empty computer by invitation against the test school server: from the
// link typed into the join screen (its preview, which waits a quarter of a second for
// the typing to settle) to the end of the first download. Goal: under 2 s.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "db/DatabaseQueue.h"
#include "services/core/DatabaseService.h"
#include "services/invitations/InvitationJoin.h"
#include "services/sync/SyncService.h"
#include "services/sync/SyncTransport.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"
#include "support/MemorySecretStore.h"
#include "support/SchoolServer.h"

namespace {

// In milliseconds. It only divides the worst time into goal_ratio and never fails a run: a worst
// join of 2500 ms gives 1.25, and a value up to 1 meets the goal.
constexpr double goalMs = 2000;

// A computer never set up, but for the approval of the test server's certificate.
struct EmptyComputer
{
    explicit EmptyComputer(SchoolServer& server)
        : settings(dir.filePath(QStringLiteral("settings.dat")))
    {
        // The file is copied, then migrated, before the queue opens it, and sync is built last
        // because it takes the queue, the settings and the secrets.
        LargeSchool::copyDatabase(LargeSchool::emptyFile(), dir.filePath(QStringLiteral("q.db")));
        LargeSchool::migrate(dir.filePath(QStringLiteral("q.db")));
        queue = DatabaseQueue::openBlocking(dir.filePath(QStringLiteral("q.db")), DatabaseService::prepareConnection);
        settings.setBool(SyncTransport::selfSignedKey(), true);
        sync = std::make_unique<SyncService>(settings, fixedQueue(*queue), secrets);
        sync->transport().approve(QStringLiteral("127.0.0.1"), server.fingerprint());
    }

    // Declared first because the settings path is built from it. Members are destroyed in reverse
    // order, so sync goes before the queue and the folder goes last.
    QTemporaryDir dir;
    Settings settings;
    std::shared_ptr<DatabaseQueue> queue;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::unique_ptr<SyncService> sync;
};

void BM_JoinEmptyComputerByInvitation(benchmark::State& state)
{
    // Ids of the schema's form, as the server's rows carry them.
    const QString teacher = QStringLiteral("00000000-0000-4000-8000-7e0000000001");
    const QString year = QStringLiteral("00000000-0000-4000-8000-a00000000001");
    SchoolServer server;
    server.setTeacherName(teacher, QStringLiteral("Camille"), QStringLiteral("Martin"));
    server.putRow(QStringLiteral("academic_years"),
        { { QStringLiteral("id"), year },
            { QStringLiteral("label"), QStringLiteral("2025-2026") },
            { QStringLiteral("is_active"), 1 } });
    for (int i = 0; i < 50; ++i) {
        // The number is padded to 11 digits after the letter c, which fills the twelve characters
        // of an id's last group: course 7 ends in c00000000007.
        server.putRow(QStringLiteral("courses"),
            QJsonObject { { QStringLiteral("id"),
                              QStringLiteral("00000000-0000-4000-8000-c%1").arg(i, 11, 10, QLatin1Char('0')) },
                { QStringLiteral("created_in_year_id"), year },
                { QStringLiteral("name"), QStringLiteral("Cours %1").arg(i) },
                { QStringLiteral("code"), QStringLiteral("C%1").arg(i) } });
    }
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration gets its own computer and its own invitation, both made while the timing
        // is paused, so that no run starts with what an earlier one downloaded.
        auto computer = std::make_unique<EmptyComputer>(server);
        const QString link = server.invitationLink(server.addInvitation(teacher));
        InvitationJoin::Inputs inputs;
        InvitationJoin join(inputs, { &computer->settings, computer->sync.get(), fixedQueue(*computer->queue) });
        state.ResumeTiming();

        // A second clock beside the library's own timing, because the worst of the runs is wanted
        // and not only their average.
        QElapsedTimer clock;
        clock.start();
        join.setText(link);
        // The preview is delivered through the event loop, which has to be run by hand here. The
        // wait ends when either a preview or an error is there.
        while (!join.preview() && !join.previewError()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        if (!join.preview()) {
            state.SkipWithError(qPrintable(*join.previewError()));
            return;
        }
        BenchSchool::waitPolling(join.join(), 5);
        // The end of the wait is not enough: a join that stopped early would pass for a fast one,
        // so its last stage must be done.
        if (!join.progress() || join.progress()->stage != JoinProgress::Stage::done) {
            state.SkipWithError("the join did not end with its first download");
            return;
        }
        worst = std::max(worst, double(clock.nsecsElapsed()) / 1e6);

        state.PauseTiming();
        computer.reset();
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = worst;
    state.counters["goal_ratio"] = worst / goalMs;
}
// The count is fixed, so the worst time is taken over five joins and not over a number the library
// picks.
BENCHMARK(BM_JoinEmptyComputerByInvitation)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
