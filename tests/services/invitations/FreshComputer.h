#pragma once

#include "platform/SettingsKeys.h"
#include "services/invitations/InvitationJoin.h"
#include "support/SyncComputer.h"
#include "support/TestSupport.h"

const QString enabledKey = QStringLiteral("sync.enabled");

// A computer that was never set up: no address, no key, switched off.
struct FreshComputer : SyncComputer
{
    explicit FreshComputer(const SchoolServer& server)
        : SyncComputer(server, QStringLiteral("unused"))
    {
        settings.remove(SettingsKeys::syncServerURL);
        settings.setBool(enabledKey, false);
        TestSupport::await(secrets->remove(SyncService::keyService(), SyncService::keyAccount()));
        TestSupport::await(sync->loadDeviceKey());
    }

    std::optional<QByteArray> key() const
    {
        return secrets->item(SyncService::keyService(), SyncService::keyAccount());
    }
    InvitationJoin::Services services() { return { &settings, sync.get(), fixedQueue(*queue), &kept }; }

    // Where this computer's refused keys wait while no screen holds them.
    KeptInvitationKey kept;
};
