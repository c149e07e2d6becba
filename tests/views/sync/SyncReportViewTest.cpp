#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QListView>

#include "services/sync/SyncReport.h"
#include "support/TestSupport.h"
#include "views/sync/SyncReportModel.h"
#include "views/sync/SyncReportView.h"

namespace {

using Section = SyncReport::Section;
using Change = SyncReport::Change;

SyncReport sample()
{
    SyncReport report;
    report.add(Section::received, "students", "s1", "Léa Dubois", std::nullopt, Change::child("student_notes"));
    report.add(Section::received, "courses", "c1", "Cours CHI1 · Chimie", std::nullopt, Change::itself(false));
    report.add(Section::received, "rooms", "r1", "Local A1", std::nullopt, Change::itself(false));
    report.add(Section::deleted, "courses", "c2", "Cours INF1 · Algo", std::nullopt, Change::itself(true));
    report.add(
        Section::deleted, "courses", "c2", "Cours INF1 · Algo", std::nullopt, Change::child("teaching_schedule_slots"));
    report.add(
        Section::deleted, "courses", "c2", "Cours INF1 · Algo", std::nullopt, Change::child("teaching_schedule_slots"));
    return report;
}

QLabel* label(QWidget& view, const char* id)
{
    return view.findChild<QLabel*>(QString::fromLatin1(id));
}

TEST(SyncReportViewTest, LinesOpenOnlyRecordsTheMainWindowCanShow)
{
    QList<ReportTarget> opened;
    auto canOpen = [](const ReportTarget& t) { return t.kind == ReportTarget::Kind::course || t.id == "c2"; };
    SyncReportView view(
        sample(),
        SyncReportView::titleFor(sample()),
        { QStringLiteral("1 modification(s) refusée(s) (droits insuffisants)") },
        canOpen,
        QStringLiteral("y1"),
        [&opened](const ReportTarget& t) { opened.append(t); },
        nullptr);
    QAbstractItemModelTester tester(view.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    SyncReportModel& model = *view.model();
    ASSERT_EQ(model.rowCount(), 6); // two headings, four lines
    EXPECT_EQ(model.index(0).data().toString(), QStringLiteral("REÇU"));
    EXPECT_EQ(model.index(4).data().toString(), QStringLiteral("SUPPRIMÉ"));
    // The removed course says what went with it and never opens, though the window could show it.
    EXPECT_EQ(model.index(5).data().toString(), QStringLiteral("Cours INF1 · Algo (et 2 créneaux)"));
    EXPECT_FALSE(model.index(5).data(SyncReportModel::OpenableRole).toBool());
    EXPECT_EQ(model.index(5).data(SyncReportModel::IdentifierRole).toString(), QStringLiteral("sync.report.line.c2"));
    // Received: the course opens, the student is closed, the room has no target.
    int course = -1;
    for (int row = 1; row < 4; ++row) {
        if (model.index(row).data(SyncReportModel::IdentifierRole).toString() == QLatin1String("sync.report.line.c1")) {
            course = row;
        }
    }
    ASSERT_GE(course, 0);
    EXPECT_TRUE(model.index(course).data(SyncReportModel::OpenableRole).toBool());
    Q_EMIT view.list()->clicked(model.index(course));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().id, QStringLiteral("c1"));
    EXPECT_EQ(model.closed().size(), 1);
    EXPECT_EQ(model.closed().first().id, QStringLiteral("s1"));

    model.setReasons({ { model.closed().first(), QStringLiteral("N'existe plus sur cet ordinateur") } });
    bool tooltip = false;
    for (int row = 0; row < model.rowCount(); ++row) {
        tooltip = tooltip
            || model.index(row).data(Qt::ToolTipRole).toString() == QLatin1String("N'existe plus sur cet ordinateur");
    }
    EXPECT_TRUE(tooltip);
    ASSERT_TRUE(label(view, "sync.report.warning"));
    EXPECT_EQ(label(view, "sync.report.warning")->text(),
        QStringLiteral("⚠︎ 1 modification(s) refusée(s) (droits insuffisants)"));
    EXPECT_FALSE(label(view, "sync.report.empty"));
    view.show();
    TestSupport::saveRender(view, QStringLiteral("sync-report"));
}

TEST(SyncReportViewTest, EmptyErrorAndFullPullStates)
{
    SyncReport empty;
    SyncReportView quiet(empty, QStringLiteral("Synchronisé · 10:00"), {}, {}, {}, {}, nullptr);
    ASSERT_TRUE(label(quiet, "sync.report.empty"));
    EXPECT_EQ(label(quiet, "sync.report.empty")->text(), QStringLiteral("Aucune modification reçue."));
    EXPECT_FALSE(quiet.findChild<QWidget*>(QStringLiteral("sync.report.warnings")));
    EXPECT_FALSE(label(quiet, "sync.report.error"));

    SyncReport full;
    full.fullPull = 1;
    full.error = QStringLiteral("Réponse invalide du serveur");
    SyncReportView failed(full, SyncReportView::titleFor(full), {}, {}, {}, {}, nullptr);
    EXPECT_EQ(label(failed, "sync.report.error")->text(), QStringLiteral("Échec — Réponse invalide du serveur"));
    EXPECT_EQ(label(failed, "sync.report.full-pull")->text(),
        QStringLiteral("Synchronisation complète — 1 enregistrement vérifié"));
    EXPECT_FALSE(label(failed, "sync.report.empty"));
    EXPECT_TRUE(SyncReportView::titleFor(full).startsWith(QStringLiteral("Synchronisation interrompue · ")));
    EXPECT_EQ(SyncReportView::fullPullText(2), QStringLiteral("Synchronisation complète — 2 enregistrements vérifiés"));

    SyncReport many;
    for (int i = 0; i < 15; ++i) {
        many.add(Section::received,
            "rooms",
            QString::number(i),
            QStringLiteral("Local %1").arg(i),
            std::nullopt,
            Change::itself(false));
    }
    SyncReportView scrolled(many, QStringLiteral("Synchronisé · 10:00"), {}, {}, {}, {}, nullptr);
    EXPECT_EQ(scrolled.list()->height(), 420);
}

} // namespace
