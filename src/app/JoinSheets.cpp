#include "app/JoinSheets.h"

#include <QWidget>

#include "services/join/JoinStore.h"
#include "services/sync/SyncService.h"
#include "views/join/JoinServerSheet.h"
#include "views/join/LinkToServerSheet.h"

namespace JoinSheets {

namespace {

QCoro::Task<> roundAfterJoin(SyncService* sync)
{
    co_await sync->syncBothWays();
}

} // namespace

void presentJoin(const AppEnvironment& environment, QWidget* host)
{
    QWidget* window = host ? host->window() : nullptr;
    if (window) {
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
    auto* sheet = new JoinServerSheet(
        deps, [sync]() { roundAfterJoin(sync); }, window);
    store->setParent(sheet);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

BulkActionPresentation::LinkSheetFactory linkSheet(const AppEnvironment& environment)
{
    const QueueSource queue = environment.queue;
    SyncService* sync = environment.sync;
    Settings* settings = environment.settings;
    return [queue, sync, settings](const BulkActionState::LinkRequest& request, QWidget* parent) -> QDialog* {
        auto* store = new JoinStore(queue);
        LinkFlow::Dependencies deps;
        deps.store = store;
        deps.sync = sync;
        deps.settings = settings;
        auto* sheet = new LinkToServerSheet(request, deps, LinkToServerSheet::onLinkedFor(*sync), parent);
        store->setParent(sheet);
        return sheet;
    };
}

} // namespace JoinSheets
