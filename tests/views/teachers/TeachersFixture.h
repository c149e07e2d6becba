/*
 * Ties the teachers store, the edit rights and the active options to one test queue and one
 * settings object, so that views can be tested on working parts. The inputs are lambdas that read
 * the fixture's members when called, so a test changes the year or the synchronised state by
 * assigning a member. Rights have to be refreshed after such a change, which setSynchronised()
 * does and waits for.
 */
#pragma once

#include <memory>

#include <QAbstractButton>
#include <QWidget>

#include "platform/DateTexts.h"
#include "services/access/EditAccess.h"
#include "services/programme/ActiveOptions.h"
#include "services/teachers/TeachersViewModel.h"
#include "support/SchoolFixture.h"
#include "support/TemporaryAppFolders.h"
#include "support/TestSupport.h"

// A teachers store and edit rights over a fresh database, offline (everything
// allowed) unless `synchronised` is set before `SetUp` ends.
class TeachersFixture : public SchoolFixture
{
protected:
    void SetUp() override
    {
        SchoolFixture::SetUp();
        m_service = std::make_unique<DatabaseService>(m_folders.filePath(QStringLiteral("unused.db")));
        TeachersViewModel::Inputs inputs;
        inputs.queue = fixedQueue(*m_queue);
        inputs.settings = &m_settings;
        inputs.filter = []() { return OptionFilter(); };
        inputs.yearId = [this]() { return m_year; };
        inputs.currentTeacher = [this]() { return m_settings.stringValue(QStringLiteral("app.personalTeacherId")); };
        inputs.today = []() { return DateTexts::today(); };
        m_store = std::make_unique<TeachersViewModel>(*m_service, inputs, nullptr, m_loads);
        EditAccess::Inputs rights;
        rights.synchronised = [this]() { return m_synchronised; };
        rights.labelsYearId = [this]() { return m_year; };
        // Rights see a fixed day while the store above uses the real one. Tests of dates written
        // by the store therefore compare with DateTexts::today().
        rights.today = []() { return QStringLiteral("2025-10-01"); };
        m_access = std::make_unique<EditAccess>(fixedQueue(*m_queue), m_settings, rights);
        TestSupport::await(m_access->refresh());
        m_options = std::make_unique<ActiveOptions>(m_settings);
    }

    // Synchronised with no known caller: shared records are locked.
    void setSynchronised(bool synchronised)
    {
        // Assigned before refresh(), which reads it through the lambda given in SetUp().
        m_synchronised = synchronised;
        TestSupport::await(m_access->refresh());
    }

    void load() { TestSupport::await(m_store->loadTeachers()); }

    // Gives null when no widget of that name and type lies under root.
    template <typename T = QWidget> T* find(QWidget& root, const QString& name) { return root.findChild<T*>(name); }

    TemporaryAppFolders m_folders;
    StoreLoads m_loads;
    std::unique_ptr<DatabaseService> m_service;
    // Members are destroyed in reverse order, so the store goes before the service and the loads
    // it was built with.
    std::unique_ptr<TeachersViewModel> m_store;
    std::unique_ptr<EditAccess> m_access;
    std::unique_ptr<ActiveOptions> m_options;
    std::optional<QString> m_year;
    bool m_synchronised = false;
};
