#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QPointer>

#include "models/timetable/ScheduleException.h"
#include "models/timetable/ScheduleSlot.h"
#include "views/timetable/TimetableContext.h"

class CourseAccessStrip;
class FailureAlert;
class DateField;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;
class ScheduleSlotDeletion;

// The sheet of one weekly slot and the dates it skips ("Exceptions"): it lists them,
// adds one (a date and an optional reason), removes one, opens the slot form or asks
// for the slot's deletion. Everything it lists is read from the timetable store.
class ScheduleSlotDetailView : public QDialog
{
    Q_OBJECT

public:
    ScheduleSlotDetailView(const TimetableContext& context,
        ScheduleSlot slot,
        QString periodName,
        bool openAddForm,
        QWidget* parent = nullptr);

    // The slot as the store holds it now, else as given.
    ScheduleSlot current() const;
    QList<ScheduleException> exceptions() const;
    bool canEdit() const;
    bool isAddFormShown() const;
    bool isAdding() const { return m_adding; }
    QString titleText() const;
    QString periodText() const;
    FailureAlert* failureAlert() const { return m_failure; }
    ScheduleSlotDeletion* deletion() const { return m_deletion; }

    void addException();
    void removeException(const ScheduleException& exception);

    // Opens the sheet over `parent`; it deletes itself when closed.
    static ScheduleSlotDetailView* open(
        const TimetableContext& context, ScheduleSlot slot, QString periodName, bool openAddForm, QWidget* parent);

private:
    void build();
    void refresh();
    void setAddFormShown(bool shown);
    void showAddError(const std::optional<QString>& message);
    void giveFocusBack(const std::optional<QString>& focusedId);
    static QCoro::Task<> insert(
        QPointer<ScheduleSlotDetailView> view, ScheduleViewModel* store, QString slotId, QDate date, QString reason);
    static QCoro::Task<> erase(
        QPointer<ScheduleSlotDetailView> view, ScheduleViewModel* store, ScheduleException exception);

    TimetableContext m_context;
    ScheduleSlot m_slot;
    QString m_periodName;
    bool m_showAddForm = false;
    bool m_adding = false;
    // The day of the exception just added, whose row takes the keyboard once listed.
    std::optional<QString> m_focusAfterAdd;
    CourseAccessStrip* m_strip = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_period = nullptr;
    QLabel* m_listHeader = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QWidget* m_addForm = nullptr;
    DateField* m_date = nullptr;
    QLineEdit* m_reason = nullptr;
    QLabel* m_addError = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_plus = nullptr;
    FailureAlert* m_failure = nullptr;
    ScheduleSlotDeletion* m_deletion = nullptr;
};
