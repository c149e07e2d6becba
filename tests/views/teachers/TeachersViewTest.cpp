/*
 * Drives the teachers section from its list to the page of one teacher, over a real store and a
 * fresh database. Records are written first and loaded, a view is built on the store, and the test
 * then acts through clicks, keys, events or direct calls. Loads and saves finish later, so tests
 * wait for a condition before they read models, selection and visible widgets. Edit rights decide
 * which actions are offered and can be switched while a view is open. The last tests hold one page
 * inside the screen and follow it as the selection and the data change.
 */
#include <gtest/gtest.h>

#include <QDragEnterEvent>

#include <QMimeData>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "TeachersFixture.h"
#include "services/core/AppNotifications.h"
#include "services/programme/YearService.h"
#include "support/TestSupport.h"
#include "views/teachers/TeacherDetailView.h"
#include "views/teachers/TeacherFormView.h"
#include "views/teachers/TeacherStudentsTab.h"
#include "views/teachers/TeachersListModel.h"
#include "views/teachers/TeachersScreen.h"
#include "views/teachers/TeachersView.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/PersonAvatarView.h"

namespace {

class TeachersViewTest : public TeachersFixture
{
protected:
    // Lists the entries of one teacher's context menu in their order, without separators. The view
    // may give no menu at all, which comes out as an empty list. The menu is made without a
    // parent, so the unique_ptr owns it and deletes it on return.
    QStringList menuOf(TeachersView& view, const QString& id)
    {
        std::unique_ptr<QMenu> menu(view.contextMenuFor(id, nullptr));
        QStringList texts;
        if (menu) {
            for (QAction* action : menu->actions()) {
                if (!action->isSeparator()) {
                    texts.append(action->text());
                }
            }
        }
        return texts;
    }

    MessageBoxes::ScopedAnswers m_answers;
};

TEST_F(TeachersViewTest, ContextMenusFollowHistoryInactivityAndTheOwnProfile)
{
    const QString year = addYear(QStringLiteral("2025-2026"), true);
    const QString course = addCourse(year, QStringLiteral("Algèbre"), QStringLiteral("AL"));
    const QString withHistory = addTeacher(QStringLiteral("A"), QStringLiteral("Histoire"));
    const QString free = addTeacher(QStringLiteral("B"), QStringLiteral("Libre"));
    const QString inactiveWith = addTeacher(QStringLiteral("C"), QStringLiteral("Parti"), QStringLiteral("2025-01-10"));
    const QString inactiveFree = addTeacher(QStringLiteral("D"), QStringLiteral("Passé"), QStringLiteral("2025-01-10"));
    const QString mine = addTeacher(QStringLiteral("E"), QStringLiteral("Moi"));
    // A link to a course is what makes a teacher's history. The two teachers left out of this loop
    // are the ones that the cases below expect to be deletable.
    for (const QString& t : { withHistory, inactiveWith, mine }) {
        link(course, t, year, QStringLiteral("titulaire"));
    }
    m_settings.setString(QStringLiteral("app.personalTeacherId"), mine);
    // Set before the view is built, because the two inactive teachers would otherwise have no rows
    // and rowOf() would have nothing to find.
    m_settings.setBool(QStringLiteral("filter.teachers.showInactive"), true);
    load();
    TeachersView view(*m_store, *m_access, m_settings);
    QAbstractItemModelTester tester(view.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    view.resize(360, 500);
    view.show();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !m_store->isLoading(); }));

    const QString edit = QStringLiteral("Modifier");
    // Deletion is offered just where there is no history, and an inactive teacher gets
    // reactivation in place of being marked inactive. The personal teacher is active with history,
    // like the first one, yet is offered editing alone.
    const struct
    {
        QString id;
        QStringList expected;
    } cases[] = {
        { withHistory, { edit, QStringLiteral("Marquer inactif…") } },
        { free, { edit, QStringLiteral("Supprimer") } },
        { inactiveWith, { edit, QStringLiteral("Réactiver") } },
        { inactiveFree, { edit, QStringLiteral("Réactiver"), QStringLiteral("Supprimer") } },
        { mine, { edit } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(menuOf(view, c.id), c.expected) << c.id.toStdString();
    }
    // The personal teacher comes first with the badge; inactive rows carry their day.
    EXPECT_EQ(view.model()->index(0).data(TeachersListModel::IdRole).toString(), mine);
    EXPECT_TRUE(view.model()->index(0).data(TeachersListModel::PersonalRole).toBool());
    const int parti = view.model()->rowOf(inactiveWith);
    // The stored day 2025-01-10 is shown in the French order, as 10/01/2025.
    EXPECT_EQ(view.model()->index(parti).data(TeachersListModel::InactiveLineRole).toString(),
        QStringLiteral("inactif depuis le 10/01/2025"));
    TestSupport::saveRender(view, QStringLiteral("teachers-list"), false);

    setSynchronised(true); // no rights: no menu at all
    EXPECT_TRUE(menuOf(view, withHistory).isEmpty());
}

TEST_F(TeachersViewTest, SearchAndInactiveFilterPruneTheSelection)
{
    const QString ana = addTeacher(QStringLiteral("Ana"), QStringLiteral("Bel"));
    const QString old = addTeacher(QStringLiteral("Old"), QStringLiteral("Timer"), QStringLiteral("2024-01-01"));
    load();
    TeachersView view(*m_store, *m_access, m_settings);
    view.show();
    // One of the two teachers is inactive and the filter starts off, so a single row shows. The
    // control that reveals the other is on screen all the same.
    EXPECT_EQ(view.model()->rowCount(), 1);
    EXPECT_TRUE(find(view, QStringLiteral("teachers.list.show-inactive"))->isVisibleTo(&view));
    // The view follows the setting by itself: the second row is there on the next line, with no
    // reload and no wait.
    m_settings.setBool(QStringLiteral("filter.teachers.showInactive"), true);
    EXPECT_EQ(view.model()->rowCount(), 2);
    view.setSelection({ ana, old });
    // The text matches Timer and not Ana Bel. Ana's row is hidden and drops out of the selection,
    // so that no action can reach a teacher who is not on screen.
    view.setSearchText(QStringLiteral("tim"));
    EXPECT_EQ(view.selection(), QStringList { old });
    // Emptying the search brings Ana's row back but not her place in the selection, which stays
    // with the one teacher left.
    view.setSearchText(QString());
    EXPECT_EQ(view.selection(), QStringList { old });
    view.setSearchText(QStringLiteral("zzz"));
    EXPECT_TRUE(find(view, QStringLiteral("teachers.list.no-results"))->isVisibleTo(&view));
}

// The list fills its frame; scrolled to its end, it shows its last row above the
// floating add button.
TEST_F(TeachersViewTest, TheLastRowScrollsAboveTheAddButton)
{
    // Numbers are padded to two digits, Nom00 to Nom19, so the order by name is also the order by
    // number. Twenty rows are more than a view 400 pixels high can show, which gives the list
    // something to scroll.
    for (int i = 0; i < 20; ++i) {
        addTeacher(QStringLiteral("Prénom%1").arg(i), QStringLiteral("Nom%1").arg(i, 2, 10, QLatin1Char('0')));
    }
    load();
    TeachersView view(*m_store, *m_access, m_settings);
    view.resize(360, 400);
    view.show();
    QWidget* add = find(view, QStringLiteral("teachers.list.add"));
    ASSERT_TRUE(add);
    // Shown, the list loads again; the button comes back once it has.
    ASSERT_TRUE(TestSupport::waitUntil([add]() { return add->isVisible(); }));
    QListView* list = view.listView();
    list->scrollToBottom();
    QApplication::processEvents();
    const QModelIndex last = view.model()->index(view.model()->rowCount() - 1, 0);
    // visualRect() is in the viewport's coordinates, so the row is mapped to the view before it is
    // compared with the place of the button.
    const QRect rect(list->viewport()->mapTo(&view, list->visualRect(last).topLeft()), list->visualRect(last).size());
    EXPECT_FALSE(rect.intersects(add->geometry())) << rect.bottom() << " " << add->geometry().top();
    // The rows reach down to the frame: no band is kept under the viewport.
    EXPECT_GE(list->viewport()->geometry().bottom(), list->height() - 1 - 2 * list->frameWidth());
    // Scrolled back to the top, the first row is at the top again.
    list->scrollToTop();
    QApplication::processEvents();
    // The room that lifts the last row above the button must not push the first row down.
    EXPECT_EQ(list->visualRect(view.model()->index(0, 0)).top(), 0);
}

// A teacher created from the list is selected and in view, also under a search: one
// that finds it stays, one that hides it is emptied and the window is told.
TEST_F(TeachersViewTest, ANewTeacherIsSelectedAndShownWhateverTheSearch)
{
    for (int i = 0; i < 20; ++i) {
        addTeacher(QStringLiteral("Prénom%1").arg(i), QStringLiteral("Nom%1").arg(i, 2, 10, QLatin1Char('0')));
    }
    load();
    TeachersView view(*m_store, *m_access, m_settings);
    view.resize(360, 400);
    view.show();
    // Waits for the row count as well as the flag, because isLoading() alone could also be false
    // before a load has begun.
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !m_store->isLoading() && view.model()->rowCount() == 20; }));
    // A search for Zed finds the new teacher Zed, so it stays and nothing is signalled. A search
    // for Nom1 does not find Zola, so it has to be emptied and reported once.
    const struct
    {
        const char* search;
        const char* lastName;
        bool cleared;
    } cases[] = { { "Zed", "Zed", false }, { "Nom1", "Zola", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        view.setSearchText(QString::fromLatin1(c.search));
        // Both spies are made after the search is typed, so signals caused by the typing are not
        // counted with those of the creation.
        QSignalSpy cleared(&view, &TeachersView::searchCleared);
        QSignalSpy selected(&view, &TeachersView::selectionChanged);
        view.requestCreate();
        QPointer<TeacherFormView> form = view.findChild<TeacherFormView*>();
        ASSERT_TRUE(form);
        find<QLineEdit>(*form, QStringLiteral("teachers.form.first-name"))->setText(QStringLiteral("Zoé"));
        find<QLineEdit>(*form, QStringLiteral("teachers.form.last-name"))->setText(QString::fromLatin1(c.lastName));
        find<QPushButton>(*form, QStringLiteral("teachers.form.save"))->click();
        ASSERT_TRUE(TestSupport::waitUntil([&]() { return form.isNull() || !form->isVisible(); }));
        ASSERT_EQ(view.selection().size(), 1);
        const QString id = view.selection().first();
        // Looks the selected id up in the store's full list, which the search does not narrow. The
        // last name then shows that the selected row is the new teacher and not one of the twenty
        // others.
        std::optional<Teacher> made;
        for (const Teacher& t : m_store->allTeachers()) {
            if (t.id == id) {
                made = t;
            }
        }
        ASSERT_TRUE(made);
        EXPECT_EQ(made->lastName, QString::fromLatin1(c.lastName));
        ASSERT_FALSE(selected.isEmpty());
        EXPECT_EQ(selected.last().at(0).toStringList(), QStringList { id });
        EXPECT_EQ(cleared.count(), c.cleared ? 1 : 0);
        // The row count shows whether the search still applies: kept, it leaves the one row for
        // Zed; emptied, the whole list is back.
        EXPECT_EQ(view.model()->rowCount() > 1, c.cleared);
        QListView* list = view.listView();
        // value(0) gives an invalid index when no row is selected, and the assertion catches that.
        // Reading the list's own selection checks more than view.selection(), as the row must be
        // marked on screen too.
        const QModelIndex shown = list->selectionModel()->selectedRows().value(0);
        ASSERT_TRUE(shown.isValid());
        // Lets pending layout and scrolling finish, so that the row's rectangle is final when it
        // is compared with the viewport.
        QApplication::processEvents();
        EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(shown)));
        // Removes a form that was hidden but not yet deleted, so findChild() in the next round
        // cannot return it. If the form is already gone, data() is null and delete does nothing.
        delete form.data();
    }
}

TEST_F(TeachersViewTest, FailedDeletionShowsTheStoreRefusal)
{
    const QString id = addTeacher(QStringLiteral("Ana"), QStringLiteral("Bel"));
    load();
    TeachersView view(*m_store, *m_access, m_settings);
    view.show();
    // History appears after the list computed what may be deleted.
    const QString year = addYear(QStringLiteral("2025-2026"), true);
    // The link goes to the database and nothing is loaded again, so the refusal has to come from
    // the store's own check at the moment of deletion.
    link(addCourse(year, QStringLiteral("C"), QStringLiteral("C")), id, year, QStringLiteral("titulaire"));
    MessageBoxes::pushNextAnswer(QMessageBox::DestructiveRole);
    view.confirmDeletion(*m_store->teacher(id));
    // The deletion runs after the question is answered and fails later, so the alert is polled.
    // The message must be the store's own text, and the teacher must still be there afterwards.
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return view.failureAlert()->message().has_value(); }));
    EXPECT_EQ(*view.failureAlert()->message(), TeachersViewModel::deletionRefusal());
    EXPECT_TRUE(m_store->teacher(id));
}

// The avatar of an editable page says what it would do: choose a portrait while the
// pointer is over it, take an image dragged onto it.
TEST_F(TeachersViewTest, TheAvatarShowsWhatItWouldDo)
{
    const QString id = addTeacher(QStringLiteral("Ana"), QStringLiteral("Bel"));
    load();
    YearService years(fixedQueue(*m_queue), m_settings);
    TeacherDetailView page(
        id, []() {}, *m_store, *m_access, years, *m_options, m_settings, TeacherDetailView::Navigation {});
    page.resize(760, 520);
    page.show();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return page.hasLoaded(); }));
    auto* avatar = page.findChild<PersonAvatarView*>();
    ASSERT_NE(avatar, nullptr);
    using O = PersonAvatarView::Overlay;
    EXPECT_EQ(avatar->overlay(), O::None);
    // Events are built and sent to the widget directly, so the result does not depend on where the
    // real pointer is. sendEvent() returns once the event is handled, which is why the overlay can
    // be read on the next line.
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QApplication::sendEvent(avatar, &enter);
    EXPECT_EQ(avatar->overlay(), O::Choose);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(avatar, &leave);
    EXPECT_EQ(avatar->overlay(), O::None);
    // The edit right lost while the pointer is over it takes the offer away.
    QApplication::sendEvent(avatar, &enter);
    // The offer has to be present before the right is taken away, or finding none afterwards would
    // prove nothing.
    ASSERT_EQ(avatar->overlay(), O::Choose);
    setSynchronised(true);
    EXPECT_EQ(avatar->overlay(), O::None);
    // Rights are given back because the drag below is tested on an editable page.
    setSynchronised(false);

    QTemporaryDir folder;
    QImage pixel(2, 2, QImage::Format_RGB32);
    pixel.fill(Qt::red);
    // The drag carries the address of a file and not image data, so a real picture is put behind
    // it.
    ASSERT_TRUE(pixel.save(folder.filePath(QStringLiteral("portrait.png"))));
    QMimeData image;
    image.setUrls({ QUrl::fromLocalFile(folder.filePath(QStringLiteral("portrait.png"))) });
    // The event keeps a pointer to the mime data and does not own it, so image has to outlive the
    // event.
    QDragEnterEvent drag(QPoint(4, 4), Qt::CopyAction, &image, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(avatar, &drag);
    EXPECT_EQ(avatar->overlay(), O::Drop);
    QDragLeaveEvent gone;
    QApplication::sendEvent(avatar, &gone);
    EXPECT_EQ(avatar->overlay(), O::None);
}

TEST_F(TeachersViewTest, TeacherPageShowsItsActionsAndTabs)
{
    const QString year = addYear(QStringLiteral("2025-2026"), true);
    const QString oldYear = addYear(QStringLiteral("2024-2025"), false);
    const QString c1 = addCourse(year, QStringLiteral("Algèbre"), QStringLiteral("AL"));
    const QString c2 = addCourse(year, QStringLiteral("Biologie"), QStringLiteral("BI"));
    const QString id = addTeacher(QStringLiteral("Ana"), QStringLiteral("Bel"));
    exec(QStringLiteral("UPDATE teachers SET email = 'ana@ecole.be' WHERE id = ?"), { id });
    // Algèbre is linked in both years and Biologie in the old one alone. For 2025-2026 the page
    // therefore shows one course in full and counts two links under the other years.
    link(c1, id, year, QStringLiteral("titulaire"), QStringLiteral("2025-09-01"), QStringLiteral("2026-01-31"));
    link(c1, id, oldYear, QStringLiteral("suppleant"));
    link(c2, id, oldYear, QStringLiteral("titulaire"));
    m_year = year;
    load();
    YearService years(fixedQueue(*m_queue), m_settings);
    // Declared before the page, so the reference held by the navigation callback stays valid for
    // as long as the page lives.
    QString opened;
    TeacherDetailView::Navigation navigation;
    navigation.toCourse = [&](const QString& course) { opened = course; };
    TeacherDetailView page(
        id, []() {}, *m_store, *m_access, years, *m_options, m_settings, navigation);
    page.resize(760, 520);
    page.show();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return page.hasLoaded(); }));
    // The address shows whole, with room to break before "@" and ".".
    EXPECT_EQ(find<QLabel>(page, QStringLiteral("teachers.detail.email"))->text().remove(QChar(0x200B)),
        QStringLiteral("ana@ecole.be"));
    // The links count as history, so the page offers to mark the teacher inactive and hides
    // deletion. The lock is hidden as well, because an offline database allows everything.
    EXPECT_TRUE(find(page, QStringLiteral("teachers.detail.mark-inactive"))->isVisibleTo(&page));
    EXPECT_FALSE(find(page, QStringLiteral("teachers.detail.delete"))->isVisibleTo(&page));
    EXPECT_FALSE(find(page, QStringLiteral("teachers.detail.lock"))->isVisibleTo(&page));

    QStandardItemModel* courses = page.coursesModel();
    ASSERT_EQ(courses->rowCount(), 3); // the year's header, its course, the other years
    EXPECT_EQ(courses->item(0)->text(), QStringLiteral("2025-2026"));
    // The second line of the row gives the code, the role and the dates of the link. 2025-09-01 to
    // 2026-01-31 becomes du 01/09 au 31/01, with the years left out.
    EXPECT_EQ(courses->item(1)->text(), QStringLiteral("Algèbre\nAL · titulaire · du 01/09 au 31/01"));
    EXPECT_EQ(courses->item(2)->text(), QStringLiteral("Autres années (2)"));
    // French uses the singular for zero, so 0 étudiant has no s while 2 étudiants does.
    EXPECT_EQ(TeacherStudentsTab::studentCount(0), QStringLiteral("0 étudiant"));
    EXPECT_EQ(TeacherStudentsTab::studentCount(2), QStringLiteral("2 étudiants"));
    page.tabs()->setCurrentIndex(0);
    TestSupport::saveRender(page, QStringLiteral("teachers-page"), false);

    // Return on a course row opens the course, as a click does.
    auto* tree = page.findChild<QTreeView*>(QStringLiteral("teachers.detail.courses"));
    ASSERT_TRUE(tree);
    // Row 1 is the course. Row 0 is the year's header, which has no course to open.
    tree->setCurrentIndex(courses->index(1, 0));
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_EQ(opened, c1);

    setSynchronised(true);
    // The page is already open when the rights go, and it has to swap the edit button for the lock
    // without being built again.
    EXPECT_TRUE(find(page, QStringLiteral("teachers.detail.lock"))->isVisibleTo(&page));
    EXPECT_FALSE(find(page, QStringLiteral("teachers.detail.edit"))->isVisibleTo(&page));
}

// At the narrowest detail column and at a usual one, the page shows its header and its
// tabs whole: a long address breaks over lines and every tab's title stays in its bar.
TEST_F(TeachersViewTest, TeacherPageFitsANarrowColumn)
{
    const QString year = addYear(QStringLiteral("2025-2026"), true);
    const QString id = addTeacher(QStringLiteral("Éloïse-Marguerite"), QStringLiteral("Delacroix-Montgomery"));
    exec(QStringLiteral("UPDATE teachers SET email = "
                        "'eloise-marguerite.delacroix-montgomery@haute-ecole-provinciale.be' WHERE id = ?"),
        { id });
    m_year = year;
    load();
    YearService years(fixedQueue(*m_queue), m_settings);
    // The window's detail column places its page by hand, whatever the page asks.
    QWidget column;
    // The column is the parent and deletes the page. No layout holds it, so each change of the
    // column's size below is followed by setGeometry().
    auto* page = new TeacherDetailView(
        id, []() {}, *m_store, *m_access, years, *m_options, m_settings, {}, &column);
    column.show();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return page->hasLoaded(); }));
    // The narrow width comes first and the usual one last. The check for icons after the loop
    // relies on this order, since it reads the page as it stands at 560.
    for (const int width : { 240, 560 }) {
        SCOPED_TRACE(width);
        column.resize(width, 600);
        page->setGeometry(column.rect());
        QTest::qWait(50); // the header places its parts for the width, then lays them out
        // A minimum width on the page would make it wider than asked, and the checks below would
        // then run at another size than the one named in the trace.
        ASSERT_EQ(page->width(), width);
        EXPECT_EQ(TestSupport::fitFindings(column), "");
        // Either the bar shows every tab whole, or a picker names them in its place.
        const QTabBar* bar = page->tabs()->tabBar();
        auto* picker = find<QComboBox>(*page, QStringLiteral("teachers.detail.tab-picker"));
        ASSERT_TRUE(picker);
        // Comparing the two flags for difference demands that exactly one of them is shown:
        // neither both at once nor none.
        EXPECT_NE(bar->isVisible(), picker->isVisible());
        if (bar->isVisible()) {
            for (int i = 0; i < bar->count(); ++i) {
                // tabRect() uses the bar's own coordinates, so a tab that overflows or has been
                // scrolled away lies partly outside rect().
                EXPECT_TRUE(bar->rect().contains(bar->tabRect(i)))
                    << bar->tabText(i).toStdString() << " " << bar->tabRect(i).right() << " in " << bar->width();
            }
        } else {
            EXPECT_EQ(picker->count(), bar->count());
            picker->setCurrentIndex(2);
            // setCurrentIndex() changes the box without sending activated(), which Qt keeps for a
            // choice made by the user. The signal is therefore emitted by hand to make the page
            // switch its tab.
            Q_EMIT picker->activated(2);
            EXPECT_EQ(page->tabs()->currentIndex(), 2);
        }
    }
    // Where there is room, the tabs carry their icons again.
    EXPECT_FALSE(page->tabs()->tabIcon(0).isNull());
}

TEST_F(TeachersViewTest, SectionKeepsOnePageAcrossSelectionsAndOpensOtherRecords)
{
    const QString ana = addTeacher(QStringLiteral("Ana"), QStringLiteral("Bel"));
    const QString bob = addTeacher(QStringLiteral("Bob"), QStringLiteral("Cru"));
    load();
    YearService years(fixedQueue(*m_queue), m_settings);
    TeachersScreen screen(*m_store, *m_access, years, *m_options, m_settings);
    QWidget column;
    screen.resize(400, 600);
    screen.show();

    QList<QStringList> reported;
    // Connected before the selection is made, so that the first report is caught.
    QObject::connect(&screen, &SectionColumns::selectionChanged, [&](const QStringList& ids) { reported << ids; });
    screen.list()->setSelection({ ana });
    ASSERT_FALSE(reported.isEmpty());
    EXPECT_EQ(reported.last(), QStringList { ana });

    // The widget that makeDetail() returns is owned by this pointer. The column is declared
    // earlier and so destroyed later, by which time both holders are gone.
    std::unique_ptr<QWidget> first(screen.makeDetail({ ana }, &column));
    ASSERT_TRUE(screen.page());
    TeacherDetailView* page = screen.page();
    EXPECT_EQ(page->teacherId(), ana);
    // The next column takes the same page with the new id.
    std::unique_ptr<QWidget> second(screen.makeDetail({ bob }, &column));
    // The page is moved and not built again: the same object now has the new teacher and sits in
    // the second holder. The first holder still exists, so the page must have left it, or it would
    // be deleted along with it.
    EXPECT_EQ(screen.page(), page);
    EXPECT_EQ(page->teacherId(), bob);
    EXPECT_EQ(page->parentWidget(), second.get());

    // Several teachers: no page, the window's summary lists their names in list order.
    EXPECT_EQ(screen.makeDetail({ ana, bob }, &column), nullptr);
    EXPECT_FALSE(screen.page());
    // The ids are passed with Bob first, so the order of the rows cannot come from the argument. A
    // teacher has no code in the summary, hence the optional without a value.
    const QList<SelectionSummaryModel::Row> rows = screen.summaryRows({ bob, ana });
    ASSERT_EQ(rows.size(), 2);
    EXPECT_FALSE(rows.at(0).code.has_value());
    EXPECT_EQ(rows.at(0).name, QStringLiteral("Ana Bel"));
    EXPECT_EQ(rows.at(1).name, QStringLiteral("Bob Cru"));

    // The create command arrives through the window: one form, even when asked twice.
    screen.createRequested(QString());
    screen.createRequested(QString());
    const QList<TeacherFormView*> forms = screen.findChildren<TeacherFormView*>();
    ASSERT_EQ(forms.size(), 1);
    // The single form is for a new teacher, although two were selected just before.
    EXPECT_FALSE(forms.first()->isEditing());
    forms.first()->reject();
}

// The page follows the data it shows: a course-team write made elsewhere (the course
// form) reads its lists again, and a new identity of the data (a synchronisation
// round, a change of the options catalogue) gives a new page with its first state.
TEST_F(TeachersViewTest, ThePageFollowsTeamWritesAndStartsAnewAfterARound)
{
    const QString year = addYear(QStringLiteral("2025-2026"), true);
    const QString algebra = addCourse(year, QStringLiteral("Algèbre"), QStringLiteral("AL"));
    const QString biology = addCourse(year, QStringLiteral("Biologie"), QStringLiteral("BI"));
    const QString chemistry = addCourse(year, QStringLiteral("Chimie"), QStringLiteral("CH"));
    const QString ana = addTeacher(QStringLiteral("Ana"), QStringLiteral("Bel"));
    link(algebra, ana, year, QStringLiteral("titulaire"));
    m_year = year;
    load();
    YearService years(fixedQueue(*m_queue), m_settings);
    TestSupport::await(years.loadYears());
    TeachersScreen screen(*m_store, *m_access, years, *m_options, m_settings);
    int teamRevision = 0;
    QString identity = QStringLiteral("0|0");
    // The screen gets two functions to call, not two values: a counter of team writes and a text
    // that stands for the identity of the data. The test changes the variables and then calls
    // teamsChanged() or dataChanged().
    screen.followRevisions([&]() { return teamRevision; }, [&]() { return identity; });
    screen.resize(760, 600);
    screen.show();
    QWidget column;
    auto* holder = screen.makeDetail({ ana }, &column);
    column.resize(760, 600);
    column.show();
    ASSERT_TRUE(screen.page());
    // Joins the first line of each row, which leaves out the code and role below the name. Without
    // a page the result is an empty text, so a wait on it runs out of time instead of using a null
    // pointer.
    const auto courses = [&]() {
        QStringList names;
        if (TeacherDetailView* page = screen.page()) {
            QStandardItemModel* model = page->coursesModel();
            for (int row = 0; row < model->rowCount(); ++row) {
                names.append(model->item(row)->text().section(QLatin1Char('\n'), 0, 0));
            }
        }
        return names.join(QStringLiteral(", "));
    };
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return screen.page()->hasLoaded(); }));
    EXPECT_EQ(courses(), QStringLiteral("2025-2026, Algèbre"));

    // One kind of change and what it should do to the page. A kept page stays on the tab it had,
    // and a new one starts on the first, so newPage settles both checks.
    struct Change
    {
        const char* what;
        std::function<void()> write;
        bool newPage;
        const char* shown;
    };
    // The cases run in order on the same database and their rows add up, so the second expects
    // Biologie from the first as well as its own Chimie.
    const QList<Change> changes {
        { "a team write from the course form",
            [&]() {
                // The row is written before the counter moves and the screen is told. Told
                // earlier, the page could read its lists again without the new course.
                link(biology, ana, year, QStringLiteral("titulaire"));
                ++teamRevision;
                screen.teamsChanged();
            },
            false,
            "2025-2026, Algèbre, Biologie" },
        { "a synchronisation round",
            [&]() {
                // Comes in through a second connection, as from outside the store. Nothing but the
                // change of identity from 0|0 to 1|0 tells the screen that the data is new.
                execOnOtherConnection(QStringLiteral("INSERT INTO course_teachers (course_id, teacher_id, year_id, "
                                                     "role) VALUES ('%1', '%2', '%3', 'titulaire')")
                                          .arg(chemistry, ana, year));
                identity = QStringLiteral("1|0");
                screen.dataChanged();
            },
            true,
            "2025-2026, Algèbre, Biologie, Chimie" },
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        // If the page is replaced and deleted, this pointer turns null instead of dangling, and
        // the comparison with the new page still works.
        QPointer<TeacherDetailView> before = screen.page();
        // Leaves the first tab so that the two outcomes can be told apart: tab 2 survives on a
        // kept page and is lost on a new one.
        before->tabs()->setCurrentIndex(2);
        change.write();
        ASSERT_TRUE(screen.page());
        // Checked straight after the write, so the page has to be kept or replaced within the
        // call. Its course list may follow later and is waited for below.
        EXPECT_EQ(screen.page() != before.data(), change.newPage);
        EXPECT_EQ(screen.page()->tabs()->currentIndex(), change.newPage ? 0 : 2);
        // Even a new page goes into the holder that the column already has, so the window need not
        // ask for its detail again.
        EXPECT_EQ(screen.page()->parentWidget(), holder);
        EXPECT_TRUE(TestSupport::waitUntil([&]() { return courses() == QString::fromUtf8(change.shown); }))
            << courses().toStdString();
    }
    // The holder was not put in a smart pointer, so it is deleted by hand while the column and the
    // screen still exist.
    delete holder;
}

} // namespace
