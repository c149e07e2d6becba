#pragma once

class AppNotifications;
class EditAccess;
class RoomsViewModel;
class YearService;

// What the rooms screens read and write through; every pointer outlives them. The
// year service is optional (none: the courses of a room count the slots of every year).
struct RoomsContext
{
    RoomsViewModel* rooms = nullptr;
    EditAccess* access = nullptr;
    YearService* years = nullptr;
    AppNotifications* notifications = nullptr;
};
