#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include "models/attendance/AttendanceRecord.h"
#include "models/attendance/AttendanceSession.h"
#include "models/students/Student.h"
#include "services/core/LoadGuard.h"

class ActiveOptions;
class AttendanceGridView;
class AttendanceViewModel;
class CourseAccessStrip;
class EditAccess;
class FailureAlert;
class QListView;
class QStackedWidget;
class RosterModel;
class RosterRowDelegate;
class SessionConfirmStrip;
class SessionDetailHeader;
class SessionRosterBar;
class SessionRosterFooter;
class Settings;

// The screen of one attendance session in the detail column: its header and
// actions (edit, delete, confirm, unlock, settings), the confirmation strip while
// the list waits for it, the roster as a list or a grid of portraits with each
// student's status, and the counts. A status changes on screen at once, is written
// in the background and is taken back if the write fails. The screen loads the
// roster, gives enrolled students without a record their "present" record, and
// follows statuses written elsewhere (the roll-call window) row by row.
class SessionDetailView : public QWidget
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<void()> onDeleted; // after a deletion from this screen
        std::function<void(const QString& studentId)> navigateToStudent; // may be empty
        std::function<void(const QString& sessionId)> openRollCall; // the roll-call window
        // The session form in edit mode over `host`; empty: no form is offered here.
        std::function<void(const AttendanceSession& session, QWidget* host)> editSession;
    };

    static QString viewModeKey(); // "preferences.attendance.viewMode"

    // The stores must outlive the screen.
    SessionDetailView(const QString& sessionId,
        AttendanceViewModel& store,
        Actions actions,
        Settings& settings,
        EditAccess& access,
        ActiveOptions& options,
        QWidget* parent = nullptr);

    const QString& sessionId() const { return m_sessionId; }
    // Shows another session (a new load).
    void setSessionId(const QString& sessionId);

    // The title of the detail column: the label, else "Séance".
    QString title() const;
    const QList<Student>& students() const { return m_students; }
    const QHash<QString, AttendanceStatus>& statuses() const { return m_statuses; }
    bool notTaken() const;
    int pendingWrites() const { return m_pendingWrites; }
    bool isLoaded() const { return m_loaded; }
    RosterModel* rosterModel() const { return m_model; }
    AttendanceGridView* grid() const { return m_grid; }
    FailureAlert* failureAlert() const { return m_failure; }

    // What a click on a student's status in the list does (the next status of the cycle).
    void cycleStatus(const QString& studentId);
    // Marks one student: shown at once, written in the background.
    void setStatus(const QString& studentId, AttendanceStatus status);

Q_SIGNALS:
    void titleChanged(const QString& title);
    // A load finished (tests).
    void loaded();

private:
    std::optional<AttendanceSession> session() const;
    bool markingRight() const;
    bool sessionRight() const;
    QString today() const;
    void startLoad();
    QCoro::Task<> load(QString sessionId, LoadGuard::Ticket ticket);
    void onRecordWritten(const QString& sessionId, const QString& studentId, AttendanceStatus status);
    void showWritten(const QString& studentId, AttendanceStatus status);
    QCoro::Task<> write(
        QString studentId, AttendanceStatus status, std::optional<AttendanceStatus> previous, LoadGuard::Ticket ticket);
    // A failed write: the status before it comes back unless the student was given another since.
    void takeBack(const QString& studentId,
        AttendanceStatus status,
        std::optional<AttendanceStatus> previous,
        const QString& failure);
    enum class SessionAction {
        Confirm,
        Unlock,
        Delete,
    };
    QCoro::Task<> run(SessionAction action, AttendanceSession session, LoadGuard::Ticket ticket);
    // True (and the reminder shown) when the session is confirmed.
    bool lockedGuard();
    void confirm();
    void unlock();
    void askToDelete();
    void openRollCall();
    void refresh();
    void refreshFooter();
    void applyViewMode();

    QString m_sessionId;
    AttendanceViewModel& m_store;
    Actions m_actions;
    Settings& m_settings;
    EditAccess& m_access;
    ActiveOptions& m_options;
    FailureAlert* m_failure = nullptr;

    QList<Student> m_students;
    QHash<QString, AttendanceStatus> m_statuses;
    int m_pendingWrites = 0;
    // Statuses written while this screen's own writes were under way, shown once they end.
    QHash<QString, AttendanceStatus> m_heldWrites;
    bool m_hasRecords = true;
    bool m_loaded = false;
    LoadGuard m_loads;

    RosterModel* m_model = nullptr;
    QStackedWidget* m_pages = nullptr;
    CourseAccessStrip* m_accessStrip = nullptr;
    SessionDetailHeader* m_header = nullptr;
    SessionConfirmStrip* m_confirmStrip = nullptr;
    SessionRosterBar* m_rosterBar = nullptr;
    QStackedWidget* m_rosterPages = nullptr;
    QListView* m_list = nullptr;
    RosterRowDelegate* m_rowDelegate = nullptr;
    AttendanceGridView* m_grid = nullptr;
    SessionRosterFooter* m_footer = nullptr;
};
