#pragma once

#include <memory>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTemporaryDir>

#include "models/programme/BranchCatalog.h"
#include "services/access/EditAccess.h"
#include "services/auth/AuthenticationService.h"
#include "services/preferences/PreferencesStore.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/Branches.h"
#include "services/programme/YearService.h"
#include "services/sync/SyncService.h"
#include "support/MemorySecretStore.h"
#include "support/SchoolFixture.h"
#include "support/TestSupport.h"
#include "views/preferences/PreferencesServices.h"
#include "views/widgets/MessageBoxes.h"

// A fresh school database with every service the settings window shows, offline.
class PreferencesFixture : public SchoolFixture
{
protected:
    // The order matters: m_branches is given m_access and m_options, which must exist by then, and
    // the access is refreshed before it is passed on. Each load is awaited, so a test starts with
    // options and years already in memory.
    void SetUp() override
    {
        SchoolFixture::SetUp();
        ASSERT_TRUE(m_appFolder.isValid());
        m_secrets = std::make_shared<MemorySecretStore>();
        m_sync = std::make_unique<SyncService>(m_settings, fixedQueue(*m_queue), m_secrets);
        m_access = std::make_unique<EditAccess>(fixedQueue(*m_queue), m_settings, inputs());
        TestSupport::await(m_access->refresh());
        m_options = std::make_unique<ActiveOptions>(m_settings);
        m_branches = std::make_unique<Branches>(fixedQueue(*m_queue), *m_access, *m_options);
        TestSupport::await(m_branches->load());
        m_years = std::make_unique<YearService>(fixedQueue(*m_queue), m_settings);
        TestSupport::await(m_years->loadYears());
        AuthenticationService::Dependencies auth;
        auth.secrets = m_secrets;
        auth.settings = &m_settings;
        m_auth = std::make_unique<AuthenticationService>(auth);
    }

    void TearDown() override
    {
        // The catalogue is shared by the whole process, so the launch values are put back under
        // its lock; an option archived or deleted by one test would otherwise still be so in the
        // next.
        QMutexLocker locker(&BranchCatalog::current().lock());
        BranchCatalog::current().store(BranchCatalog::launchValues());
    }

    // Synchronised or not, as the settings say at each refresh.
    EditAccess::Inputs inputs()
    {
        // The mode is asked of m_sync at each call and not captured, so a later switch is seen at
        // the next refresh. Without an m_sync the answer is not synchronised.
        return { [this]() { return m_sync && m_sync->mode() == SyncMode::Synchronised; },
            []() { return std::optional<QString>(); },
            []() { return QStringLiteral("2025-10-01"); } };
    }

    // Switches to synchronised mode with the caller rows given, then reloads the caller fields.
    void synchronise(const std::optional<QString>& caller, bool pending)
    {
        // Settings and caller rows are written first and the access is refreshed last, because the
        // refresh reads the mode that they bring about. Without a caller, no caller_teacher_id row
        // is written.
        m_secrets->setItem(SyncService::keyService(), SyncService::keyAccount(), "device-key");
        m_settings.setBool(QStringLiteral("sync.enabled"), true);
        m_settings.setString(QStringLiteral("sync.serverURL"), QStringLiteral("https://ecole.example/api/sync.php"));
        if (pending) {
            exec(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('caller_pending', '1')"));
        }
        if (caller) {
            exec(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('caller_teacher_id', ?)"),
                { *caller });
        }
        TestSupport::await(m_sync->upgradePreferences());
        TestSupport::await(m_access->refresh());
    }

    PreferencesServices services()
    {
        // The pointers stay owned by the fixture, so a view must not outlive the test. The struct
        // is returned by value, which lets a test replace one entry, such as the store, without
        // touching the others.
        PreferencesServices s;
        s.settings = &m_settings;
        s.auth = m_auth.get();
        s.years = m_years.get();
        s.branches = m_branches.get();
        s.options = m_options.get();
        s.access = m_access.get();
        s.sync = m_sync.get();
        s.store = &m_store;
        s.applicationFolder = m_appFolder.path();
        // The backup callback holds its own share of the queue, whereas the two panel callbacks
        // use the fixture through this.
        const std::shared_ptr<DatabaseQueue> queue = m_queue;
        s.backup.queue = [queue]() { return queue; };
        s.backup.applicationFolder = m_appFolder.path();
        // Both panels record their options in m_lastDialog and answer with m_nextChoice, which is
        // not cleared: it answers further panels until the test changes it.
        s.chooseFolder = [this](QWidget*, const FileDialogs::Options& options) {
            m_lastDialog = options;
            return m_nextChoice;
        };
        s.chooseFile = [this](QWidget*, const FileDialogs::Options& options) {
            m_lastDialog = options;
            return m_nextChoice;
        };
        return s;
    }

    template <typename T> static T* find(QWidget& root, const QString& id) { return root.findChild<T*>(id); }

    QTemporaryDir m_appFolder;
    std::shared_ptr<MemorySecretStore> m_secrets;
    // Declared before m_access so that it is destroyed after it, as the access asks it for the
    // mode.
    std::unique_ptr<SyncService> m_sync;
    std::unique_ptr<EditAccess> m_access;
    std::unique_ptr<ActiveOptions> m_options;
    std::unique_ptr<Branches> m_branches;
    std::unique_ptr<YearService> m_years;
    std::unique_ptr<AuthenticationService> m_auth;
    // Built before SetUp runs, so it takes a function that looks up m_queue when needed instead of
    // the queue itself.
    PreferencesStore m_store { [this]() -> DatabaseQueue& { return *m_queue; } };
    // What the next file or folder panel answers (none: cancelled).
    std::optional<QString> m_nextChoice;
    // The options of the last file panel the window asked for.
    FileDialogs::Options m_lastDialog;
    MessageBoxes::ScopedAnswers m_answers;
};
