#pragma once

#include <memory>

#include <QApplication>
#include <QMessageBox>

#include "services/access/EditAccess.h"
#include "services/exports/StudentSheetFixture.h"
#include "views/students/StudentRecordContext.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/MessageBoxes.h"

// The small school of the sheet loaders, with the students store's edit access
// service (not synchronised, so that every change is allowed, unless a test publishes
// another context) and the record's context over them. Files chosen and opened go through
// the two recorded hooks.
class StudentRecordFixture : public StudentSheetFixture
{
protected:
    void SetUp() override
    {
        StudentSheetFixture::SetUp();
        publish(false, std::nullopt, {});
        m_context.students = m_store.get();
        m_context.reads = StudentRecordReads(fixedQueue(m_service->queue()));
        m_context.access = m_access.get();
        m_context.options = m_options.get();
        m_context.settings = &m_settings;
        m_context.years = m_years.get();
        m_context.chooseFile = [this](QWidget*, const QString&, const QString&) { return m_nextFile; };
        m_context.openFile = [this](const QString& path) { m_opened.append(path); };
    }

    void TearDown() override
    {
        MessageBoxes::clearNextAnswers();
        StudentSheetFixture::TearDown();
    }

    // The edit context: synchronised (then nothing shared may change) or not, the
    // teacher known as "me", and that teacher's courses in the active year.
    void publish(bool synchronised, const std::optional<QString>& me, const QStringList& myCourses)
    {
        EditAccess::Loaded loaded;
        loaded.context.synchronised = synchronised;
        loaded.context.labelMe = me;
        loaded.context.me = me;
        for (const QString& course : myCourses) {
            TeamLink link;
            link.courseId = course;
            link.teacherId = *me;
            link.yearId = m_year;
            loaded.teamsByYear[m_year][course].append(link);
        }
        m_access->publish(loaded, m_year);
    }

    void refuse(const QString& when, const QString& table)
    {
        exec(QStringLiteral("CREATE TRIGGER refuse_%1_%2 %3 ON %2 BEGIN SELECT RAISE(ABORT, 'refusé'); END")
                 .arg(when.section(QLatin1Char(' '), 1).toLower(), table, when));
    }

    static std::optional<QString> alertText(const FailureAlert& alert) { return alert.message(); }

    StudentRecordContext m_context;
    std::optional<QString> m_nextFile;
    QStringList m_opened;
};
