#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "models/attendance/AttendanceRecord.h"
#include "models/attendance/AttendanceSession.h"
#include "models/students/Student.h"
#include "services/core/LoadGuard.h"
#include "views/attendance/RollCallFlow.h"

class ActiveOptions;
class AttendanceViewModel;
class CourseAccessStrip;
class EditAccess;
class QLabel;
class QMessageBox;
class QProgressBar;
class QStackedWidget;
class RollCallGonePage;
class RollCallPanel;
class RollCallSummaryPage;
class WindowCloseGuard;
class WindowHandle;

// The roll-call window's content: one student of a session at a time, given a
// status with one key ("p", "a", "r", "e") or one click, the status written at once
// and, after a short pause, the next student; after the last one, the counts. Left
// and right arrows move between students, Escape leaves (asking first while marking
// is in progress). A write that fails puts the stored status back and says why in
// the window. Each status written, here or elsewhere, changes only its student here.
// Keys typed while a status is written and during its pause wait their turn: each
// one acts, in order, on the student shown when its turn comes, so a quick typist's
// keys go to the students they were typed for. A change of student or page slides
// and fades, without holding any key back.
class AttendanceCheckView : public QWidget
{
    Q_OBJECT

public:
    // The stores must outlive the view.
    AttendanceCheckView(const QString& sessionId,
        AttendanceViewModel& store,
        EditAccess& access,
        ActiveOptions& options,
        QWidget* parent = nullptr);

    const QString& sessionId() const { return m_sessionId; }
    bool isLoaded() const { return m_loaded; }
    bool isSessionGone() const { return m_sessionGone; }
    bool canMark() const;
    // Loaded, students to mark, no summary, the session still there and marking allowed.
    bool markingInProgress() const;
    const RollCallFlow& flow() const { return m_flow; }
    const QList<Student>& students() const { return m_students; }
    const QHash<QString, AttendanceStatus>& statuses() const { return m_statuses; }
    // The message of the last failed write, empty when none is shown.
    QString errorText() const;
    double scale() const { return m_scale; }
    WindowHandle* handle() const { return m_handle; }

    // Same as the arrows and the status buttons (tests use them as the keys do).
    void move(int delta);
    void choose(AttendanceStatus status);

    QSize minimumSizeHint() const override { return { 320, 440 }; }

    // The keys typed during a write, not yet applied.
    int typedAhead() const { return int(m_typed.size()); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    enum Page {
        Loading,
        Gone,
        Empty,
        Summary,
        Panel,
    };

    // A key typed while a write runs: a status, or a move of −1 or +1.
    struct TypedKey
    {
        std::optional<AttendanceStatus> status;
        int delta = 0;
    };

    std::optional<AttendanceSession> session() const;
    void applyTyped();
    bool confirmed() const;
    void startLoad();
    QCoro::Task<> load(LoadGuard::Ticket ticket);
    QCoro::Task<> reloadStatuses(LoadGuard::Ticket ticket);
    void onRecordWritten(const QString& sessionId, const QString& studentId, AttendanceStatus status);
    QCoro::Task<> checkSessionStillExists(LoadGuard::Ticket ticket);
    QCoro::Task<> write(
        QString studentId, AttendanceStatus status, std::optional<AttendanceStatus> previous, LoadGuard::Ticket ticket);
    void onSessionsChanged();
    void review();
    void askToQuit();
    void closeWindow();
    void refresh();
    void refreshPanel();
    void applyScale();

    QString m_sessionId;
    AttendanceViewModel& m_store;
    EditAccess& m_access;
    ActiveOptions& m_options;

    QList<Student> m_students;
    QHash<QString, AttendanceStatus> m_statuses;
    RollCallFlow m_flow;
    QList<TypedKey> m_typed;
    int m_shownPage = -1;
    QString m_shownStudentId;
    bool m_loaded = false;
    bool m_sessionGone = false;
    bool m_loadStarted = false;
    std::optional<QString> m_courseId;
    bool m_sessionLocalOnly = false;
    bool m_loadedConfirmed = false;
    QStringList m_sessionIds;
    QString m_error;
    double m_scale = 1.0;
    QPointer<QMessageBox> m_quitBox;
    LoadGuard m_loads;
    LoadGuard m_statusLoads;

    WindowHandle* m_handle = nullptr;
    WindowCloseGuard* m_closeGuard = nullptr;
    CourseAccessStrip* m_accessStrip = nullptr;
    QLabel* m_lockedStrip = nullptr;
    QStackedWidget* m_pages = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_empty = nullptr;
    RollCallPanel* m_panel = nullptr;
    RollCallSummaryPage* m_summary = nullptr;
    RollCallGonePage* m_gone = nullptr;
};
