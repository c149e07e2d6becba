/*
 * Checks how a synchronisation report turns into the list, labels and warnings a user sees. The
 * tests fill a SyncReport through add() and hand it to a SyncReportView with a title, warnings, a
 * predicate that says which records can open, a year and an open callback. They then read the
 * result back through the model's roles, the labels' object names and the measured row heights.
 * One test passes a real sync service so that the reasons of closed lines are looked up in a
 * database; the others pass null there. A label that a state does not need is expected to be
 * absent, not merely hidden.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QVBoxLayout>

#include "services/sync/SyncReport.h"
#include "support/SchoolServer.h"
#include "support/SyncComputer.h"
#include "support/TestSupport.h"
#include "views/sync/SyncReportModel.h"
#include "views/sync/SyncReportView.h"

namespace {

using Section = SyncReport::Section;
using Change = SyncReport::Change;

// Six entries that fold into four lines, because entries with the same section, table and id share
// one line. The deleted course c2 is added three times: once for itself and twice for
// teaching_schedule_slots, which gives one line that counts 2 slots. Léa Dubois has only a change
// in a child table, with no change to the student record itself.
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

// Searches the whole widget tree under the view by object name and gives null when nothing
// matches. Tests use that null to show that a state has no such label, so a label whose text is
// read should be known to exist first. Where several labels share a name, as the warnings do, just
// one of them comes back.
QLabel* label(QWidget& view, const char* id)
{
    return view.findChild<QLabel*>(QString::fromLatin1(id));
}

TEST(SyncReportViewTest, LinesOpenOnlyRecordsTheMainWindowCanShow)
{
    QList<ReportTarget> opened;
    // Says yes to c1 by its kind and to c2 by its id, and no to the student s1. Naming c2 outright
    // means its line can stay closed only because of the section it is in, not because the
    // predicate turned it down.
    auto canOpen = [](const ReportTarget& t) { return t.kind == ReportTarget::Kind::course || t.id == "c2"; };
    SyncReportView view(
        sample(),
        SyncReportView::titleFor(sample()),
        { QStringLiteral("1 modification(s) refusée(s) (droits insuffisants)") },
        canOpen,
        QStringLiteral("y1"),
        [&opened](const ReportTarget& t) { opened.append(t); },
        nullptr);
    // The tester checks the model at once and again on the signals it sends later, and Fatal ends
    // the run at the first broken rule. It stays alive through setReasons() below, so that change
    // is checked too.
    QAbstractItemModelTester tester(view.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    SyncReportModel& model = *view.model();
    // Stops the test on a wrong count, because rows are addressed by number from here on: 0 is the
    // first heading, 1 to 3 the received lines, 4 the second heading and 5 the deleted course.
    ASSERT_EQ(model.rowCount(), 6); // two headings, four lines
    EXPECT_EQ(model.index(0).data().toString(), QStringLiteral("REÇU"));
    EXPECT_EQ(model.index(4).data().toString(), QStringLiteral("SUPPRIMÉ"));
    // The removed course says what went with it and never opens, though the window could show it.
    EXPECT_EQ(model.index(5).data().toString(), QStringLiteral("Cours INF1 · Algo (et 2 créneaux)"));
    EXPECT_FALSE(model.index(5).data(SyncReportModel::OpenableRole).toBool());
    EXPECT_EQ(model.index(5).data(SyncReportModel::IdentifierRole).toString(), QStringLiteral("sync.report.line.c2"));
    // Received: the course opens, the student is closed, the room has no target.
    int course = -1;
    // The order of the received lines is not assumed, so the course is looked for by identifier in
    // rows 1 to 3. If it is missing, course stays -1 and the assertion after the loop stops the
    // test before the value is used as a row.
    for (int row = 1; row < 4; ++row) {
        if (model.index(row).data(SyncReportModel::IdentifierRole).toString() == QLatin1String("sync.report.line.c1")) {
            course = row;
        }
    }
    ASSERT_GE(course, 0);
    EXPECT_TRUE(model.index(course).data(SyncReportModel::OpenableRole).toBool());
    // Emitting the list's signal stands in for a mouse click, so neither a position nor a shown
    // window is needed. The open callback has to run during the emit, since opened is read on the
    // next line without waiting.
    Q_EMIT view.list()->clicked(model.index(course));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().id, QStringLiteral("c1"));
    // Just the student counts as closed: a record that has a target but cannot open now. The room
    // without a target and the deleted course are left out, so no reason is wanted for them.
    EXPECT_EQ(model.closed().size(), 1);
    EXPECT_EQ(model.closed().first().id, QStringLiteral("s1"));

    // No service was passed to this view, so the test supplies the reason itself, keyed by the
    // very target that closed() returned. The loop then looks for the tooltip on each row, since
    // the student's row number is not fixed.
    model.setReasons({ { model.closed().first(), QStringLiteral("N'existe plus sur cet ordinateur") } });
    bool tooltip = false;
    for (int row = 0; row < model.rowCount(); ++row) {
        tooltip = tooltip
            || model.index(row).data(Qt::ToolTipRole).toString() == QLatin1String("N'existe plus sur cet ordinateur");
    }
    EXPECT_TRUE(tooltip);
    ASSERT_TRUE(label(view, "sync.report.warning"));
    // The caller passes the bare sentence and the view puts the warning sign in front of it.
    EXPECT_EQ(label(view, "sync.report.warning")->text(),
        QStringLiteral("⚠︎ 1 modification(s) refusée(s) (droits insuffisants)"));
    EXPECT_FALSE(label(view, "sync.report.empty"));
    view.show();
    TestSupport::saveRender(view, QStringLiteral("sync-report"));
}

// Goes through three reports: one with nothing in it, one that failed during a full pull, and one
// with more lines than the list has height for. Labels that belong to one state must not turn up
// in another.
TEST(SyncReportViewTest, EmptyErrorAndFullPullStates)
{
    SyncReport empty;
    // Warnings, predicate, year, callback and service are all left out here, so the view has to
    // build without them.
    SyncReportView quiet(empty, QStringLiteral("Synchronisé · 10:00"), {}, {}, {}, {}, nullptr);
    ASSERT_TRUE(label(quiet, "sync.report.empty"));
    EXPECT_EQ(label(quiet, "sync.report.empty")->text(), QStringLiteral("Aucune modification reçue."));
    // With no warnings the container itself is not built, so the lookup by name gives null.
    EXPECT_FALSE(quiet.findChild<QWidget*>(QStringLiteral("sync.report.warnings")));
    EXPECT_FALSE(label(quiet, "sync.report.error"));

    SyncReport full;
    // A count of 1 selects the singular wording, and fullPullText(2) below shows the plural with
    // an s on both words. Setting the error as well makes one view carry both labels. The report
    // still has no lines, yet the label for an empty report must stay away, since a failure is not
    // the same as nothing received.
    full.fullPull = 1;
    full.error = QStringLiteral("Réponse invalide du serveur");
    SyncReportView failed(full, SyncReportView::titleFor(full), {}, {}, {}, {}, nullptr);
    EXPECT_EQ(label(failed, "sync.report.error")->text(), QStringLiteral("Échec — Réponse invalide du serveur"));
    EXPECT_EQ(label(failed, "sync.report.full-pull")->text(),
        QStringLiteral("Synchronisation complète — 1 enregistrement vérifié"));
    EXPECT_FALSE(label(failed, "sync.report.empty"));
    // Only the start is compared, because the text after the dot is not fixed by the test. The
    // same function gives this wording from the error held in the report, so the title needs no
    // separate flag.
    EXPECT_TRUE(SyncReportView::titleFor(full).startsWith(QStringLiteral("Synchronisation interrompue · ")));
    EXPECT_EQ(SyncReportView::fullPullText(2), QStringLiteral("Synchronisation complète — 2 enregistrements vérifiés"));

    SyncReport many;
    // Distinct ids keep the rooms from folding into one line as the repeated ids do in sample().
    // The result is fifteen lines under one heading.
    for (int i = 0; i < 15; ++i) {
        many.add(Section::received,
            "rooms",
            QString::number(i),
            QStringLiteral("Local %1").arg(i),
            std::nullopt,
            Change::itself(false));
    }
    SyncReportView scrolled(many, QStringLiteral("Synchronisé · 10:00"), {}, {}, {}, {}, nullptr);
    // The list stops at exactly 420 pixels. The view is never shown here, so the height has to be
    // set while the view is being built.
    EXPECT_EQ(scrolled.list()->height(), 420);
}

// The year on screen and the window's lists change while the report is open: the lines
// that open are asked again and the reasons of the others read for the new year.
TEST(SyncReportViewTest, LinesAndReasonsFollowTheYearOnScreenAndWhatTheWindowCanOpen)
{
    SchoolServer server;
    SyncComputer computer(server, QStringLiteral("cle"));
    // The first year is inactive and the second active. The student below is enrolled in y1 alone,
    // so a view opened for y2 has a line it cannot open and a reason that names the other year by
    // its label.
    computer.exec(QStringLiteral("INSERT INTO academic_years (id, label, is_active) VALUES ('y1', '2024-2025', 0), "
                                 "('y2', '2025-2026', 1)"));
    computer.exec(QStringLiteral(
        "INSERT INTO students (id, internal_code, last_name, first_name, created_at, is_archived, branch) "
        "VALUES ('s1', 'C1', 'Dubois', 'Léa', '2025-09-01T08:00:00Z', 0, NULL)"));
    computer.exec(QStringLiteral("INSERT INTO student_enrollments (id, student_id, year_id, outcome, has_pae) "
                                 "VALUES ('e1', 's1', 'y1', 'pending', 0)"));
    SyncReport report;
    report.add(Section::received, "students", "s1", "Léa Dubois", std::nullopt, Change::itself(false));
    // The predicate holds this variable by reference, so assigning it changes what the window
    // claims to be able to open. Each assignment below is followed by refresh(), which is where
    // the view asks the predicate again.
    bool listed = false;
    SyncReportView view(
        report,
        SyncReportView::titleFor(report),
        {},
        [&listed](const ReportTarget&) { return listed; },
        QStringLiteral("y2"),
        {},
        computer.sync.get(),
        nullptr);
    // Row 0 is the heading, so the only line is row 1. This plain index is kept across both
    // refreshes, which holds only while the model updates its rows in place; after a model reset
    // it would be stale and would have to be fetched again.
    const QModelIndex line = view.model()->index(1);
    const auto tooltip = [&line]() { return line.data(Qt::ToolTipRole).toString(); };
    view.show();
    // The reason comes from a database lookup, so the tooltip is polled until it has text. The
    // assertion ends the test on a timeout rather than comparing an empty string.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !tooltip().isEmpty(); }));
    EXPECT_EQ(tooltip(), QStringLiteral("De l'année 2024-2025 — choisissez-la dans la barre d'outils pour l'ouvrir"));

    listed = true;
    // Openable and tooltip are both read without a wait, so refresh() itself has to ask the
    // predicate and drop the old reason before it returns.
    view.refresh(QStringLiteral("y1"));
    EXPECT_TRUE(line.data(SyncReportModel::OpenableRole).toBool());
    EXPECT_TRUE(tooltip().isEmpty());

    listed = false;
    // The student is enrolled in y1, so the year can no longer explain the closed line and the
    // text names a switched-off option instead. The line closes at once, while its new reason
    // arrives later and is waited for.
    view.refresh(QStringLiteral("y1"));
    EXPECT_FALSE(line.data(SyncReportModel::OpenableRole).toBool());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !tooltip().isEmpty(); }));
    EXPECT_EQ(tooltip(), QStringLiteral("Option désactivée dans « Options actives » (Préférences › Mon institution)"));
}

// A line's counts stay beside its label, on one line, cut when they must; the label
// takes two lines at most; the list is as tall as its lines.
TEST(SyncReportViewTest, CountsStayBesideTheLabelAndTheLabelTakesTwoLinesAtMost)
{
    SyncReport report;
    // The first course gets a single child change and the second gets four, each in a different
    // table. That gives one short row and one whose counts alone take up much of the width.
    report.add(Section::received, "courses", "c1", "Cours CHI1", std::nullopt, Change::child("grades"));
    report.add(Section::received,
        "courses",
        "c2",
        "Cours INF2 · Algorithmique",
        std::nullopt,
        Change::child("attendance_records"));
    for (const char* table : { "grades", "teaching_schedule_slots", "course_teachers" }) {
        report.add(
            Section::received, "courses", "c2", "Cours INF2 · Algorithmique", std::nullopt, Change::child(table));
    }
    // Eight repeats of a 31-character phrase after a short prefix give about 260 characters, far
    // more than two lines can hold.
    const QString longLabel
        = QStringLiteral("Cours LNG1 · ") + QStringLiteral("Histoire de l'art contemporain ").repeated(8);
    report.add(Section::received, "courses", "c3", longLabel, std::nullopt, Change::itself(false));
    SyncReportView view(report, SyncReportView::titleFor(report), {}, {}, {}, {}, nullptr);
    // Shown before anything is measured, because a row's height depends on the width at which its
    // label wraps.
    view.show();
    QListView* list = view.list();
    // The height of one text line in the list's own font is the unit for the limits below. A hint
    // under twice this value leaves room for one line and its padding, and one under three times
    // this value leaves room for two.
    const int line = list->fontMetrics().height();
    ASSERT_EQ(view.model()->rowCount(), 4);
    EXPECT_LT(list->sizeHintForRow(1), 2 * line) << "a short line stays on one line";
    const QString counts = view.model()->index(2).data(SyncReportModel::SummaryRole).toString();
    // Guards the test itself: if counts and label fitted side by side in 300 pixels, the height
    // check after it would prove nothing. The counts are printed on failure to show which text was
    // too short.
    ASSERT_GT(list->fontMetrics().horizontalAdvance(counts + QStringLiteral(" Cours INF2 · Algorithmique")), 300)
        << counts.toStdString();
    // Counts on a line of their own above a label wrapped in two would make the row three lines
    // tall and fail here.
    EXPECT_LT(list->sizeHintForRow(2), 3 * line) << "the counts on the label's first line";
    // Makes sure the label would need more than four lines of 340 pixels if it wrapped freely. The
    // next two checks then hold the row between two and three line heights, so it did wrap and it
    // was cut.
    ASSERT_GT(list->fontMetrics().horizontalAdvance(longLabel), 4 * 340);
    EXPECT_GE(list->sizeHintForRow(3), 2 * line);
    EXPECT_LT(list->sizeHintForRow(3), 3 * line) << "two lines at most";
    int height = 0;
    // The heading is part of the sum, as it takes up height in the list too. This short report has
    // to show without scrolling, unlike the fifteen rooms above, whose list is held at a fixed
    // height.
    for (int row = 0; row < view.model()->rowCount(); ++row) {
        height += list->sizeHintForRow(row);
    }
    EXPECT_GE(list->height(), height);
    TestSupport::saveRender(view, QStringLiteral("sync-report-long"));
}

} // namespace

namespace {

// A hostile server can give dozens of refusals: in the popover, as the sync button
// sizes it, every warning is whole, however many there are, and the panel stays
// within a screen's height.
TEST(SyncReportViewTest, ManyLongWarningsAreWholeInAPanelOfBoundedHeight)
{
    QStringList warnings;
    for (int i = 0; i < 40; ++i) {
        warnings.append(QStringLiteral("Ligne %1 refusée : la valeur reçue du serveur pour « score » sort de l'échelle "
                                       "de son évaluation et n'a pas été prise")
                            .arg(i + 1));
    }
    QFrame popover(nullptr, Qt::Popup);
    auto* layout = new QVBoxLayout(&popover);
    layout->setContentsMargins(0, 0, 0, 0);
    // The popover is the parent, so it deletes the view when it goes out of scope. The report
    // comes from sample(), which puts ordinary lines and forty warnings in the same panel.
    auto* view = new SyncReportView(
        sample(),
        QStringLiteral("Synchronisé · 10:00"),
        warnings,
        [](const ReportTarget&) { return false; },
        {},
        {},
        nullptr,
        &popover);
    layout->addWidget(view);
    // Sized from its own hint before it is shown, so the height checked next is what the view asks
    // for and not the outcome of a later resize.
    popover.resize(popover.sizeHint());
    popover.show();
    EXPECT_LE(popover.height(), 720);
    // An empty text means that the helper found nothing to report. Comparing the text, instead of
    // testing a flag, prints the findings when the check fails.
    EXPECT_EQ(TestSupport::fitFindings(popover), "");
    auto* area = view->findChild<QScrollArea*>(QStringLiteral("sync.report.warnings"));
    ASSERT_NE(area, nullptr);
    const QList<QLabel*> lines = area->widget()->findChildren<QLabel*>(QStringLiteral("sync.report.warning"));
    ASSERT_EQ(lines.size(), 40);
    // Scrolls to the last warning, the one most likely to be cut off, then lets pending events run
    // so that layout and scroll position have settled before coordinates are taken.
    area->ensureWidgetVisible(lines.last());
    QApplication::processEvents();
    // The label's corner is mapped into the viewport's coordinates, because contains() is only
    // meaningful when both rectangles share one origin.
    const QRect last(lines.last()->mapTo(area->viewport(), QPoint(0, 0)), lines.last()->size());
    EXPECT_TRUE(area->viewport()->rect().contains(last));
    // heightForWidth() gives the height the wrapped text needs at the label's present width.
    // Without this check a label squeezed to fewer lines would pass, since its rectangle could
    // still lie in view.
    EXPECT_GE(lines.last()->height(), lines.last()->heightForWidth(lines.last()->width()));
    TestSupport::saveRender(popover, QStringLiteral("sync-report-many-warnings"));
}

} // namespace
