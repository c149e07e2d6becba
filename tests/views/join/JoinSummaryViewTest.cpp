/*
 * Checks the texts a join summary view builds from a JoinSummary filled in by hand, with no
 * database, server or fixture. The first test flattens a view into one list of strings, so a text
 * too many, a missing one or a wrong order fails the same comparison. The second keeps one view
 * alive, follows two groups from their data to their lines, then opens one of them.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include "views/join/DisclosureGroup.h"
#include "views/join/JoinSummaryView.h"

namespace {

// What the screen shows, top to bottom: its sentences, then each group's title.
QStringList shown(const JoinSummary& summary)
{
    // The view is not shown here: the lookups go through the object tree, so a label made but left
    // hidden would be listed too.
    JoinSummaryView view(summary);
    QStringList items;
    for (const QString& name : { QStringLiteral("join.summary.headline"),
             QStringLiteral("join.summary.moved"),
             QStringLiteral("join.summary.local") }) {
        if (auto* label = view.findChild<QLabel*>(name)) {
            items.append(label->text());
        }
    }
    // Titles come in the order of the object tree, not of positions on the screen.
    for (DisclosureGroup* group : view.findChildren<DisclosureGroup*>()) {
        items.append(group->title());
    }
    return items;
}

struct Case
{
    // Printed when a comparison fails, since the cases share one test.
    const char* name;
    JoinSummary summary;
    QStringList items;
};

TEST(JoinSummaryView, ShowsOnlyWhatTheSummaryHolds)
{
    JoinSummary local;
    local.matchedStudents = 2;
    local.matchedCourses = 4;
    // Three courses and no student: the sentence counts 0 and 3, and only the courses get a group.
    local.localCourses = { QStringLiteral("Chimie (CH1)"), QStringLiteral("Physique (PH1)"), QStringLiteral("X (X)") };
    JoinSummary counts;
    counts.moved = { { QStringLiteral("grades"), 1 }, { QStringLiteral("student_notes"), 2 } };
    // 12 grades and 2 evaluations give a title ending in "(2)": it counts the tables, not the 14
    // records.
    counts.dropped = { { QStringLiteral("grades"), 12 }, { QStringLiteral("evaluations"), 2 } };
    counts.keptForRights = { { QStringLiteral("rooms"), 1 } };
    counts.clearedLinks = { JoinLink {
        QStringLiteral("evaluations"), QStringLiteral("e1"), QStringLiteral("period_id"), QStringLiteral("p1") } };
    const QList<Case> cases {
        { "empty", JoinSummary {}, { QStringLiteral("0 étudiant et 0 cours reconnus.") } },
        { "local courses",
            local,
            { QStringLiteral("2 étudiants et 4 cours reconnus."),
                QStringLiteral("0 étudiant et 3 cours inconnus du serveur restent sur cet ordinateur."),
                QStringLiteral("Cours inconnus du serveur (3)") } },
        { "counts",
            counts,
            { QStringLiteral("0 étudiant et 0 cours reconnus."),
                QStringLiteral("1 note et 2 remarques seront rattachées et envoyées."),
                QStringLiteral("Fiches gardées sur cet ordinateur : le serveur ne les accepte pas avec votre clé (1)"),
                QStringLiteral("Remplacées par celles du serveur — elles ne seront pas gardées (2)"),
                QStringLiteral("Liens vers une fiche inconnue du serveur, retirés (1)") } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shown(c.summary), c.items) << c.name;
    }
}

// A counts group lists one line per table in the order of the table names, a links
// group one line per link; opened, the lines show under the title.
TEST(JoinSummaryView, GroupsListTheirLinesWhenOpened)
{
    JoinSummary summary;
    // The expected line for odd_table keeps the raw table name, where grades becomes "Notes".
    summary.dropped = {
        { QStringLiteral("grades"), 12 }, { QStringLiteral("evaluations"), 2 }, { QStringLiteral("odd_table"), 1 }
    };
    summary.clearedLinks = { JoinLink { QStringLiteral("course_teachers"),
                                 QStringLiteral("c1"),
                                 QStringLiteral("teacher_id"),
                                 QStringLiteral("t1") },
        JoinLink {
            QStringLiteral("evaluations"), QStringLiteral("e1"), QStringLiteral("period_id"), QStringLiteral("p1") } };
    JoinSummaryView view(summary);
    auto* dropped = view.findChild<DisclosureGroup*>(QStringLiteral("join.summary.dropped"));
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(dropped->lines(),
        (QStringList {
            QStringLiteral("Évaluations : 2"), QStringLiteral("Notes : 12"), QStringLiteral("odd_table : 1") }));
    auto* links = view.findChild<DisclosureGroup*>(QStringLiteral("join.summary.cleared-links"));
    ASSERT_NE(links, nullptr);
    // A line takes the table and the column of its link; the ids, such as c1 and t1, do not
    // appear.
    EXPECT_EQ(links->lines(),
        (QStringList {
            QStringLiteral("Enseignants des cours · teacher_id"), QStringLiteral("Évaluations · period_id") }));
    // A child widget counts as visible only once its window is shown, so without this the last
    // check would fail even with the group open.
    view.show();
    EXPECT_FALSE(links->isOpen());
    links->setOpen(true);
    EXPECT_TRUE(links->isOpen());
    auto* lines = links->findChild<QWidget*>(QStringLiteral("join.summary.cleared-links.lines"));
    ASSERT_NE(lines, nullptr);
    EXPECT_TRUE(lines->isVisible());
}

} // namespace
