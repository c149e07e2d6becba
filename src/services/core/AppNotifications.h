#pragma once

#include <QObject>
#include <QVariant>

// The application's notifications: menus, banners and services post them, the main
// window's views observe them. Only two carry an object: a sidebar section's raw
// value (text) for quillbrookNavigateTo and a preferences pane's number for
// quillbrookOpenSettings (or nothing). Delivery is synchronous on the posting thread;
// a notification nobody observes at that moment is lost.
class AppNotifications : public QObject
{
    Q_OBJECT

public:
    static AppNotifications& shared();

    // Posting helpers, so that posters need not name the signal with Q_EMIT.
    void post(const char* name, const QVariant& object = {});

    // The sixteen names, as texts equal to the signal names.
    static QStringList names();

    // Whether anything observes `name` now: a command that posts it does something.
    bool hasReceivers(const char* name) const;

protected:
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

Q_SIGNALS:
    void quillbrookCreateStudent();
    void quillbrookCreateTeacher();
    void quillbrookCreateCourse();
    void quillbrookCreateTeachingUnit();
    void quillbrookCreateEvaluation();
    void quillbrookCreateAttendance();
    void quillbrookCreateReport();
    void quillbrookCreateJury();
    void quillbrookNavigateTo(const QVariant& object);
    void quillbrookOpenSettings(const QVariant& object);
    void quillbrookShowAbout();
    void quillbrookShowSyncReport();
    void quillbrookCheckForUpdates();
    void quillbrookImportCompleted();
    void quillbrookOpenSharePanel();
    void quillbrookRoomsChanged();

    // Not a notification: an observer came or went (announced once per event-loop turn).
    void receiversChanged();

private:
    void announceReceivers();

    bool m_receiversAnnounced = false;
};
