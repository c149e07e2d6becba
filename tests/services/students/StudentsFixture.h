#pragma once

#include <memory>

#include <QDir>
#include <QFile>

#include "services/access/EditAccess.h"
#include "services/core/ApplicationFolder.h"
#include "services/core/DatabaseService.h"
#include "services/core/StoreLoads.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "services/students/StudentsViewModel.h"
#include "support/SchoolFixture.h"
#include "support/TemporaryAppFolders.h"
#include "support/TestSupport.h"

// A small school: two years (2024-2025 and the active 2025-2026), the students store
// over its own database service, year service, options and settings, and a data
// folder of its own for photos and documents. Its edit access service is not
// synchronised (every change allowed) unless a test publishes another context.
class StudentsFixture : public SchoolFixture
{
protected:
    void SetUp() override
    {
        SchoolFixture::SetUp();
        m_lastYear = addYear(QStringLiteral("2024-2025"), false);
        m_year = addYear(QStringLiteral("2025-2026"), true);
        m_service = m_database.get();
        m_years = std::make_unique<YearService>(fixedQueue(m_service->queue()), m_settings);
        TestSupport::await(m_years->loadYears());
        m_options = std::make_unique<ActiveOptions>(m_settings);
        m_access = std::make_unique<EditAccess>(fixedQueue(m_service->queue()), m_settings);
        EditAccess::Loaded offline;
        offline.context.synchronised = false;
        m_access->publish(offline, m_year);
        StudentsCollaborators c;
        c.access = m_access.get();
        c.years = m_years.get();
        c.options = m_options.get();
        c.settings = &m_settings;
        c.currentTeacherId = [this]() { return m_teacher; };
        m_store = std::make_unique<StudentsViewModel>(*m_service, nullptr, m_loads, c);
    }

    void TearDown() override
    {
        m_store.reset();
        m_access.reset();
        m_years.reset();
        SchoolFixture::TearDown();
    }

    void load() { TestSupport::await(m_store->loadStudents()); }

    QString addCodedStudent(const QString& code, const QString& last, const QString& first, const QVariant& gender = {})
    {
        const QString id = addStudent(last, first, QVariant());
        exec(QStringLiteral("UPDATE students SET internal_code = ?, gender = ? WHERE id = ?"), { code, gender, id });
        return id;
    }

    // A file in the data folder, with some bytes.
    QString writeDataFile(const QString& relative)
    {
        const QString path = ApplicationFolder::fileFor(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("x");
        return path;
    }

    std::optional<Student> rosterStudent(const QString& id) const { return m_store->students().find(id); }

    TemporaryAppFolders m_folders;
    QString m_lastYear;
    QString m_year;
    std::optional<QString> m_teacher;
    StoreLoads m_loads;
    DatabaseService* m_service = nullptr;
    std::unique_ptr<YearService> m_years;
    std::unique_ptr<ActiveOptions> m_options;
    std::unique_ptr<EditAccess> m_access;
    std::unique_ptr<StudentsViewModel> m_store;
};
