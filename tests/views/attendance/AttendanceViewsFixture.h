/*
 * Gives view tests a base with a loaded courses store and a host widget on screen, added to the
 * attendance set-up. The two helper methods bundle pointers to these shared objects, so they are
 * of use only once SetUp has run. Their callbacks read and write the fixture's own fields, so a
 * view built from them must not outlive the fixture.
 */
#pragma once

#include <memory>

#include <QWidget>

#include "services/attendance/AttendanceFixture.h"
#include "services/courses/CoursesViewModel.h"
#include "views/attendance/AttendanceSessionFormView.h"
#include "views/attendance/AttendanceView.h"
#include "views/widgets/MessageBoxes.h"

// The attendance store's small school with the courses store beside it, loaded, and
// a shown host window for sheets.
class AttendanceViewsFixture : public AttendanceFixture
{
protected:
    void SetUp() override
    {
        AttendanceFixture::SetUp();
        CoursesViewModel::Dependencies deps;
        deps.years = m_years.get();
        deps.options = m_options.get();
        deps.access = m_access.get();
        deps.settings = &m_settings;
        deps.loads = &m_loads;
        // The teacher is read at each call, so a test may change m_teacher after set-up.
        deps.personalTeacherId = [this]() { return m_teacher; };
        m_coursesVm = std::make_unique<CoursesViewModel>(*m_database, deps);
        TestSupport::await(m_coursesVm->loadAfterUnlock());
        m_host = std::make_unique<QWidget>();
        m_host->resize(900, 700);
        m_host->show();
    }

    void TearDown() override
    {
        // The host goes first, with its child widgets, while the stores they may use still exist.
        m_host.reset();
        m_coursesVm.reset();
        AttendanceFixture::TearDown();
    }

    AttendanceSessionFormView::Context formContext()
    {
        return { m_vm.get(),
            m_coursesVm.get(),
            m_access.get(),
            &m_settings,
            [this]() { return m_teacher; },
            [this](const QString& id) { m_rollCalls.append(id); } };
    }

    AttendanceView::Dependencies viewDependencies()
    {
        AttendanceView::Dependencies deps;
        deps.store = m_vm.get();
        deps.courses = m_coursesVm.get();
        deps.access = m_access.get();
        deps.options = m_options.get();
        deps.settings = &m_settings;
        deps.years = m_years.get();
        deps.currentTeacherId = [this]() { return m_teacher; };
        deps.openRollCall = [this](const QString& id) { m_rollCalls.append(id); };
        return deps;
    }

    MessageBoxes::ScopedAnswers m_answers;
    std::unique_ptr<CoursesViewModel> m_coursesVm;
    std::unique_ptr<QWidget> m_host;
    std::optional<QString> m_teacher;
    // Identifiers received by the roll-call callbacks, in call order.
    QStringList m_rollCalls;
};
