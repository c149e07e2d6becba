/*
 * Exercises the course page and the courses and teaching-units sections against a test database,
 * checking what a user would read or click. A test writes rows through the fixture's helpers or
 * plain SQL, loads the view models, builds a page or section on them, and then finds widgets by
 * their test ids and compares their French texts. Pages draw on two shared stores, m_vm for
 * courses and m_schedule for timetable slots, so rows must be written and loaded before the page
 * that shows them. Work finishes through the event loop, which is why checks on a changed page go
 * through waitUntil instead of reading at once. Callbacks record into local lists or counters,
 * declared before the view so that they outlive it.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>

#include "services/core/AppNotifications.h"
#include "services/courses/CoursesFixture.h"
#include "services/sync/SyncService.h"
#include "services/timetable/ScheduleViewModel.h"
#include "views/courses/CourseDetailView.h"
#include "views/courses/CourseFormView.h"
#include "views/courses/CourseListModel.h"
#include "views/courses/CoursesSection.h"
#include "views/courses/CoursesView.h"
#include "views/courses/TeachingUnitsSection.h"
#include "views/courses/TeachingUnitsView.h"
#include "views/lists/SelectionSummary.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/TestId.h"

using TestSupport::waitUntil;

namespace {

QString textOf(QObject& root, const QString& name)
{
    if (auto* label = root.findChild<QLabel*>(name)) {
        return label->text();
    }
    if (auto* button = root.findChild<QAbstractButton*>(name)) {
        return button->text();
    }
    return QStringLiteral("<none>");
}

} // namespace

// Adds a timetable store and slot helpers to the courses fixture. GoogleTest builds a new object
// for each test, so the recorded addresses and the prepared dialog answers start afresh every
// time.
class CourseDetailViewTest : public CoursesFixture
{
protected:
    void SetUp() override
    {
        // The base must run first: the schedule model is built from the database and the years
        // store it provides.
        CoursesFixture::SetUp();
        m_schedule = std::make_unique<ScheduleViewModel>(*m_database, m_years.get());
    }
    void TearDown() override
    {
        // Released before the base tears down, since the model was given a reference to the
        // database and a bare pointer to the years store, and neither may go while it is alive.
        m_schedule.reset();
        CoursesFixture::TearDown();
    }

    // Builds a shown page and returns it once it has settled, so callers can read its widgets at
    // once. The stores stay owned by the fixture, so the returned page must be destroyed before
    // TearDown; a local variable in the test body does that.
    std::unique_ptr<CourseDetailView> page(const QString& courseId, CourseDetailView::Callbacks callbacks = {})
    {
        CourseDetailView::Dependencies deps;
        deps.courses = m_vm.get();
        deps.schedule = m_schedule.get();
        deps.sync = &SyncService::shared();
        // Records the address instead of opening it, so no browser or mail program starts during
        // the tests.
        deps.openUrl = [this](const QUrl& url) { m_opened.append(url); };
        auto view = std::make_unique<CourseDetailView>(deps, courseId, std::move(callbacks));
        view->resize(700, 900);
        view->show();
        // EXPECT rather than ASSERT, because a fatal GoogleTest assertion returns without a value
        // and does not compile in a function that returns one.
        EXPECT_TRUE(waitUntil([&]() { return view->isSettled(); }));
        return view;
    }

    // Writes the slot straight into the table and returns its new id for later lookups. The store
    // does not learn of it here, so a load must follow. Without a room the null QVariant is bound
    // as SQL NULL.
    QString addSlot(
        const QString& course, const QString& period, int day, const QString& start, const QVariant& room = {})
    {
        const QString id = Uuid::generate();
        // The end time keeps the hour of the start and sets the minutes to 45: "08:00" gives
        // "08:45". This relies on a two-digit hour, as left(2) takes the first two characters.
        exec(QStringLiteral("INSERT INTO teaching_schedule_slots (id, course_id, period_id, day_of_week, start_time, "
                            "end_time, created_at, room_id) VALUES (?, ?, ?, ?, ?, ?, '2025-09-01', ?)"),
            { id, course, period, day, start, start.left(2) + QStringLiteral(":45"), room });
        return id;
    }
    void addException(const QString& slot, const QString& day)
    {
        exec(QStringLiteral("INSERT INTO teaching_schedule_exceptions (id, slot_id, exception_date) VALUES (?, ?, ?)"),
            { Uuid::generate(), slot, day });
    }

    std::unique_ptr<ScheduleViewModel> m_schedule;
    // Addresses the page asked to open, in order. A test that builds several pages clears it
    // between them.
    QList<QUrl> m_opened;
    MessageBoxes::ScopedAnswers m_answers;
};

TEST_F(CourseDetailViewTest, TheSectionsShowTheFactsOptionsTeamAndSlotsOfTheViewedYear)
{
    const QString unit = addUnit(QStringLiteral("UE2"), QStringLiteral("BAC2"));
    const QString course = addCourse(QStringLiteral("Dessin"), QStringLiteral("DESSIN"), unit, m_q1);
    exec(QStringLiteral("UPDATE courses SET ects = 5, color = 'rouge' WHERE id = ?"), { course });
    // Two branch rows: number 0 must produce no option on the page, while 42, which has no
    // catalogue name, must still appear under its number and code.
    exec(QStringLiteral("INSERT INTO course_branches (course_id, branch_id, branch_code) VALUES (?, 0, 'Z'), "
                        "(?, 42, 'D42')"),
        { course, course });
    const QString ana = addTeacher(QStringLiteral("Ana"), QStringLiteral("Zorn"));
    // The third argument is the day from which this teacher is inactive; the page must turn
    // 2025-11-01 into 01/11/2025.
    const QString bob = addTeacher(QStringLiteral("Bob"), QStringLiteral("Roy"), QStringLiteral("2025-11-01"));
    link(course, ana, QStringLiteral("suppleant"));
    link(course, bob);
    const QString oldYear = QStringLiteral("22222222-2222-4222-8222-222222222222");
    exec(QStringLiteral("INSERT INTO academic_years (id, label, is_active) VALUES (?, '2024-2025', 0)"), { oldYear });
    const QString oldQ1
        = addPeriod(oldYear, QStringLiteral("Q1"), QStringLiteral("2024-09-16"), QStringLiteral("2025-01-31"));
    // The old year and its period were inserted by SQL, so the years store has to read them before
    // the page can tell this year's slots from the others.
    TestSupport::await(m_years->loadYears());
    // Slots are inserted out of order on purpose, so that the order checked below can only come
    // from sorting and not from insertion.
    const QString tuesday = addSlot(course, m_q2, 2, QStringLiteral("08:00"));
    const QString mondayLate = addSlot(course, m_q1, 1, QStringLiteral("10:00"));
    const QString mondayEarly = addSlot(course, m_q2, 1, QStringLiteral("08:00"));
    const QString past = addSlot(course, oldQ1, 3, QStringLiteral("09:00"));
    // Day 8 lies outside the seven days of a week. The slot must stay in the list, with "?" in
    // place of a day name.
    const QString odd = addSlot(course, m_q1, 8, QStringLiteral("14:00"));
    addException(mondayLate, QStringLiteral("2025-11-10"));
    addException(tuesday, QStringLiteral("2026-02-10"));
    addException(tuesday, QStringLiteral("2026-02-17"));
    load();

    auto view = page(course);
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Dessin"));
    EXPECT_EQ(textOf(*view, "courses.detail.name"), QStringLiteral("Dessin"));
    EXPECT_EQ(textOf(*view, "courses.detail.period"), QStringLiteral("Q1"));
    // Facts with no value show a dash instead of vanishing, so the rows for hours, room and
    // language are still found by their ids.
    const std::pair<const char*, const char*> facts[] = {
        { "year", "2025-2026" },
        { "period", "Q1" },
        { "type", "Cours théorique" },
        { "ects", "5" },
        { "hours", "—" },
        { "unit", "UE2 — UE UE2" },
        { "room", "—" },
        { "language", "—" },
    };
    // The key is streamed into the message because the loop shares one line of code; without it a
    // failure would not tell which fact is wrong.
    for (const auto& [key, expected] : facts) {
        EXPECT_EQ(textOf(*view, TestId::id({ "courses.detail.info", key })), QString::fromUtf8(expected)) << key;
    }
    EXPECT_EQ(view->findChild<QWidget*>("courses.detail.option.0"), nullptr);
    ASSERT_NE(view->findChild<QWidget*>("courses.detail.option.42"), nullptr);
    QStringList optionTexts;
    // The option's texts are gathered from its labels and searched as a set, so the check does not
    // depend on which label holds the name and which the code.
    for (QLabel* label : view->findChild<QWidget*>("courses.detail.option.42")->findChildren<QLabel*>()) {
        optionTexts.append(label->text());
    }
    EXPECT_TRUE(optionTexts.contains(QStringLiteral("Option 42"))) << "an option unknown to the catalogue";
    EXPECT_TRUE(optionTexts.contains(QStringLiteral("D42")));

    // The team: the substitute's role always, the inactive titulaire's role and day.
    ASSERT_EQ(view->team().size(), 2);
    QStringList lines;
    for (const TeamMember& member : view->team()) {
        auto* row = view->findChild<QWidget*>(TestId::id({ "courses.team", member.teacher.id }));
        ASSERT_NE(row, nullptr);
        // Reads the first label found in the row, so the role and the inactivity note must be part
        // of that label's text.
        lines.append(row->findChildren<QLabel*>().at(0)->text());
    }
    EXPECT_TRUE(lines.join('|').contains(QStringLiteral("suppléant"))) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.join('|').contains(QStringLiteral("inactif depuis le 01/11/2025")))
        << lines.join('|').toStdString();
    EXPECT_EQ(view->findChild<QWidget*>("courses.detail.team-empty"), nullptr);

    // Slots: this year's in the store's order, the past one behind the disclosure.
    const CourseDetailView::SlotSplit split = view->slotsByYear();
    QStringList order;
    for (const ScheduleSlot& slot : split.current) {
        order.append(slot.id);
    }
    // Day comes first, then start time, whatever the period: Monday 08:00 of Q2 stands before
    // Monday 10:00 of Q1, then Tuesday 08:00, and day 8 comes last.
    EXPECT_EQ(order, (QStringList { mondayEarly, mondayLate, tuesday, odd }));
    ASSERT_EQ(split.others.size(), 1);
    EXPECT_EQ(split.others.at(0).id, past);
    EXPECT_EQ(textOf(*view, "courses.detail.other-years"), QStringLiteral("Autres années (1)"));
    // A slot of another year carries the year after the period name, since "Q1" alone would read
    // as this year's. The row is found before the disclosure is clicked, so it exists while
    // folded.
    EXPECT_EQ(textOf(*view, TestId::id({ "courses.detail.slot-period", past })), QStringLiteral("Q1 2024-2025"));
    EXPECT_EQ(textOf(*view, TestId::id({ "courses.detail.slot-day", odd })), QStringLiteral("?"));
    EXPECT_EQ(textOf(*view, TestId::id({ "courses.detail.slot-day", tuesday })), QStringLiteral("Mardi"));
    EXPECT_EQ(textOf(*view, TestId::id({ "courses.detail.slot-exception-count", mondayLate })),
        QStringLiteral("1 exception"));
    EXPECT_EQ(
        textOf(*view, TestId::id({ "courses.detail.slot-exception-count", tuesday })), QStringLiteral("2 exceptions"));
    // A slot without exceptions has no count label at all, rather than one reading zero.
    EXPECT_EQ(view->findChild<QLabel*>(TestId::id({ "courses.detail.slot-exception-count", odd })), nullptr);
    EXPECT_EQ(view->findChild<QWidget*>("courses.detail.slots-empty"), nullptr);

    view->findChild<QToolButton*>("courses.detail.other-years")->click();
    EXPECT_TRUE(TestSupport::saveRender(*view, "course-page", false));

    // Without the right to edit courses: the administration note instead of the actions.
    EXPECT_NE(view->findChild<QWidget*>("courses.detail.edit"), nullptr);
    // The same page stays open while the rights change. After the refresh it must rebuild its
    // actions by itself, so the note is awaited first and only then are the edit and delete
    // buttons checked for absence.
    m_synchronised = true;
    TestSupport::await(m_access->refresh());
    ASSERT_TRUE(waitUntil([&]() { return view->findChild<QWidget*>("courses.detail.admin-only") != nullptr; }));
    EXPECT_EQ(view->findChild<QWidget*>("courses.detail.edit"), nullptr);
    EXPECT_EQ(view->findChild<QWidget*>("courses.detail.delete"), nullptr);
}

TEST_F(CourseDetailViewTest, EmptyAndMissingCoursesShowTheirPlaceholders)
{
    const QString course = addCourse(QStringLiteral("Vide"), QStringLiteral("V"));
    const QString elsewhere = QStringLiteral("22222222-2222-4222-8222-222222222222");
    // A second year without slots: it must not bring up the disclosure for other years, which
    // depends on slots and not on years.
    exec(QStringLiteral("INSERT INTO academic_years (id, label, is_active) VALUES (?, '2024-2025', 0)"), { elsewhere });
    load();
    auto view = page(course);
    EXPECT_EQ(textOf(*view, "courses.detail.slots-empty"), QStringLiteral("Aucun créneau défini."));
    EXPECT_EQ(view->findChild<QWidget*>("courses.detail.other-years"), nullptr);
    EXPECT_NE(view->findChild<QWidget*>("courses.detail.team-empty"), nullptr);
    EXPECT_EQ(view->findChild<QWidget*>("courses.detail.option.1"), nullptr);
    EXPECT_EQ(view->findChild<QWidget*>("courses.detail.prerequisite"), nullptr);
    EXPECT_EQ(view->findChild<QWidget*>("courses.detail.local-badge"), nullptr);

    // An id that matches no course still gives a page that settles, with the general title
    // "Cours", a message and an empty team, instead of one that waits forever.
    auto missing = page(Uuid::generate());
    EXPECT_EQ(missing->windowTitle(), QStringLiteral("Cours"));
    EXPECT_NE(missing->findChild<QLabel*>(), nullptr);
    bool found = false;
    for (QLabel* label : missing->findChildren<QLabel*>()) {
        found = found || label->text() == QStringLiteral("Cours introuvable");
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(missing->team().isEmpty());
    EXPECT_TRUE(m_schedule->slots().isEmpty());
}

TEST_F(CourseDetailViewTest, OnlyWebAndMailSheetAddressesCanBeOpened)
{
    // Three outcomes are covered: shown and clickable, shown as text only, and not shown. A case
    // that does not open but is shown must remain readable, so the user can still see what was
    // stored.
    struct Case
    {
        const char* address;
        bool shown;
        bool opens;
    };
    // Web and mail schemes become buttons. Other schemes are only displayed, and an empty text or
    // one without a scheme gives no widget at all.
    const Case cases[] = {
        { "https://ecole.example/fiches/dessin.pdf", true, true },
        { "http://ecole.example/fiche", true, true },
        { "mailto:secretariat@ecole.example", true, true },
        { "file:///etc/passwd", true, false },
        { "javascript:alert(1)", true, false },
        { "quillbrook://reset", true, false },
        { "smb://serveur/partage", true, false },
        { "", false, false },
        { "pas une adresse", false, false },
    };
    const QString course = addCourse(QStringLiteral("Dessin"), QStringLiteral("DES"));
    for (const Case& c : cases) {
        exec(QStringLiteral("UPDATE courses SET sheet_url = ? WHERE id = ?"), { QString::fromUtf8(c.address), course });
        load();
        // Cleared for each case, or the count of one opened address checked below would include
        // those of earlier rounds.
        m_opened.clear();
        auto view = page(course);
        // Looked up as a plain QWidget because the same id belongs to a button or a label
        // depending on the address; the casts below tell which one was built.
        QWidget* shown = view->findChild<QWidget*>("courses.detail.sheet-url");
        ASSERT_EQ(shown != nullptr, c.shown) << c.address;
        if (!shown) {
            continue;
        }
        auto* button = qobject_cast<QAbstractButton*>(shown);
        EXPECT_EQ(button != nullptr, c.opens) << c.address;
        if (button) {
            EXPECT_EQ(button->text(), QString::fromUtf8(c.address));
            button->click();
            ASSERT_EQ(m_opened.size(), 1);
            EXPECT_EQ(m_opened.at(0), QUrl(QString::fromUtf8(c.address)));
        } else {
            auto* label = qobject_cast<QLabel*>(shown);
            ASSERT_NE(label, nullptr);
            // With plain text Qt does not interpret the stored address as markup, so it is
            // displayed exactly as typed and cannot turn into a link.
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            EXPECT_EQ(label->text(), QString::fromUtf8(c.address));
            // A real click is sent to the label, to show that nothing is opened and not merely
            // that the widget has another type.
            QTest::mouseClick(label, Qt::LeftButton);
            EXPECT_TRUE(m_opened.isEmpty());
        }
    }
}

TEST_F(CourseDetailViewTest, PrerequisitesAreNamedWarnedAndOpened)
{
    const QString bac1 = addUnit(QStringLiteral("UA"), QStringLiteral("BAC1"));
    const QString bac2 = addUnit(QStringLiteral("UB"), QStringLiteral("BAC2"));
    const QString base = addCourse(QStringLiteral("Bases"), QStringLiteral("BAS"), bac1);
    const QString course = addCourse(QStringLiteral("Dessin"), QStringLiteral("DES"), bac2);
    const QString gone = addCourse(QStringLiteral("Caché"), QStringLiteral("CAC"));
    // This course is offered only in branch 3 while branch 1 is the active one, so it is hidden
    // from the user although its row exists.
    offer(gone, 3);
    m_options->setActive(Branch { 1 }, true);
    offer(base, 1);
    offer(course, 1);
    // One prerequisite of each kind: a visible course, a whole unit, and a hidden course. Each row
    // fills either the course column or the unit column and leaves the other NULL.
    exec(QStringLiteral("INSERT INTO course_prerequisites (id, course_id, prereq_course_id, prereq_unit_id) VALUES "
                        "('A', ?, ?, NULL), ('B', ?, NULL, ?), ('C', ?, ?, NULL)"),
        { course, base, course, bac1, course, gone });
    load();
    QList<PrerequisiteTarget> opened;
    CourseDetailView::Callbacks callbacks;
    callbacks.navigateToPrerequisite = [&](const PrerequisiteTarget& target) { opened.append(target); };
    auto view = page(course, callbacks);
    ASSERT_EQ(view->prerequisites().size(), 3);
    // Row ids carry a "course:" or "unit:" prefix before the record id, so the two kinds of target
    // cannot be confused.
    const QString baseRow = TestId::id({ "courses.detail.prerequisite", "course:" + base });
    const QString unitRow = TestId::id({ "courses.detail.prerequisite", "unit:" + bac1 });
    const QString goneRow = TestId::id({ "courses.detail.prerequisite", "course:" + gone });
    ASSERT_NE(view->findChild<QAbstractButton*>(baseRow), nullptr);
    EXPECT_EQ(view->findChild<QAbstractButton*>(baseRow)->toolTip(), QStringLiteral("Ouvrir ce cours"));
    EXPECT_EQ(
        view->findChild<QAbstractButton*>(unitRow)->toolTip(), QStringLiteral("Ouvrir cette unité d'enseignement"));
    QStringList goneTexts;
    for (QLabel* label : view->findChild<QWidget*>(goneRow)->findChildren<QLabel*>()) {
        goneTexts.append(label->text());
    }
    EXPECT_TRUE(goneTexts.contains(QStringLiteral("Cours masqué ou supprimé")));
    // The base course is in BAC1 and the viewed one in BAC2, the level just above, so no warning
    // is due yet.
    EXPECT_EQ(view->findChild<QLabel*>(TestId::id({ "courses.detail.prerequisite-stale", "course:" + base })), nullptr);
    // A row whose course is hidden still leads to its target; the callback gets the course's id
    // even though the page cannot name it.
    QTest::mouseClick(view->findChild<QAbstractButton*>(goneRow), Qt::LeftButton);
    EXPECT_EQ(opened, (QList<PrerequisiteTarget> { PrerequisiteTarget::course(gone) }));

    // The prerequisite course moved to BAC2 is no longer of the previous level.
    exec(QStringLiteral("UPDATE courses SET teaching_unit_id = ? WHERE id = ?"), { bac2, base });
    load();
    // The page is not rebuilt by the test: the reload alone must make the open page compare the
    // levels again and add the warning.
    EXPECT_TRUE(waitUntil([&]() {
        return view->findChild<QLabel*>(TestId::id({ "courses.detail.prerequisite-stale", "course:" + base }))
            != nullptr;
    }));
}

TEST_F(CourseDetailViewTest, DeletingAsksThenDeletesOrShowsWhyNot)
{
    const QString course = addCourse(QStringLiteral("Dessin"), QStringLiteral("DES"));
    load();
    int deleted = 0;
    CourseDetailView::Callbacks callbacks;
    callbacks.onDeleted = [&]() { ++deleted; };
    auto view = page(course, callbacks);

    // The answer is queued before askDelete, so the confirmation is answered without a user and
    // the test does not block on a dialog.
    MessageBoxes::pushNextAnswer(QMessageBox::RejectRole);
    view->askDelete();
    // A refusal leaves no change to wait for, so the event loop simply runs for a moment, giving a
    // wrongly started deletion time to show.
    QTest::qWait(20);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM courses")), 1);

    // The trigger makes SQLite abort each deletion, which tests the failure path with a real
    // database error. The page must show the reason and must not call onDeleted, because the
    // course is still there.
    exec(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON courses BEGIN SELECT RAISE(ABORT, 'verrouillé'); END"));
    MessageBoxes::pushNextAnswer(QMessageBox::DestructiveRole);
    view->askDelete();
    ASSERT_TRUE(waitUntil([&]() { return view->failureAlert()->message().has_value(); }));
    EXPECT_TRUE(view->failureAlert()->message()->startsWith(QStringLiteral("Cours non supprimé : ")));
    EXPECT_EQ(deleted, 0);
    // The message is cleared before the next attempt, so that the old failure does not remain on
    // the page.
    view->failureAlert()->setMessage(std::nullopt);

    exec(QStringLiteral("DROP TRIGGER keep"));
    MessageBoxes::pushNextAnswer(QMessageBox::DestructiveRole);
    view->askDelete();
    // The callback counter is awaited before the table is read: it signals that the deletion has
    // finished, and the exact value 1 also shows that the two earlier attempts never called it.
    ASSERT_TRUE(waitUntil([&]() { return deleted == 1; }));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM courses")), 0);
}

TEST_F(CourseDetailViewTest, RecordsKeptOnThisComputerMarkTheCourse)
{
    const QString course = addCourse(QStringLiteral("Dessin"), QStringLiteral("DES"));
    const QString other = addCourse(QStringLiteral("Autre"), QStringLiteral("AUT"));
    load();
    // The page is a temporary, destroyed at the end of this statement. It gives the starting count
    // before any local record exists.
    EXPECT_EQ(page(course)->keptWorkCount(), 0);

    const QString first = Uuid::generate();
    const QString second = Uuid::generate();
    const QString foreign = Uuid::generate();
    // Two evaluations belong to the viewed course and one to another, and all three are marked
    // local. The page must count 2, not 3, so the owner matters as well as the mark. Only the
    // first element names std::pair; the others convert to the type deduced from it.
    for (const auto& [id, owner] : { std::pair { first, course }, { second, course }, { foreign, other } }) {
        exec(QStringLiteral("INSERT INTO evaluations (id, course_id, name, eval_type) VALUES (?, ?, 'Test', 'formal')"),
            { id, owner });
        exec(QStringLiteral("INSERT INTO local_only (entity, record_id) VALUES ('evaluations', ?)"), { id });
    }
    // A new page is built without another load(), so it has to find the marked records by itself.
    auto view = page(course);
    EXPECT_EQ(view->keptWorkCount(), 2);
    auto* badge = view->findChild<QLabel*>("courses.detail.local-badge");
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->toolTip(),
        QStringLiteral("2 fiches de ce cours sur cet ordinateur uniquement — inconnue(s) du serveur"));
}

TEST_F(CourseDetailViewTest, TheCoursesSectionShowsThePageOfOneSelectedCourse)
{
    const QString a = addCourse(QStringLiteral("Dessin"), QStringLiteral("DES"));
    const QString b = addCourse(QStringLiteral("Gravure"), QStringLiteral("GRA"));
    load();
    CoursesSection section(*m_vm, *m_schedule, SyncService::shared());
    section.resize(900, 700);
    section.show();
    // Stands in for the window's detail column as the parent passed to makeDetail. Declared after
    // the section, it is destroyed before it, along with any page it holds.
    QWidget holder;
    EXPECT_EQ(section.makeDetail({}, &holder), nullptr);
    EXPECT_EQ(section.makeDetail({ a, b }, &holder), nullptr) << "several courses get the window's summary";
    auto* page = qobject_cast<CourseDetailView*>(section.makeDetail({ a }, &holder));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->courseId(), a);

    QStringList announced;
    // Connected before the selection is set, so that the announcement made by setSelection itself
    // is caught.
    QObject::connect(
        &section, &SectionColumns::selectionChanged, &section, [&](const QStringList& ids) { announced = ids; });
    section.setSelection({ b });
    EXPECT_EQ(section.selection(), (QStringList { b }));
    EXPECT_EQ(announced, (QStringList { b }));

    // An empty id asks for a new course. The form opens as a child of the section, which is how
    // the count below finds it.
    section.createRequested(QString());
    ASSERT_TRUE(waitUntil([&]() { return section.findChild<CourseFormView*>() != nullptr; }));
    EXPECT_EQ(section.findChildren<CourseFormView*>().size(), 1);
    // The application-wide command is sent while the section is alive. A section listening to it
    // as well would open a second form, so the count must stay at 1 after the event loop has run.
    Q_EMIT AppNotifications::shared().quillbrookCreateCourse();
    QTest::qWait(20);
    EXPECT_EQ(section.findChildren<CourseFormView*>().size(), 1) << "the window's command opens one form";
}

TEST_F(CourseDetailViewTest, TheSummaryOfSeveralCoursesCarriesTheirBulkActionsAndFollowsTheStores)
{
    const QString a = addCourse(QStringLiteral("Dessin"), QStringLiteral("DES"));
    const QString b = addCourse(QStringLiteral("Gravure"), QStringLiteral("GRA"));
    const QString ana = addTeacher(QStringLiteral("Ana"), QStringLiteral("Zorn"));
    load();
    CoursesSection section(*m_vm, *m_schedule, SyncService::shared());
    section.resize(900, 700);
    section.show();
    // Built as the window builds it, and kept in step as the window does.
    const QStringList ids { a, b };
    SelectionSummary summary(
        QStringLiteral("courses"), QStringLiteral("2 cours sélectionnés"), {}, section.summaryActions(ids));
    // The summary does not watch the stores. Each change announced by the section makes it take a
    // fresh set of actions for the same two ids, which is what the later checks on new and changed
    // teachers depend on.
    QObject::connect(&section, &SectionColumns::summaryActionsChanged, &summary, [&]() {
        summary.setActions(section.summaryActions(ids));
    });
    summary.show();
    // Finds a teacher's entry afresh on each call, because the actions may have been replaced
    // since the last one and a kept pointer could dangle. It gives null while the button is
    // missing, hidden or without a menu, so waitUntil can poll it.
    const auto teacherEntry = [&](const QString& teacher) -> QAction* {
        auto* button = summary.findChild<QToolButton*>(QStringLiteral("courses.bulk.teachers"));
        if (!button || !button->isVisible() || !button->defaultAction() || !button->defaultAction()->menu()) {
            return nullptr;
        }
        for (QAction* entry : button->defaultAction()->menu()->actions()) {
            if (entry->objectName() == TestId::id({ QStringLiteral("courses.bulk.teacher"), teacher })) {
                return entry;
            }
        }
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&]() { return teacherEntry(ana) != nullptr; }));
    EXPECT_FALSE(teacherEntry(ana)->isChecked());
    auto* titleActions = summary.findChild<QWidget*>(QStringLiteral("courses.bulk.title-actions"));
    ASSERT_NE(titleActions, nullptr);
    EXPECT_NE(titleActions->findChild<QToolButton*>(QStringLiteral("courses.bulk.delete")), nullptr);
    EXPECT_EQ(summary.findChild<QToolButton*>(QStringLiteral("courses.bulk.edit")), nullptr)
        << "no single-course entry in the summary";

    // The summary's entry adds the teacher to both courses.
    teacherEntry(ana)->trigger();
    // The entry must exist and be checked at the same moment, as it can be absent for a while
    // during the update. Checked means that both courses have the teacher, hence two rows in the
    // table.
    ASSERT_TRUE(waitUntil([&]() { return teacherEntry(ana) && teacherEntry(ana)->isChecked(); }));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM course_teachers WHERE teacher_id = ?"), { ana }), 2);

    // A teacher added since, and a team changed elsewhere, show without a new selection.
    const QString bob = addTeacher(QStringLiteral("Bob"), QStringLiteral("Yves"));
    // Removing the link of one course leaves Ana on the other only, which is the mixed state
    // examined below.
    exec(QStringLiteral("DELETE FROM course_teachers WHERE course_id = ?"), { b });
    load();
    ASSERT_TRUE(waitUntil([&]() { return teacherEntry(bob) != nullptr; }));
    // A teacher of one course of two shows a partially checked box; chosen, the teacher
    // is added to both.
    const auto mixedBox = [&]() -> QCheckBox* {
        auto* entry = qobject_cast<QWidgetAction*>(teacherEntry(ana));
        return entry ? entry->defaultWidget()->findChild<QCheckBox*>() : nullptr;
    };
    ASSERT_TRUE(waitUntil([&]() { return mixedBox() != nullptr; }));
    EXPECT_EQ(mixedBox()->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(mixedBox()->text(), teacherEntry(ana)->text());
    // The mixed state is carried by the box alone; the text is the same as the entry's and has no
    // added mark.
    EXPECT_FALSE(teacherEntry(ana)->text().contains(QStringLiteral("(–)")));
    mixedBox()->click();
    ASSERT_TRUE(waitUntil([&]() { return teacherEntry(ana) && teacherEntry(ana)->isChecked(); }));
    // One link was left and one is added, which makes 2. A third would mean that the course
    // already holding the teacher was linked again.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM course_teachers WHERE teacher_id = ?"), { ana }), 2);
}

// In the window's columns the courses and teaching-units lists are filtered by the
// window's search text: their own fields are out of sight.
TEST_F(CourseDetailViewTest, TheSectionsListsFollowTheWindowsSearchText)
{
    addCourse(QStringLiteral("Dessin"), QStringLiteral("DES"));
    addCourse(QStringLiteral("Gravure"), QStringLiteral("GRA"));
    addUnit(QStringLiteral("UE-DESSIN"));
    addUnit(QStringLiteral("UE-GRAVURE"));
    load();

    CoursesSection courses(*m_vm, *m_schedule, SyncService::shared());
    courses.resize(900, 700);
    courses.show();
    auto* ownCourseSearch = courses.findChild<QLineEdit*>(QStringLiteral("courses.list.search"));
    ASSERT_NE(ownCourseSearch, nullptr);
    EXPECT_FALSE(ownCourseSearch->isVisible());
    // The text is passed on to the hidden field, which then filters the list as if typed there.
    // Lower-case "grav" must find "Gravure", so case does not count.
    courses.setSearchText(QStringLiteral("grav"));
    EXPECT_EQ(ownCourseSearch->text(), QStringLiteral("grav"));
    QStringList shown;
    const QAbstractItemModel* model = courses.findChild<CoursesView*>()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        // The rows are joined into one string so that a single search covers the list, and a
        // failure prints everything that was shown.
        shown << model->index(row, 0).data().toString();
    }
    EXPECT_TRUE(shown.join(QLatin1Char('|')).contains(QStringLiteral("Gravure")))
        << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(shown.join(QLatin1Char('|')).contains(QStringLiteral("Dessin")))
        << shown.join(QLatin1Char('|')).toStdString();

    TeachingUnitsSection units(*m_vm);
    units.resize(900, 700);
    units.show();
    auto* ownUnitSearch = units.findChild<QLineEdit*>(QStringLiteral("units.list.search"));
    ASSERT_NE(ownUnitSearch, nullptr);
    EXPECT_FALSE(ownUnitSearch->isVisible());
    // Upper case this time, and the match lies in the middle of the code: "GRAV" is found in
    // "UE-GRAVURE" but not in "UE-DESSIN", leaving one unit.
    units.setSearchText(QStringLiteral("GRAV"));
    const QList<TeachingUnit> filtered = units.findChild<TeachingUnitsView*>()->filteredUnits();
    ASSERT_EQ(filtered.size(), 1);
    EXPECT_EQ(filtered.first().code, QStringLiteral("UE-GRAVURE"));

    units.createRequested(QString());
    QTest::qWait(20);
    // The number of dialogs after the section's own request is kept as the reference; the
    // application-wide command must not raise it.
    const qsizetype forms = units.findChildren<QDialog*>().size();
    EXPECT_EQ(forms, 1) << "the section opens the form";
    Q_EMIT AppNotifications::shared().quillbrookCreateTeachingUnit();
    QTest::qWait(20);
    EXPECT_EQ(units.findChildren<QDialog*>().size(), forms) << "the window's command alone opens the form";
}

TEST_F(CourseDetailViewTest, TheSlotRowsAndTheTimetableBarOpenTheTimetableSheets)
{
    const QString course = addCourse(QStringLiteral("Dessin"), QStringLiteral("DES"));
    const QString monday = addSlot(course, m_q1, 1, QStringLiteral("08:00"));
    load();
    QStringList calls;
    CourseDetailView::Dependencies deps;
    deps.courses = m_vm.get();
    deps.schedule = m_schedule.get();
    deps.sync = &SyncService::shared();
    // Each action writes a short line with its name and ids instead of opening a sheet. One shared
    // list therefore checks which action ran, with what arguments and in what order.
    deps.slotActions.addSlot = [&](const Course& c, QWidget*) { calls.append(QStringLiteral("add ") + c.id); };
    deps.slotActions.showSlot = [&](const ScheduleSlot& s, const QString& period, bool addException, QWidget*) {
        // The " +" mark separates the two ways of showing a slot: simply opened, or opened to add
        // an exception.
        calls.append(QStringLiteral("show ") + s.id + QLatin1Char(' ') + period + (addException ? " +" : ""));
    };
    deps.slotActions.editSlot = [&](const ScheduleSlot& s, QWidget*) { calls.append(QStringLiteral("edit ") + s.id); };
    deps.slotActions.deleteSlot
        = [&](const ScheduleSlot& s, QWidget*) { calls.append(QStringLiteral("delete ") + s.id); };
    deps.slotActions.generateSessions
        = [&](const Course&, const AcademicPeriod& period, const QList<ScheduleSlot>& slots, QWidget*) {
              calls.append(QStringLiteral("generate ") + period.id + QLatin1Char(' ') + QString::number(slots.size()));
          };
    CourseDetailView view(deps, course, {});
    view.resize(700, 900);
    view.show();
    ASSERT_TRUE(waitUntil([&]() { return view.isSettled(); }));

    auto* row = view.findChild<QAbstractButton*>(TestId::id({ QStringLiteral("courses.detail.slot"), monday }));
    ASSERT_NE(row, nullptr);
    row->setFocus();
    // The keyboard must do what a click on the row does, namely show the slot without adding an
    // exception.
    QTest::keyClick(row, Qt::Key_Return);
    view.findChild<QAbstractButton*>(QStringLiteral("courses.detail.slot-add"))->click();
    // One period of the year holds a slot: a single button.
    auto* generate = view.findChild<QToolButton*>(QStringLiteral("courses.detail.generate"));
    ASSERT_NE(generate, nullptr);
    EXPECT_EQ(generate->menu(), nullptr);
    generate->click();
    // Shift+F10 is the usual keyboard way to a context menu, so the row's actions can be reached
    // without a mouse.
    QTest::keyClick(row, Qt::Key_F10, Qt::ShiftModifier);
    auto* menu = view.findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            items.append(action->objectName());
        }
    }
    EXPECT_EQ(items,
        (QStringList { TestId::id({ "courses.detail.slot-exceptions", monday }),
            TestId::id({ "courses.detail.slot-add-exception", monday }),
            TestId::id({ "courses.detail.slot-edit", monday }),
            TestId::id({ "courses.detail.slot-delete", monday }) }));
    // Position 1 is the entry that adds an exception and the last one deletes, as the list just
    // checked shows. These positions count separators too, so one placed between the first two
    // entries would shift them.
    menu->actions().at(1)->trigger();
    menu->actions().last()->trigger();
    // The lines follow the order of the steps above: Return, the add button, the generate button
    // with one slot of Q1, then the two menu entries.
    EXPECT_EQ(calls,
        (QStringList { QStringLiteral("show ") + monday + QStringLiteral(" Q1"),
            QStringLiteral("add ") + course,
            QStringLiteral("generate ") + m_q1 + QStringLiteral(" 1"),
            QStringLiteral("show ") + monday + QStringLiteral(" Q1 +"),
            QStringLiteral("delete ") + monday }));
}

// The schedule store is shared between pages and can hold another course's slots. A page must pick
// out its own by course instead of showing whatever the store contains.
TEST_F(CourseDetailViewTest, APageShowsAndGeneratesOnlyItsOwnCoursesSlots)
{
    const QString course = addCourse(QStringLiteral("Dessin"), QStringLiteral("DES"));
    const QString other = addCourse(QStringLiteral("Chimie"), QStringLiteral("CHI"));
    addSlot(course, m_q1, 1, QStringLiteral("08:00"));
    const QStringList foreign
        = { addSlot(other, m_q1, 2, QStringLiteral("10:00")), addSlot(other, m_q1, 3, QStringLiteral("10:00")) };
    load();
    QStringList calls;
    CourseDetailView::Dependencies deps;
    deps.courses = m_vm.get();
    deps.schedule = m_schedule.get();
    deps.sync = &SyncService::shared();
    deps.slotActions.generateSessions
        = [&](const Course& c, const AcademicPeriod&, const QList<ScheduleSlot>& slots, QWidget*) {
              for (const ScheduleSlot& slot : slots) {
                  // Pairs the course passed to the action with the owner of each slot, so a slot
                  // from elsewhere shows up as two different ids on one line.
                  calls.append(c.id + QLatin1Char(' ') + slot.courseId);
              }
          };
    CourseDetailView view(deps, course, {});
    view.resize(700, 900);
    view.show();
    ASSERT_TRUE(waitUntil([&]() { return view.isSettled(); }));
    // Another page loads its course into the shared store.
    TestSupport::await(m_schedule->loadSlots(other));
    ASSERT_TRUE(waitUntil([&]() { return view.isSettled(); }));
    for (const QString& id : foreign) {
        EXPECT_EQ(view.findChild<QWidget*>(TestId::id({ QStringLiteral("courses.detail.slot"), id })), nullptr);
    }
    if (auto* generate = view.findChild<QToolButton*>(QStringLiteral("courses.detail.generate"))) {
        generate->click();
    }
    // Each recorded line must name the viewed course twice, once as the course being generated and
    // once as the slot's owner.
    for (const QString& call : std::as_const(calls)) {
        EXPECT_EQ(call, course + QLatin1Char(' ') + course);
    }
}
