/*
 * Shows one weekly slot with its exceptions, in a dialog where they can be added and removed.
 * `build` makes the fixed widgets once, and `refresh` then sets texts, rows and button states from
 * the store; it runs again on the store's signals and whenever the dialog's own state changes.
 * Adding and removing an exception are coroutines that hold a guarded pointer to the dialog, since
 * it may close while the store works. Deleting the slot itself is left to `ScheduleSlotDeletion`,
 * whose success closes the dialog.
 */
#include "views/timetable/ScheduleSlotDetailView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "platform/AppError.h"
#include "services/timetable/ScheduleViewModel.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/timetable/ScheduleSlotDeletion.h"
#include "views/timetable/ScheduleSlotFormView.h"
#include "views/timetable/ScheduleTexts.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/CourseAccessStrip.h"
#include "views/widgets/DateField.h"
#include "views/widgets/Dates.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/FlatButtonFocus.h"
#include "views/widgets/TestId.h"

namespace {

QString detailColour(const QColor& c)
{
    return QStringLiteral("color: %1;").arg(c.name());
}

QPushButton* detailButton(const QString& text, const QString& id, QWidget* parent)
{
    auto* b = TestId::set(new QPushButton(text, parent), id);
    // Return in the reason field must not press anything.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

// One exception: the date, the reason below; Suppr removes it when the right holds.
class ExceptionRow : public QWidget
{
public:
    // `removable` and `remove` go together: `refresh` gives either true with a function or false
    // with an empty one. The button calls the function without testing it, so true with an empty
    // function would throw.
    ExceptionRow(const ScheduleException& exception, bool removable, std::function<void()> remove, QWidget* parent)
        : QWidget(parent)
        , m_exception(exception)
        , m_remove(std::move(remove))
    {
        TestId::set(this, { QStringLiteral("schedule.exception"), exception.id });
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(4, 4, 4, 4);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* date = new QLabel(Dates::formattedDate(exception.exceptionDate, Dates::Style::Short), this);
        date->setTextFormat(Qt::PlainText);
        texts->addWidget(date);
        // The row's spoken name joins what its two labels show, the date and then the reason if
        // there is one.
        QString accessible = date->text();
        if (exception.reason && !exception.reason->isEmpty()) {
            auto* reason = new QLabel(*exception.reason, this);
            reason->setTextFormat(Qt::PlainText);
            reason->setStyleSheet(detailColour(Colours::secondary()) + QStringLiteral(" font-size: 11px;"));
            texts->addWidget(reason);
            accessible += QStringLiteral(" · ") + *exception.reason;
        }
        line->addLayout(texts, 1);
        setAccessibleName(accessible);
        if (removable) {
            // A row takes the keyboard only when there is something to do with it; without focus,
            // `keyPressEvent` is not reached.
            setFocusPolicy(Qt::StrongFocus);
            auto* trash = detailButton(
                QString(), TestId::id({ QStringLiteral("schedule.exception.delete"), exception.id }), this);
            trash->setIcon(Icons::icon(QStringLiteral("trash")));
            // A button with neither icon nor text would be invisible, so the word stands in when
            // the icon is not found.
            if (trash->icon().isNull()) {
                trash->setText(QStringLiteral("Supprimer"));
            }
            trash->setFlat(true);
            FlatButtonFocus::apply(trash);
            trash->setToolTip(QStringLiteral("Supprimer l'exception"));
            trash->setAccessibleName(QStringLiteral("Supprimer l'exception"));
            ClickableCursor::apply(trash);
            connect(trash, &QPushButton::clicked, this, [this]() { m_remove(); });
            line->addWidget(trash);
        }
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Backspace counts too, as it is what the main delete key of a Mac keyboard sends. An
        // empty function means no right to remove, and the key then takes the usual path, like any
        // other.
        if (m_remove && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
            m_remove();
            return;
        }
        QWidget::keyPressEvent(event);
    }

public:
    const ScheduleException& exception() const { return m_exception; }

private:
    // The row's own copy, which lets `refresh` and `giveFocusBack` recognise the row by its id or
    // date after the store's list has changed.
    ScheduleException m_exception;
    std::function<void()> m_remove;
};

} // namespace

// `slot` and `periodName` are what the caller knew on opening; they serve later as a fallback when
// the store has nothing newer. `openAddForm` is only a wish, which still depends on the edit
// right.
ScheduleSlotDetailView::ScheduleSlotDetailView(
    const TimetableContext& context, ScheduleSlot slot, QString periodName, bool openAddForm, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
    , m_slot(std::move(slot))
    , m_periodName(std::move(periodName))
    , m_showAddForm(openAddForm)
{
    m_failure = new FailureAlert(this);
    // The dialog is both owner and host, so the confirmation opens over it and the deletion object
    // dies with it.
    m_deletion = new ScheduleSlotDeletion(m_context, this);
    connect(m_deletion, &ScheduleSlotDeletion::deleted, this, &QDialog::accept);
    // Must come before the connections and the first `refresh`, which write into the widgets made
    // here.
    build();
    // Without a schedule store the dialog still opens, with the slot it was given, an empty list
    // and no live updates.
    if (m_context.schedule) {
        connect(m_context.schedule, &ScheduleViewModel::slotsChanged, this, &ScheduleSlotDetailView::refresh);
        connect(m_context.schedule, &ScheduleViewModel::exceptionsChanged, this, &ScheduleSlotDetailView::refresh);
    }
    refresh();
}

// Looks the slot up by id at each call, so that an edit made elsewhere shows at once. The copy
// received on opening is returned when the store no longer lists the slot.
ScheduleSlot ScheduleSlotDetailView::current() const
{
    if (m_context.schedule) {
        for (const ScheduleSlot& slot : m_context.schedule->slots()) {
            if (slot.id == m_slot.id) {
                return slot;
            }
        }
    }
    return m_slot;
}

QList<ScheduleException> ScheduleSlotDetailView::exceptions() const
{
    // `value` gives an empty list for a slot with no entry, so exceptions not yet loaded look the
    // same as none.
    return m_context.schedule ? m_context.schedule->exceptionsBySlotId().value(m_slot.id) : QList<ScheduleException> {};
}

bool ScheduleSlotDetailView::canEdit() const
{
    const bool localOnly = m_context.schedule && m_context.schedule->localOnlySlotIds().contains(m_slot.id);
    // The course comes from the current slot, because an edit can move the slot to another course
    // and the right depends on it. The id does not change, so the stored one is enough for the
    // local-only test.
    return m_context.canEditSlots(current().courseId, localOnly);
}

bool ScheduleSlotDetailView::isAddFormShown() const
{
    // The wish and the right are kept apart: if the right goes, the form hides, and if it comes
    // back while the wish still stands, the form returns.
    return m_showAddForm && canEdit();
}

QString ScheduleSlotDetailView::titleText() const
{
    const ScheduleSlot slot = current();
    return ScheduleTexts::dayName(slot.dayOfWeek) + QStringLiteral("  ")
        + ScheduleTexts::timeRange(slot.startTime, slot.endTime);
}

QString ScheduleSlotDetailView::periodText() const
{
    const ScheduleSlot slot = current();
    // The name received on opening belongs to the period the slot had then, and stays right as
    // long as the slot has not moved. After a move the name is looked up, and a period that is not
    // found falls back to the old name.
    if (slot.periodId == m_slot.periodId || !m_context.schedule) {
        return m_periodName;
    }
    const auto it = m_context.schedule->slotPeriods().constFind(slot.periodId);
    return it == m_context.schedule->slotPeriods().constEnd() ? m_periodName : it->name;
}

void ScheduleSlotDetailView::build()
{
    setWindowTitle(QStringLiteral("Exceptions"));
    // Blocks the parent window only; other windows of the application stay usable.
    setWindowModality(Qt::WindowModal);
    setMinimumSize(360, 320);
    TestId::set(this, QStringLiteral("schedule.detail"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The strip exists only when the context has access data. Its course and local-only state are
    // those at the time of building, as `refresh` does not touch it.
    if (m_context.access) {
        const bool localOnly = m_context.schedule && m_context.schedule->localOnlySlotIds().contains(m_slot.id);
        m_strip = new CourseAccessStrip(
            QStringLiteral("teaching_schedule_slots"), m_slot.courseId, localOnly, *m_context.access, this);
        column->addWidget(m_strip);
    }
    auto* header = new QWidget(this);
    header->setAutoFillBackground(true);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(12, 16, 12, 16);
    headerColumn->setSpacing(4);
    m_title = TestId::set(new QLabel(header), QStringLiteral("schedule.detail.title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    QFont titleFont = m_title->font();
    // The title is a quarter larger than the default font: 12 points give 15.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_period = TestId::set(new QLabel(header), QStringLiteral("schedule.detail.period"));
    m_period->setTextFormat(Qt::PlainText);
    m_period->setAlignment(Qt::AlignCenter);
    m_period->setStyleSheet(detailColour(Colours::secondary()));
    headerColumn->addWidget(m_title);
    headerColumn->addWidget(m_period);
    column->addWidget(header);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);

    auto* scroll = new QScrollArea(this);
    // The list then takes the width of the visible area; without this it would keep its own
    // preferred size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(16, 10, 16, 10);
    listColumn->setSpacing(6);
    // Left without text here, since the count in it comes from `refresh`.
    m_listHeader = new QLabel(list);
    m_listHeader->setTextFormat(Qt::PlainText);
    QFont sectionFont = m_listHeader->font();
    sectionFont.setWeight(QFont::DemiBold);
    m_listHeader->setFont(sectionFont);
    listColumn->addWidget(m_listHeader);
    // The rows have a layout of their own, so `refresh` can empty it without disturbing the header
    // above or the form below.
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(2);
    listColumn->addLayout(m_rows);

    // The form sits in the scrolled area below the rows, so a long list pushes it down and does
    // not squeeze it.
    m_addForm = new QWidget(list);
    auto* form = new QVBoxLayout(m_addForm);
    form->setContentsMargins(0, 12, 0, 0);
    form->setSpacing(6);
    auto* formTitle = new QLabel(QStringLiteral("Ajouter une exception"), m_addForm);
    formTitle->setFont(sectionFont);
    form->addWidget(formTitle);
    auto* dateLine = new QHBoxLayout;
    auto* dateLabel = new QLabel(QStringLiteral("Date"), m_addForm);
    m_date
        = TestId::set(new DateField(QDate::currentDate(), m_addForm), QStringLiteral("schedule.exception-form.date"));
    m_date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    m_date->setCalendarPopup(true);
    m_date->setAccessibleName(QStringLiteral("Date"));
    dateLabel->setBuddy(m_date);
    dateLine->addWidget(dateLabel);
    dateLine->addWidget(m_date);
    // The date field supplies its own label for a refused date; it is placed beside the field and
    // needs no text from here.
    dateLine->addWidget(m_date->refusalLabel());
    dateLine->addStretch(1);
    form->addLayout(dateLine);
    m_reason = TestId::set(new QLineEdit(m_addForm), QStringLiteral("schedule.exception-form.reason"));
    m_reason->setPlaceholderText(QStringLiteral("Raison (optionnel)"));
    m_reason->setAccessibleName(QStringLiteral("Raison"));
    form->addWidget(m_reason);
    m_addError = TestId::set(new QLabel(m_addForm), QStringLiteral("schedule.exception-form.error"));
    m_addError->setTextFormat(Qt::PlainText);
    m_addError->setWordWrap(true);
    m_addError->setStyleSheet(detailColour(Colours::named(Colours::Named::Red)) + QStringLiteral(" font-size: 11px;"));
    // Hidden until `showAddError` receives a message.
    m_addError->hide();
    form->addWidget(m_addError);
    auto* formButtons = new QHBoxLayout;
    auto* cancel = detailButton(QStringLiteral("Annuler"), QStringLiteral("schedule.exception-form.cancel"), m_addForm);
    cancel->setFlat(true);
    FlatButtonFocus::apply(cancel);
    ClickableCursor::apply(cancel);
    m_save = detailButton(QStringLiteral("Ajouter"), QStringLiteral("schedule.exception-form.save"), m_addForm);
    formButtons->addWidget(cancel);
    formButtons->addStretch(1);
    formButtons->addWidget(m_save);
    form->addLayout(formButtons);
    listColumn->addWidget(m_addForm);
    listColumn->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    // Cancelling clears the reason and the error, but the date stays in its field for the next
    // opening of the form.
    connect(cancel, &QPushButton::clicked, this, [this]() {
        m_reason->clear();
        showAddError(std::nullopt);
        setAddFormShown(false);
    });
    connect(m_save, &QPushButton::clicked, this, &ScheduleSlotDetailView::addException);
    // The button needs both conditions: no insert under way and an accepted date. `refresh`
    // applies the same pair, so a change to one must be made in the other.
    connect(
        m_date, &DateField::refusedChanged, this, [this]() { m_save->setEnabled(!m_adding && !m_date->isRefused()); });

    auto* line2 = new QFrame(this);
    line2->setFrameShape(QFrame::HLine);
    column->addWidget(line2);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 12, 12, 12);
    bar->setSpacing(12);
    m_delete = detailButton(QString(), QStringLiteral("schedule.detail.delete"), this);
    m_delete->setIcon(Icons::icon(QStringLiteral("trash")));
    // Same fallback as in the exception rows: a word when the icon cannot be found.
    if (m_delete->icon().isNull()) {
        m_delete->setText(QStringLiteral("Supprimer"));
    }
    m_delete->setStyleSheet(detailColour(Colours::named(Colours::Named::Red)));
    m_delete->setToolTip(
        QStringLiteral("Supprimer ce créneau et ses exceptions — les séances déjà générées sont conservées"));
    m_delete->setAccessibleName(QStringLiteral("Supprimer le créneau"));
    m_edit = detailButton(QString(), QStringLiteral("schedule.detail.edit"), this);
    m_edit->setIcon(Icons::icon(QStringLiteral("pencil")));
    if (m_edit->icon().isNull()) {
        m_edit->setText(QStringLiteral("Modifier"));
    }
    m_edit->setToolTip(QStringLiteral("Modifier le créneau"));
    m_edit->setAccessibleName(QStringLiteral("Modifier le créneau"));
    auto* close = detailButton(QStringLiteral("Fermer"), QStringLiteral("schedule.detail.close"), this);
    m_plus = detailButton(QString(), QStringLiteral("schedule.detail.add-exception"), this);
    m_plus->setIcon(Icons::icon(QStringLiteral("plus")));
    m_plus->setToolTip(QStringLiteral("Ajouter une exception"));
    m_plus->setAccessibleName(QStringLiteral("Ajouter une exception"));
    bar->addWidget(m_delete);
    bar->addWidget(m_edit);
    bar->addStretch(1);
    bar->addWidget(close);
    bar->addWidget(m_plus);
    column->addLayout(bar);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // A focus wish left by an earlier insert is dropped first; otherwise the `refresh` inside
    // `setAddFormShown` could send the keyboard to that row. The date field takes the keyboard
    // last, once the form is visible.
    connect(m_plus, &QPushButton::clicked, this, [this]() {
        m_focusAfterAdd.reset();
        setAddFormShown(true);
        m_date->setFocus();
    });
    connect(m_edit, &QPushButton::clicked, this, [this]() {
        // The slot is read at the time of the click, so the form starts from the latest values and
        // not from those the dialog opened with.
        ScheduleSlotFormView::open(m_context, ScheduleSlotFormView::Edit { current() }, this);
    });
    // The request checks the edit right itself, so a button that is still visible after the right
    // has gone deletes nothing.
    connect(m_delete, &QPushButton::clicked, this, [this]() { m_deletion->request(current()); });
}

// Goes through `refresh` because the form's visibility, the plus button and the keyboard focus
// must change together.
void ScheduleSlotDetailView::setAddFormShown(bool shown)
{
    m_showAddForm = shown;
    refresh();
}

// No message hides the label and empties it; a message, even an empty one, shows it.
void ScheduleSlotDetailView::showAddError(const std::optional<QString>& message)
{
    m_addError->setText(message.value_or(QString()));
    m_addError->setVisible(message.has_value());
}

// Rebuilds the rows from scratch at each call and does not compare them with the old ones. The
// order matters: note the focused row, delete the rows, make the new ones, set the buttons, give
// the focus back, and only then show or hide the form.
void ScheduleSlotDetailView::refresh()
{
    const bool edit = canEdit();
    m_title->setText(titleText());
    m_period->setText(periodText());
    const auto list = exceptions();
    m_listHeader->setText(QStringLiteral("Exceptions (") + QString::number(list.size()) + QLatin1Char(')'));
    // The row that has the keyboard gets it back once the rows are made again.
    std::optional<QString> focusedId;
    for (int i = 0; i < m_rows->count(); ++i) {
        // The cast gives null for the "Aucune exception." label, which shares this layout with the
        // rows.
        auto* row = dynamic_cast<ExceptionRow*>(m_rows->itemAt(i)->widget());
        // The focus may be on the row or on the trash button inside it; both count as that row.
        if (row && (row->hasFocus() || row->isAncestorOf(QApplication::focusWidget()))) {
            focusedId = row->exception().id;
        }
    }
    // `takeAt` hands the item over and leaves the widget alive, so both must be deleted. Taking
    // from index 0 until null works because the remaining items move down by one each time.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (list.isEmpty()) {
        // Made without a parent; adding it to the layout gives it one, and the next `refresh`
        // deletes it with the rows.
        auto* empty = TestId::set(
            new QLabel(QStringLiteral("Aucune exception.")), QStringLiteral("schedule.detail.exceptions-empty"));
        empty->setStyleSheet(detailColour(Colours::secondary()));
        m_rows->addWidget(empty);
    }
    for (const ScheduleException& exception : list) {
        // The function holds its own copy of the exception, because `list` ends with this call
        // while the row stays. Without the edit right it is empty, which also switches off the
        // keys in the row.
        m_rows->addWidget(new ExceptionRow(exception,
            edit,
            edit ? std::function<void()>([this, exception]() { removeException(exception); }) : std::function<void()>(),
            nullptr));
    }
    // Set here as well as on the date signal, since `m_adding` changes without any signal from the
    // field.
    m_save->setEnabled(!m_adding && !m_date->isRefused());
    m_delete->setVisible(edit);
    m_edit->setVisible(edit);
    m_plus->setVisible(edit);
    // While the form is wanted, the button stays visible but greyed, as a second press would bring
    // nothing new.
    m_plus->setEnabled(!m_showAddForm);
    // Before the form hides: hiding the button that has the keyboard would hand it to the
    // next control, the slot's delete button.
    giveFocusBack(focusedId);
    // Asks `isAddFormShown` and not the bare flag, so the form never shows without the edit right.
    m_addForm->setVisible(isAddFormShown());
}

// Picks the row that should hold the keyboard after a rebuild. A date waiting in `m_focusAfterAdd`
// wins over the row that had the focus before; with neither, or with no matching row, `target`
// stays null and no row takes it.
void ScheduleSlotDetailView::giveFocusBack(const std::optional<QString>& focusedId)
{
    ExceptionRow* target = nullptr;
    for (int i = 0; i < m_rows->count(); ++i) {
        auto* row = dynamic_cast<ExceptionRow*>(m_rows->itemAt(i)->widget());
        if (!row) {
            continue;
        }
        // The new exception is found by its date because its id is not known to the dialog; an old
        // row is found by its id. The loop does not stop at a match, so if two rows have the
        // awaited date, the last one is chosen.
        if ((m_focusAfterAdd && row->exception().exceptionDate == *m_focusAfterAdd)
            || (!m_focusAfterAdd && focusedId && row->exception().id == *focusedId)) {
            target = row;
        }
    }
    if (target) {
        target->setFocus(Qt::OtherFocusReason);
        // The wish ends only when its row exists. The store's signal may come before or after the
        // insert returns, so the wish has to survive a `refresh` that does not list the new row
        // yet.
        m_focusAfterAdd.reset();
    } else if (m_focusAfterAdd && !isAddFormShown() && m_plus->isVisible()) {
        // Until the new exception is listed, the keyboard waits on the button that added it.
        m_plus->setFocus(Qt::OtherFocusReason);
    }
}

void ScheduleSlotDetailView::addException()
{
    // One insert at a time: a second press while it runs would store the date twice.
    if (m_adding || !m_context.schedule || !m_date->finishTyping()) {
        return;
    }
    showAddError(std::nullopt);
    // Set before `insert` starts, so that the `refresh` below already greys the button; `insert`
    // clears it on success and on failure alike.
    m_adding = true;
    refresh();
    // The date and the reason are read now and passed by value, so typing during the wait does not
    // alter what is stored.
    insert(this, m_context.schedule, m_slot.id, m_date->date(), m_reason->text());
}

QCoro::Task<> ScheduleSlotDetailView::insert(
    QPointer<ScheduleSlotDetailView> view, ScheduleViewModel* store, QString slotId, QDate date, QString reason)
{
    // The failure is noted first and handled after the `catch` block, so one test of `view` covers
    // both outcomes.
    std::optional<QString> failure;
    try {
        co_await store->addException(slotId, date, reason);
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    // The dialog may have been closed and destroyed during the wait; nothing of it may be touched
    // before this test.
    if (!view) {
        co_return;
    }
    view->m_adding = false;
    if (failure) {
        // The form stays open with its date and reason, so the user can try again without typing
        // them a second time.
        view->showAddError(failure);
        view->refresh();
        co_return;
    }
    // Stored in the text form that the rows' `exceptionDate` is compared with: 10 March 2025 gives
    // "2025-03-10". It must be set before `setAddFormShown`, whose `refresh` reads it to place the
    // keyboard.
    view->m_focusAfterAdd = date.toString(Qt::ISODate);
    // The form is put back to its starting state, today and no reason, ready for the next
    // addition.
    view->m_date->setDate(QDate::currentDate());
    view->m_reason->clear();
    view->setAddFormShown(false);
}

// Leaves the rows alone: they are made again when the store signals a change, so a failed removal
// needs no repair on screen.
void ScheduleSlotDetailView::removeException(const ScheduleException& exception)
{
    if (m_context.schedule) {
        erase(this, m_context.schedule, exception);
    }
}

// The exception is taken by value because the one passed in lives in the row's function, and a
// `refresh` during the wait deletes that row.
QCoro::Task<> ScheduleSlotDetailView::erase(
    QPointer<ScheduleSlotDetailView> view, ScheduleViewModel* store, ScheduleException exception)
{
    try {
        co_await store->deleteException(exception);
    } catch (const std::exception& error) {
        // Only a failure has something to say to the dialog, and only if it is still there; on
        // success the coroutine simply ends.
        if (view) {
            view->m_failure->setMessage(QStringLiteral("Exception non supprimée : ") + AppError::messageOf(error));
        }
    }
}

// Opens the dialog without blocking the caller, which gets the view back while it is still on
// screen.
ScheduleSlotDetailView* ScheduleSlotDetailView::open(
    const TimetableContext& context, ScheduleSlot slot, QString periodName, bool openAddForm, QWidget* parent)
{
    auto* view = new ScheduleSlotDetailView(context, std::move(slot), std::move(periodName), openAddForm, parent);
    // The dialog destroys itself on closing, so a caller that keeps the returned pointer must
    // guard it.
    view->setAttribute(Qt::WA_DeleteOnClose);
    // The base class has to be named, as the static `open` of this class hides `QDialog::open`.
    view->QDialog::open();
    return view;
}
