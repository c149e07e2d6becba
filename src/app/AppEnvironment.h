#pragma once

#include <QString>

#include <functional>

#include "services/core/QueueSource.h"

class ActiveOptions;
class AlertCenter;
class AppNotifications;
class AttendanceViewModel;
class AuthenticationService;
class Branches;
class CoursesViewModel;
class DatabaseService;
class EditAccess;
class GradesViewModel;
class InvitationOpenRequest;
class ReportsViewModel;
class RoomsViewModel;
class ScheduleViewModel;
class Settings;
class ShareCenter;
class StoreLoads;
class StudentsViewModel;
class SyncService;
class TeachersViewModel;
class UpdateService;
class YearService;

// The services and stores handed to every main window: the same objects for all.
// The application object fills every member; the windows take them from here.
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
    // The alert centre: the teacher's alerts of the active year and their badge.
    AlertCenter* alerts = nullptr;
    Settings* settings = nullptr;
    ActiveOptions* options = nullptr;
    Branches* branches = nullptr;
    EditAccess* access = nullptr;
    SyncService* sync = nullptr;
    AppNotifications* notifications = nullptr;
    InvitationOpenRequest* invitations = nullptr;
    UpdateService* updates = nullptr;
    ShareCenter* shareCenter = nullptr;
    // The stores' registered loads (after the unlock, an import, a round, a change of year).
    StoreLoads* loads = nullptr;
    QueueSource queue;
    // Opens the roll-call window of a session (none opens nothing).
    std::function<void(const QString& sessionId)> openRollCall;
    // "Quitter": the end of the run (none quits the application at once).
    std::function<void()> quit;
};
