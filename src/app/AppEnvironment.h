#pragma once

#include <QString>

#include <functional>

class AttendanceViewModel;
class AuthenticationService;
class CoursesViewModel;
class DatabaseService;
class GradesViewModel;
class ReportsViewModel;
class RoomsViewModel;
class ScheduleViewModel;
class Settings;
class StudentsViewModel;
class TeachersViewModel;
class YearService;

// The services and stores handed to every main window: the same objects for all.
struct AppEnvironment
{
    DatabaseService* database = nullptr;
    AuthenticationService* auth = nullptr;
    YearService* years = nullptr;
    StudentsViewModel* students = nullptr;
    CoursesViewModel* courses = nullptr;
    AttendanceViewModel* attendance = nullptr;
    GradesViewModel* grades = nullptr;
    TeachersViewModel* teachers = nullptr;
    ReportsViewModel* reports = nullptr;
    ScheduleViewModel* schedule = nullptr;
    RoomsViewModel* rooms = nullptr;
    Settings* settings = nullptr;
    // Opens the roll-call window of a session (none opens nothing).
    std::function<void(const QString& sessionId)> openRollCall;
};
