/*
 * Drives a NavigationModel through sequences of calls and checks the section, selections, back
 * stack and pending work it is left with. The first test is table-driven: each walk is a list of
 * steps sharing one model, so a step starts from the state the steps before it left. The tests
 * after it cover startup and resuming, then the sidebar width rules, then the section signal and
 * pruning. Across them a clear split holds: openInPlace pushes the entry being left, whereas apply
 * selects an entry without pushing.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "views/shell/NavigationModel.h"

namespace {

using Kind = NavEntry::Kind;

// Builds the expected or requested entry from a plain literal, so entries can be compared whole,
// kind and id together.
NavEntry entry(Kind kind, const char* id)
{
    return { kind, QString::fromLatin1(id) };
}

// One step of a walk through the window's state, with what must hold after it.
struct Step
{
    // Joined to the walk's name in the failure trace, so it should tell this step from the others
    // of its walk.
    const char* name;
    std::function<void(NavigationModel&)> act;
    // May be left empty when a step only prepares the next one; the loop tests it before calling.
    std::function<void(const NavigationModel&)> check;
};

TEST(NavigationModelTest, WalksOfTheWindowState)
{
    const std::vector<std::pair<const char*, std::vector<Step>>> walks = {
        { "two selected students give no current entry, so opening pushes nothing",
            {
                { "select two",
                    [](NavigationModel& m) {
                        // The section comes first because currentEntry answers for the selected
                        // section. With two ids in the students set there is no single entry to
                        // return.
                        m.choose(SidebarItem::students);
                        NavSelections s;
                        s.students = { "a", "b" };
                        m.setSelections(s);
                    },
                    [](const NavigationModel& m) { EXPECT_FALSE(m.currentEntry()); } },
                { "open a course",
                    [](NavigationModel& m) { m.openInPlace(entry(Kind::course, "c")); },
                    [](const NavigationModel& m) {
                        // openInPlace pushes the current entry, and here there was none, so the
                        // stack stays empty although the section did change.
                        EXPECT_TRUE(m.backStack().isEmpty());
                        EXPECT_EQ(m.selectedItem(), SidebarItem::courses);
                        EXPECT_EQ(m.selections().courses, QSet<QString> { "c" });
                        // The extra parentheses are needed: the preprocessor would otherwise split
                        // the macro's arguments at the comma inside the braces.
                        EXPECT_EQ(m.selections().students, (QSet<QString> { "a", "b" })) << "kept for a return";
                    } },
            } },
        { "teacher, then course link, then Back",
            {
                { "open teacher",
                    [](NavigationModel& m) { m.apply(entry(Kind::teacher, "t")); },
                    [](const NavigationModel& m) { EXPECT_EQ(m.currentEntry(), entry(Kind::teacher, "t")); } },
                { "follow course",
                    [](NavigationModel& m) { m.openInPlace(entry(Kind::course, "c")); },
                    [](const NavigationModel& m) {
                        // ASSERT rather than EXPECT because last() must not be called on an empty
                        // list. It leaves only this lambda; the remaining steps of the walk still
                        // run.
                        ASSERT_EQ(m.backStack().size(), 1);
                        EXPECT_EQ(NavEntry::kindWord(m.backStack().last().kind), QStringLiteral("Enseignant"));
                        EXPECT_EQ(m.selectedCourseId(), QStringLiteral("c"));
                    } },
                { "back",
                    [](NavigationModel& m) { m.back(); },
                    [](const NavigationModel& m) {
                        // Back takes the teacher off the stack and selects it again, and the
                        // course being left is not pushed in its place.
                        EXPECT_TRUE(m.backStack().isEmpty());
                        EXPECT_EQ(m.selectedTeacherId(), QStringLiteral("t"));
                        // Going back changes the section but does not undo the course selection,
                        // so the courses section would still show "c".
                        EXPECT_EQ(m.selections().courses, QSet<QString> { "c" });
                    } },
                { "back on an empty stack does nothing",
                    [](NavigationModel& m) { m.back(); },
                    [](const NavigationModel& m) { EXPECT_EQ(m.selectedItem(), SidebarItem::teachers); } },
            } },
        { "grades: the evaluation wins, a jury entry empties it",
            {
                { "both selected",
                    [](NavigationModel& m) {
                        m.choose(SidebarItem::grades);
                        NavSelections s;
                        // Both ids are set at once to show the precedence: in the grades section
                        // currentEntry reports the evaluation "e" and not the jury session "j".
                        s.evaluationId = QStringLiteral("e");
                        s.jurySessionId = QStringLiteral("j");
                        m.setSelections(s);
                    },
                    [](const NavigationModel& m) { EXPECT_EQ(m.currentEntry(), entry(Kind::evaluation, "e")); } },
                { "open jury",
                    [](NavigationModel& m) { m.apply(entry(Kind::jurySession, "j2")); },
                    [](const NavigationModel& m) {
                        // The evaluation has to be emptied when a jury entry is applied. Since it
                        // wins over the jury session, a leftover "e" would keep currentEntry on
                        // the evaluation instead of "j2".
                        EXPECT_FALSE(m.selections().evaluationId);
                        EXPECT_EQ(m.selections().jurySessionId, QStringLiteral("j2"));
                    } },
                { "another section, then the grades again",
                    [](NavigationModel& m) {
                        // Leaves the grades through two other sections and returns, which shows
                        // that the emptied evaluation does not come back and that "j2" is kept.
                        m.choose(SidebarItem::dashboard);
                        m.choose(SidebarItem::students);
                        m.choose(SidebarItem::grades);
                    },
                    [](const NavigationModel& m) { EXPECT_EQ(m.currentEntry(), entry(Kind::jurySession, "j2")); } },
            } },
        { "a section change empties the search, each section keeps its selection, the sidebar empties the stack",
            {
                { "course with search",
                    [](NavigationModel& m) {
                        // Applying the unit pushes nothing; opening the course from it pushes the
                        // unit. That gives the stack size of 1 checked below.
                        m.apply(entry(Kind::unit, "u"));
                        m.openInPlace(entry(Kind::course, "c"));
                        m.setSearchText(QStringLiteral("math"));
                    },
                    [](const NavigationModel& m) { EXPECT_EQ(m.backStack().size(), 1); } },
                { "dashboard card",
                    [](NavigationModel& m) { m.show(SidebarItem::students); },
                    [](const NavigationModel& m) {
                        // show and choose both select a section, but show leaves the back stack
                        // alone, while choose, used by the sidebar step below, empties it.
                        EXPECT_TRUE(m.searchText().isEmpty());
                        EXPECT_EQ(m.selections().courses, QSet<QString> { "c" });
                        EXPECT_EQ(m.selections().unitId, QStringLiteral("u"));
                        EXPECT_EQ(m.backStack().size(), 1);
                    } },
                { "sidebar",
                    [](NavigationModel& m) { m.choose(SidebarItem::rooms); },
                    [](const NavigationModel& m) { EXPECT_TRUE(m.backStack().isEmpty()); } },
            } },
        { "a year change keeps teacher, unit, report and room but not the records of the year",
            {
                { "select everything",
                    [](NavigationModel& m) {
                        m.choose(SidebarItem::teachers);
                        NavSelections s;
                        s.students = { "s" };
                        s.courses = { "c" };
                        s.teachers = { "t" };
                        s.unitId = QStringLiteral("u");
                        s.sessionId = QStringLiteral("x");
                        s.evaluationId = QStringLiteral("e");
                        s.reportId = QStringLiteral("r");
                        s.rooms = NavSelections::Rooms { true, QStringLiteral("eq") };
                        m.setSelections(s);
                        // Called in the same step as the selection, so the check sees only what
                        // survives the year change.
                        m.yearChanged();
                    },
                    [](const NavigationModel& m) {
                        EXPECT_TRUE(m.selections().students.isEmpty());
                        EXPECT_TRUE(m.selections().courses.isEmpty());
                        EXPECT_FALSE(m.selections().sessionId);
                        EXPECT_FALSE(m.selections().evaluationId);
                        EXPECT_EQ(m.selections().teachers, QSet<QString> { "t" });
                        EXPECT_EQ(m.selections().unitId, QStringLiteral("u"));
                        EXPECT_EQ(m.selections().reportId, QStringLiteral("r"));
                        // Stops the check here if the rooms selection is gone, because the next
                        // line dereferences it.
                        ASSERT_TRUE(m.selections().rooms);
                        EXPECT_TRUE(m.selections().rooms->equipment);
                    } },
            } },
        { "an evaluation of another year waits for the year switch, then pushes the surviving teacher",
            {
                { "teacher shown", [](NavigationModel& m) { m.apply(entry(Kind::teacher, "t")); }, {} },
                { "navigate into the active year from a past one",
                    [](NavigationModel& m) {
                        // The arguments after the entry are the entry's year, the viewed year and
                        // the active year. Entry and view differ here ("active" against "past"),
                        // so a year change is returned for the caller to carry out and the entry
                        // is held as pending.
                        const auto change = m.navigate(entry(Kind::evaluation, "e"),
                            QStringLiteral("active"),
                            QStringLiteral("past"),
                            QStringLiteral("active"));
                        ASSERT_TRUE(change);
                        EXPECT_FALSE(change->viewingYearId); // the active year is viewed as none
                    },
                    [](const NavigationModel& m) {
                        EXPECT_EQ(m.pendingNavigation(), entry(Kind::evaluation, "e"));
                        // Nothing moves while the entry is pending: the teacher stays on screen
                        // until the new year has been loaded.
                        EXPECT_EQ(m.selectedItem(), SidebarItem::teachers);
                    } },
                { "year changed and reloaded",
                    [](NavigationModel& m) {
                        // The order matters. yearChanged empties the selections tied to the year,
                        // evaluation included, so running it after yearReloaded would wipe the
                        // evaluation that had just been opened.
                        m.yearChanged();
                        m.yearReloaded();
                    },
                    [](const NavigationModel& m) {
                        EXPECT_FALSE(m.pendingNavigation());
                        ASSERT_EQ(m.backStack().size(), 1);
                        // The teacher is kept by yearChanged, so it is still the current entry
                        // when the pending evaluation opens, and it is what gets pushed.
                        EXPECT_EQ(m.backStack().last(), entry(Kind::teacher, "t"));
                        EXPECT_EQ(m.selectedItem(), SidebarItem::grades);
                        EXPECT_EQ(m.selections().evaluationId, QStringLiteral("e"));
                    } },
            } },
        { "without any year every navigate switches, to a past year by its id",
            {
                { "navigate",
                    [](NavigationModel& m) {
                        // No year is viewed and none is active, so "y" cannot match either of
                        // them: a change is returned, and it names the year by its id instead of
                        // leaving it empty.
                        const auto change
                            = m.navigate(entry(Kind::student, "s"), QStringLiteral("y"), std::nullopt, std::nullopt);
                        ASSERT_TRUE(change);
                        EXPECT_EQ(change->viewingYearId, QStringLiteral("y"));
                    },
                    {} },
                { "same year opens in place",
                    [](NavigationModel& m) {
                        // Opens the pending student "s". Nothing was current before it, so nothing
                        // is pushed yet.
                        m.yearReloaded();
                        EXPECT_FALSE(m.navigate(
                            entry(Kind::student, "s2"), QStringLiteral("y"), QStringLiteral("y"), QStringLiteral("y")));
                    },
                    [](const NavigationModel& m) {
                        // The single entry comes from the second navigate: the years match, so it
                        // opens "s2" at once and pushes "s".
                        EXPECT_EQ(m.backStack().size(), 1);
                        EXPECT_EQ(m.selections().students, QSet<QString> { "s2" });
                    } },
            } },
        { "create commands select the section and raise only their flag",
            {
                { "jury from the students",
                    [](NavigationModel& m) {
                        m.choose(SidebarItem::students);
                        m.routeCreate(CreateKind::jury);
                    },
                    [](const NavigationModel& m) {
                        // The command moves from the students to the grades by itself; the caller
                        // does not choose the section first.
                        EXPECT_EQ(m.selectedItem(), SidebarItem::grades);
                        EXPECT_TRUE(m.isPendingCreate(CreateKind::jury));
                        EXPECT_FALSE(m.isPendingCreate(CreateKind::evaluation));
                    } },
                { "the list takes it once",
                    [](NavigationModel& m) {
                        // Taking the flag also clears it, so the second call returns false and one
                        // command cannot open the form twice.
                        EXPECT_TRUE(m.takePendingCreate(CreateKind::jury));
                        EXPECT_FALSE(m.takePendingCreate(CreateKind::jury));
                        m.routeCreate(CreateKind::report);
                    },
                    [](const NavigationModel& m) { EXPECT_EQ(m.selectedItem(), SidebarItem::reminders); } },
            } },
        { "the dashboard's evaluation shortcut pushes nothing",
            {
                { "shortcut",
                    [](NavigationModel& m) {
                        // Gives the model a current entry, which openInPlace would have pushed.
                        // Without it an empty stack would prove nothing about the shortcut.
                        m.apply(entry(Kind::student, "s"));
                        m.openEvaluationFromDashboard(QStringLiteral("e"));
                    },
                    [](const NavigationModel& m) {
                        EXPECT_TRUE(m.backStack().isEmpty());
                        EXPECT_EQ(m.currentEntry(), entry(Kind::evaluation, "e"));
                    } },
            } },
    };
    for (const auto& [walk, steps] : walks) {
        // A fresh model for each walk, so no walk depends on another; within a walk the steps must
        // run in the order listed.
        NavigationModel model;
        for (const Step& step : steps) {
            // Names the walk and step in any failure raised inside the lambdas, whose line numbers
            // alone would not say which sequence led there.
            SCOPED_TRACE(std::string(walk) + " / " + step.name);
            step.act(model);
            // Calling an empty std::function throws std::bad_function_call.
            if (step.check) {
                step.check(model);
            }
        }
    }
}

TEST(NavigationModelTest, FirstAppearanceRunsOnceAndFallsBackOnAnUnknownSection)
{
    struct Case
    {
        // The stored name of the startup section. A name that matches no section, such as
        // "reports" or the empty string, ends on the dashboard.
        const char* setting;
        // Takes precedence over the setting: "rooms" with true gives mySchedule, not rooms.
        bool onSchedule;
        SidebarItem expected;
    };
    const Case cases[] = {
        { "rooms", false, SidebarItem::rooms },
        { "reminders", false, SidebarItem::reminders },
        { "reports", false, SidebarItem::dashboard },
        { "Dashboard", false, SidebarItem::dashboard },
        { "", false, SidebarItem::dashboard },
        { "rooms", true, SidebarItem::mySchedule },
    };
    for (const Case& c : cases) {
        NavigationModel model;
        model.appear(QString::fromLatin1(c.setting), c.onSchedule);
        EXPECT_EQ(model.selectedItem(), c.expected) << c.setting;
        // Uses a valid section that is no case's expected result, so a second appearance that took
        // effect would be noticed in each case.
        model.appear(QStringLiteral("grades"), false);
        EXPECT_EQ(model.selectedItem(), c.expected) << "second appearance changes nothing";
    }
}

// resume counts as the first appearance. The later appear is therefore ignored, even with the
// schedule flag that would otherwise select mySchedule.
TEST(NavigationModelTest, ContentBuiltAgainResumesItsSectionAndSkipsTheStartupOne)
{
    NavigationModel model;
    model.resume(SidebarItem::courses);
    model.appear(QStringLiteral("grades"), true);
    EXPECT_EQ(model.selectedItem(), SidebarItem::courses);
}

// A model made again (after a lock) resumes the whole place of the one before: its
// section, the selection of that section and the back stack; the startup section
// no longer applies.
TEST(NavigationModelTest, ContentBuiltAgainResumesItsWholePlace)
{
    NavigationModel first;
    first.appear(QStringLiteral("dashboard"), false);
    first.apply(NavEntry { NavEntry::Kind::course, QStringLiteral("c1") });
    // Pushes the course "c1", so the place taken next holds a section, selections of two sections
    // and a stack of one entry.
    first.openInPlace(NavEntry { NavEntry::Kind::evaluation, QStringLiteral("e1") });
    const NavigationModel::Place place = first.place();
    EXPECT_EQ(place.item, SidebarItem::grades);
    EXPECT_EQ(place.selections.evaluationId, QStringLiteral("e1"));
    EXPECT_EQ(place.selections.courses, QSet<QString> { QStringLiteral("c1") });

    NavigationModel again;
    QList<std::optional<SidebarItem>> sections;
    // Checking inside the slot tests the order within resume: the selections must be set before
    // the signal is emitted, since a listener reads them at that moment.
    const QMetaObject::Connection watch
        = QObject::connect(&again, &NavigationModel::sectionChanged, &again, [&](std::optional<SidebarItem> item) {
              // The section's screen is made with the selection already there.
              EXPECT_EQ(again.selections().evaluationId, QStringLiteral("e1"));
              sections.append(item);
          });
    again.resume(place);
    // Ends the recording here, so the list holds only what resume announced and not the section
    // change made by back below.
    QObject::disconnect(watch);
    again.appear(QStringLiteral("students"), true);
    EXPECT_TRUE(again.place() == place);
    // Exactly one announcement: restoring section, selections and stack must not emit a signal for
    // each part.
    EXPECT_EQ(sections, (QList<std::optional<SidebarItem>> { SidebarItem::grades }));
    EXPECT_EQ(again.currentEntry(), (NavEntry { NavEntry::Kind::evaluation, QStringLiteral("e1") }));
    // Works only if the stack was restored too: its one entry is the course "c1" pushed in the
    // first model.
    again.back();
    EXPECT_EQ(again.selectedCourseId(), QStringLiteral("c1"));
}

TEST(NavigationModelTest, SidebarWidthRules)
{
    // A stored width below 124 opens at 88, even at 123.9; from 124 up it is used unchanged.
    const std::pair<double, double> initial[] = { { 100, 88 }, { 123.9, 88 }, { 124, 124 }, { 300, 300 } };
    for (const auto& [stored, expected] : initial) {
        EXPECT_EQ(NavigationModel::initialSidebarWidth(stored), expected) << stored;
    }
    // The same limit of 124 applies after a resize, except that a width already within 1 of 88 is
    // left as it is: 89 stays 89, while 89.5 goes to 88.
    const std::pair<double, double> settled[]
        = { { 100, 88 }, { 89.5, 88 }, { 89, 89 }, { 88, 88 }, { 123, 88 }, { 124, 124 }, { 200, 200 } };
    for (const auto& [width, expected] : settled) {
        EXPECT_EQ(NavigationModel::settledSidebarWidth(width), expected) << width;
    }
}

TEST(NavigationModelTest, SectionChangeIsAnnouncedOncePerChange)
{
    NavigationModel model;
    // Attached before the first choose, so the count covers each change from the model's initial
    // state.
    QSignalSpy sections(&model, &NavigationModel::sectionChanged);
    model.choose(SidebarItem::grades);
    model.choose(SidebarItem::grades);
    // An evaluation belongs to the grades, which are already selected. Like the repeated choose
    // above, this changes no section, so the count stays at 1.
    model.apply(entry(Kind::evaluation, "e"));
    EXPECT_EQ(sections.count(), 1);
    // The predicate says whether an entry still exists. It returns false for evaluations, so the
    // selected one is dropped.
    model.prune([](Kind kind, const QString&) { return kind != Kind::evaluation; });
    EXPECT_FALSE(model.selections().evaluationId);
}

} // namespace
