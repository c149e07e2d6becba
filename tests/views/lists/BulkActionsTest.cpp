/*
 * Runs bulk operations through a BulkActionState and checks what its presentation puts on screen,
 * finding the message boxes by the object names of their buttons. The fixture attaches the
 * presentation to a visible host, and its helper spins the event loop until the state reports that
 * an operation has finished. Small coroutines stand in for operations that answer, throw, or end
 * late. The last tests cover the identity of link requests and the buttons and refills made from a
 * QMenu.
 */
#include <memory>

#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include "platform/AppError.h"
#include "support/TestSupport.h"
#include "views/lists/BulkActionPresentation.h"
#include "views/lists/BulkActionState.h"
#include "views/lists/BulkMenuButtons.h"

namespace {

QB_DECLARE_ERROR(StudentsError, AppError)

QCoro::Task<std::optional<QString>> reply(std::optional<QString> text)
{
    co_return text;
}

QCoro::Task<std::optional<QString>> failWith(QString message)
{
    throw StudentsError(message);
    // Never reached, yet needed: a co_return in the body makes this a coroutine, so the exception
    // is kept in the task and surfaces when it is awaited, not at the call.
    co_return std::nullopt;
}

// Both pointers are borrowed and must stay valid until the gate fires; the flag is raised only
// once the coroutine has resumed.
QCoro::Task<std::optional<QString>> lateReply(QTimer* gate, bool* released)
{
    co_await qCoro(gate, &QTimer::timeout);
    *released = true;
    co_return QStringLiteral("trop tard");
}

// The counter is taken by value, so the coroutine frame shares its ownership and the count can
// still be raised after the lambda that started it is gone.
QCoro::Task<> count(std::shared_ptr<int> runs)
{
    ++*runs;
    co_return;
}

QCoro::Task<> failAction(std::shared_ptr<int> runs, QString message)
{
    ++*runs;
    throw StudentsError(message);
    co_return;
}

// The open message box of `host` holding a button named `buttonId`.
QPushButton* visibleButton(QWidget& host, const QString& buttonId)
{
    for (QMessageBox* box : host.findChildren<QMessageBox*>()) {
        // A closed box can still be a child of the host, so visibility, not existence, decides
        // whether it counts.
        if (box->isVisible()) {
            if (auto* button = box->findChild<QPushButton*>(buttonId)) {
                return button;
            }
        }
    }
    return nullptr;
}

// A box is a window of its own even with a parent, so window() on its button gives the box and not
// the host. Null passes through.
QMessageBox* boxOf(QPushButton* button)
{
    return button ? qobject_cast<QMessageBox*>(button->window()) : nullptr;
}

class BulkActions : public ::testing::Test
{
protected:
    // Declared before the host, so it is destroyed after it: the host and its child boxes go while
    // the state still exists.
    BulkActionState state;
    QWidget host;
    std::shared_ptr<int> runs = std::make_shared<int>(0);

    void SetUp() override
    {
        host.resize(400, 300);
        host.show();
        attachBulkActionPresentation(state, &host);
    }

    void runAndWait(BulkActionState::Operation operation)
    {
        bool finished = false;
        // Connected before the run starts, so that an operation finishing at once is not missed.
        auto connection = QObject::connect(&state, &BulkActionState::operationFinished, [&]() { finished = true; });
        state.run(std::move(operation));
        // A fatal assertion returns only from this helper; the test that called it goes on.
        ASSERT_TRUE(TestSupport::waitUntil([&]() { return finished; }));
        QObject::disconnect(connection);
    }
};

} // namespace

TEST_F(BulkActions, ReportsTextsKeepsTheLastOnNothingAndWordsFailures)
{
    runAndWait([]() { return reply(QStringLiteral("2 étudiants ignorés : déjà archivés.")); });
    EXPECT_EQ(state.message(), QString("2 étudiants ignorés : déjà archivés."));
    QPushButton* ok = visibleButton(host, "nav.bulk-message.ok");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(boxOf(ok)->text(), QStringLiteral("2 étudiants ignorés : déjà archivés."));
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));

    // No text is not an empty text: the report of the first run stays in place.
    runAndWait([]() { return reply(std::nullopt); });
    EXPECT_EQ(state.message(), QString("2 étudiants ignorés : déjà archivés."));

    runAndWait([]() { return failWith(QStringLiteral("Étudiant introuvable.")); });
    EXPECT_EQ(state.message(), QString("L'opération a échoué : Étudiant introuvable."));
    // The button is looked up again, since the new report may be shown in another box than the one
    // `ok` belongs to.
    EXPECT_EQ(boxOf(visibleButton(host, "nav.bulk-message.ok"))->text(), *state.message());

    visibleButton(host, "nav.bulk-message.ok")->click();
    EXPECT_FALSE(state.message());
    // The message is cleared within the click, while the box is allowed some turns of the event
    // loop to go away.
    EXPECT_TRUE(TestSupport::waitUntil([&]() { return !visibleButton(host, "nav.bulk-message.ok"); }));
}

TEST_F(BulkActions, AnEmptyReportStillShowsTheAlert)
{
    // This optional holds a null string, so it has a value: presence decides whether the alert
    // shows, not length.
    runAndWait([]() { return reply(QString()); });
    ASSERT_TRUE(state.message());
    EXPECT_NE(visibleButton(host, "nav.bulk-message.ok"), nullptr);
}

TEST_F(BulkActions, ConfirmingRunsTheActionAndSuccessSaysNothing)
{
    // A local copy lets the lambda own a share of the counter; capturing the member would capture
    // the fixture pointer instead.
    const auto runs = this->runs;
    state.setConfirmation(BulkActionState::makeConfirmation(QStringLiteral("Supprimer 3 étudiants ?"),
        QStringLiteral("Cette action est irréversible."),
        QStringLiteral("Supprimer"),
        [runs]() { return count(runs); }));
    // The box is expected as soon as the confirmation is set, with no event loop turn in between.
    QPushButton* confirm = visibleButton(host, "nav.bulk-confirm.confirm");
    ASSERT_NE(confirm, nullptr);
    QMessageBox* box = boxOf(confirm);
    EXPECT_EQ(box->text(), QStringLiteral("Supprimer 3 étudiants ?"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("Cette action est irréversible."));
    EXPECT_EQ(box->buttonRole(confirm), QMessageBox::DestructiveRole);
    QPushButton* cancel = visibleButton(host, "nav.bulk-confirm.cancel");
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("Annuler"));
    // Escape must act as Cancel, never as the destructive button.
    EXPECT_EQ(box->escapeButton(), cancel);

    confirm->click();
    EXPECT_TRUE(TestSupport::waitUntil([&]() { return *runs == 1; }));
    EXPECT_FALSE(state.confirmation());
    EXPECT_FALSE(state.message());
    EXPECT_EQ(visibleButton(host, "nav.bulk-message.ok"), nullptr);
}

TEST_F(BulkActions, AFailedConfirmedActionIsReported)
{
    const auto runs = this->runs;
    state.setConfirmation(BulkActionState::makeConfirmation(
        QStringLiteral("Supprimer ?"), QString(), QStringLiteral("Supprimer"), [runs]() {
            return failAction(runs, QStringLiteral("La base est verrouillée."));
        }));
    visibleButton(host, "nav.bulk-confirm.confirm")->click();
    // Waits for the message and not for the counter, which goes up before the exception is thrown.
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return state.message().has_value(); }));
    EXPECT_EQ(*state.message(), QStringLiteral("L'opération a échoué : La base est verrouillée."));
    EXPECT_NE(visibleButton(host, "nav.bulk-message.ok"), nullptr);
}

TEST_F(BulkActions, CancellingRunsNothingAndKeepsTheReport)
{
    state.setMessage(QStringLiteral("Rapport précédent"));
    visibleButton(host, "nav.bulk-message.ok"); // shown
    const auto runs = this->runs;
    state.setConfirmation(BulkActionState::makeConfirmation(
        QStringLiteral("Supprimer ?"), QString(), QStringLiteral("Supprimer"), [runs]() { return count(runs); }));
    visibleButton(host, "nav.bulk-confirm.cancel")->click();
    // Gives an action started by mistake the chance to run before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(*runs, 0);
    EXPECT_FALSE(state.confirmation());
    EXPECT_EQ(state.message(), QString("Rapport précédent"));
}

TEST(BulkActionPresentationLifetime, AReportSetWhileTheListIsHiddenShowsWhenItIsShown)
{
    // The fixture is not used here, because it shows its host before attaching and this case needs
    // a hidden one.
    BulkActionState state;
    state.setMessage(QStringLiteral("3 cours archivés."));
    QWidget host;
    host.resize(300, 200);
    attachBulkActionPresentation(state, &host);
    EXPECT_EQ(visibleButton(host, "nav.bulk-message.ok"), nullptr);
    host.show();
    QPushButton* ok = visibleButton(host, "nav.bulk-message.ok");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(boxOf(ok)->text(), QStringLiteral("3 cours archivés."));
}

TEST(BulkActionPresentationLifetime, AnOperationEndingAfterTheStateIsGoneDoesNothing)
{
    auto state = std::make_unique<BulkActionState>();
    // The timer and the flag are locals of the test, so they outlive the state and the coroutine
    // can still use them after the reset.
    QTimer gate;
    gate.setSingleShot(true);
    bool released = false;
    state->run([&gate, &released]() { return lateReply(&gate, &released); });
    state.reset();
    // Started only once the state is destroyed, so the operation is sure to end without it.
    gate.start(5);
    EXPECT_TRUE(TestSupport::waitUntil([&]() { return released; }));
}

TEST(BulkLinkRequest, EachRequestHasAFreshIdentity)
{
    const auto first = BulkActionState::makeLinkRequest({ "a", "b" });
    const auto second = BulkActionState::makeLinkRequest({ "a", "b" });
    EXPECT_NE(first.id, second.id);
    EXPECT_FALSE(first.courseId);
}

TEST(BulkMenuButtonsTest, EveryEntryBecomesAButtonAndAnOpenSubmenuDelaysTheRefill)
{
    // Counts the fillings and is written into the submenu's entry, so a label tells which filling
    // it comes from.
    int generation = 0;
    const auto populate = [&generation](QMenu& menu) {
        ++generation;
        menu.addAction(QStringLiteral("Archiver"))->setObjectName(QStringLiteral("bulk.archive"));
        menu.addSeparator();
        QMenu* groups = menu.addMenu(QStringLiteral("Groupe"));
        groups->menuAction()->setObjectName(QStringLiteral("bulk.group"));
        groups->addAction(QStringLiteral("Génération %1").arg(generation));
    };
    QWidget host;
    auto* menu = new QMenu;
    populate(*menu);
    const QList<QWidget*> buttons = BulkMenuButtons::fromMenu(menu, &host);
    ASSERT_EQ(buttons.size(), 2) << "the separator is left out";
    EXPECT_EQ(buttons.at(0)->objectName(), QStringLiteral("bulk.archive"));
    auto* group = qobject_cast<QToolButton*>(buttons.at(1));
    ASSERT_NE(group, nullptr);
    ASSERT_NE(group->defaultAction(), nullptr);
    EXPECT_EQ(group->defaultAction()->menu<QMenu*>()->actions().first()->text(), QStringLiteral("Génération 1"));
    EXPECT_EQ(group->popupMode(), QToolButton::InstantPopup);
    // The menu was made without a parent; the host now owns it, along with the actions the buttons
    // use.
    EXPECT_EQ(menu->parent(), &host);

    // An open menu follows its sources, but not under an open submenu.
    QMenu open;
    populate(open);
    BulkMenuButtons::repopulate(open, populate);
    // Three entries and not six: the refill replaced the old ones. The first filling of this menu
    // was generation 2 and the refill was generation 3.
    ASSERT_EQ(open.actions().size(), 3);
    QMenu* shownSubmenu = open.actions().last()->menu<QMenu*>();
    EXPECT_EQ(shownSubmenu->actions().first()->text(), QStringLiteral("Génération 3"));
    shownSubmenu->popup(QPoint(10, 10));
    ASSERT_TRUE(shownSubmenu->isVisible());
    BulkMenuButtons::repopulate(open, populate);
    // With the submenu open the populate function is not even called, so the count stays at 3.
    EXPECT_EQ(generation, 3);
    shownSubmenu->hide();
    // Closing the submenu lets the postponed refill through, possibly on a later turn of the event
    // loop, hence the wait.
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return generation == 4; }));
    EXPECT_EQ(open.actions().size(), 3);
    EXPECT_EQ(open.actions().last()->menu<QMenu*>()->actions().first()->text(), QStringLiteral("Génération 4"));
}
