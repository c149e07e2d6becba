#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QWidget>

#include "models/teachers/Teacher.h"
#include "services/core/LoadGuard.h"

class EditAccess;
class FailureAlert;
class HoverRevealButton;
class PersonAvatarView;
class QBoxLayout;
class QLabel;
class QPushButton;
class Settings;
class TeachersViewModel;

// The header of a teacher's page: the portrait (click, menu or drop to change it),
// the name, e-mail and inactivity, and the actions (edit, reactivate, mark inactive,
// delete), or the lock note for those who may not change the teacher. Its actions go
// through the teachers store and its sheets; their failures show in `failure`. In a
// narrow column the portrait gets smaller, the name wraps and the actions go under
// the texts in a row.
class TeacherPageHeader : public QWidget
{
    Q_OBJECT

public:
    TeacherPageHeader(TeachersViewModel& store,
        EditAccess& access,
        Settings& settings,
        FailureAlert* failure,
        std::function<void()> onDeleted,
        QWidget* parent);

    void setTeacherId(const QString& teacherId) { m_teacherId = teacherId; }
    // The texts and the actions the rights allow; delete only when `deletable`.
    void setTeacher(const Teacher& teacher, bool deletable);
    // The portrait, read again only when its stored path changed.
    void showPhoto(const std::optional<QString>& photo);

    void storePortrait(const QString& file);
    void confirmDeletion();
    void confirmPhotoRemoval();
    // `stem` names the dialog: its buttons are `stem`.confirm and `stem`.cancel.
    void confirmThenRun(
        const QString& title, const QString& detail, const QString& button, const QString& stem, int kind);
    void reactivate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followWidth();
    void placeParts();
    std::optional<Teacher> teacher() const;
    void selectPortrait();
    QCoro::Task<> runAction(int kind, Teacher teacher, QString file, LoadGuard::Ticket ticket);
    QCoro::Task<> askPhotoRemoval(LoadGuard::Ticket ticket);

    TeachersViewModel& m_store;
    EditAccess& m_access;
    Settings& m_settings;
    FailureAlert* m_failure;
    std::function<void()> m_onDeleted;
    QString m_teacherId;
    std::optional<QString> m_lastPhoto;

    QBoxLayout* m_row;
    QBoxLayout* m_below;
    bool m_narrow = false;
    PersonAvatarView* m_avatar;
    QLabel* m_name;
    QLabel* m_email;
    QWidget* m_inactive;
    QLabel* m_inactiveText;
    QWidget* m_actions;
    QWidget* m_lock;
    HoverRevealButton* m_edit;
    QPushButton* m_reactivate;
    QPushButton* m_markInactive;
    HoverRevealButton* m_delete;
};
