/*
 * Puts a ScheduleViewModel over the database, years and access objects of CoursesFixture for the
 * timetable tests.
 */
#pragma once

#include <memory>

#include "services/courses/CoursesFixture.h"
#include "services/timetable/ScheduleViewModel.h"

// The courses' small school with the timetable store over it.
class ScheduleFixture : public CoursesFixture
{
protected:
    void SetUp() override
    {
        CoursesFixture::SetUp();
        m_schedule = std::make_unique<ScheduleViewModel>(*m_database, m_years.get(), m_access.get());
    }
    void TearDown() override
    {
        // Released first, because it was built on objects that belong to the base fixture.
        m_schedule.reset();
        CoursesFixture::TearDown();
    }

    std::unique_ptr<ScheduleViewModel> m_schedule;
};
