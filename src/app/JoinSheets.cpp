/*
 * Presents the join sheet and builds link sheets from the application's services. Each sheet gets
 * a store of its own, made first because the sheet's dependencies point at it, then handed to the
 * sheet as a child so that both go together. A finished join runs a synchronisation in both
 * directions. Warnings that arrive without a sheet are routed to a main window found at that
 * moment.
 */
#include "app/JoinSheets.h"

#include <QApplication>
#include <QWidget>

#include "app/MainWindow.h"
#include "services/join/JoinStore.h"
#include "services/sync/SyncService.h"
#include "views/join/JoinServerSheet.h"
#include "views/join/LinkToServerSheet.h"
#include "views/widgets/MessageBoxes.h"

namespace JoinSheets {

namespace {

// Callers drop the returned task: a QCoro task starts at once and runs on without being awaited,
// so the round goes on after the sheet closes.
QCoro::Task<> roundAfterJoin(SyncService* sync)
{
    co_await sync->syncBothWays();
}

// A warning of a join or link written after its sheet went away, shown over the main
// window (the active one when there are several).
std::function<void(const QString&)> warnInMainWindow(const QString& title)
{
    return [title](const QString& warning) {
        // The cast gives null when no window is active or the active one is a dialog; the loop
        // then takes the first visible main window.
        QWidget* shown = qobject_cast<MainWindow*>(QApplication::activeWindow());
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!shown && qobject_cast<MainWindow*>(top) && top->isVisible()) {
                shown = top;
            }
        }
        // With no main window on screen the warning is dropped.
        if (!shown) {
            return;
        }
        MessageBoxes::open(shown,
            { title,
                warning,
                { { QStringLiteral("OK"), QMessageBox::AcceptRole, QStringLiteral("sync.join.warning.ok") } },
                QMessageBox::Warning },
            {});
    };
}

} // namespace

void presentJoin(const AppEnvironment& environment, QWidget* host)
{
    QWidget* window = host ? host->window() : nullptr;
    if (window) {
        // Only a visible sheet blocks a second one; a closed sheet still awaiting deletion does
        // not. Without a host there is nothing to search, and the sheet opens without a parent.
        for (JoinServerSheet* open : window->findChildren<JoinServerSheet*>()) {
            if (open->isVisible()) {
                return;
            }
        }
    }
    SyncService* sync = environment.sync;
    auto* store = new JoinStore(environment.queue);
    JoinFlow::Dependencies deps;
    deps.store = store;
    deps.sync = sync;
    deps.settings = environment.settings;
    deps.warnWithoutSheet = warnInMainWindow(QStringLiteral("Rattacher cet ordinateur au serveur"));
    auto* sheet = new JoinServerSheet(
        deps, [sync]() { roundAfterJoin(sync); }, window);
    store->setParent(sheet);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

BulkActionPresentation::LinkSheetFactory linkSheet(const AppEnvironment& environment)
{
    // The factory runs after this call returns, so it keeps copies of these members and not the
    // reference to the environment.
    const QueueSource queue = environment.queue;
    SyncService* sync = environment.sync;
    Settings* settings = environment.settings;
    return [queue, sync, settings](const BulkActionState::LinkRequest& request, QWidget* parent) -> QDialog* {
        auto* store = new JoinStore(queue);
        LinkFlow::Dependencies deps;
        deps.store = store;
        deps.sync = sync;
        deps.settings = settings;
        deps.warnWithoutSheet = warnInMainWindow(QStringLiteral("Rattacher au serveur"));
        auto* sheet = new LinkToServerSheet(request, deps, LinkToServerSheet::onLinkedFor(*sync), parent);
        store->setParent(sheet);
        return sheet;
    };
}

} // namespace JoinSheets
