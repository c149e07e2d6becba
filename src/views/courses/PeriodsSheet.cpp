/*
 * Shows a school year's academic periods in a dialog and lets permitted users add, change and
 * delete them. The store's periods are copied into a flat list model that a delegate paints.
 * Clicks, keys and the context menu lead to a form or to deletions, both of which write through
 * the store. The form only builds and checks a draft, which it emits; the sheet asks for the
 * rights, saves the draft in a coroutine and then closes the form or reopens it for input. The
 * list is never edited directly: it changes when the store or the access rights signal a change
 * and the sheet reloads itself.
 */
#include "views/courses/PeriodsSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "models/common/TextRules.h"
#include "platform/AppError.h"
#include "platform/DateTexts.h"
#include "services/access/EditAccess.h"
#include "services/core/LoadGuard.h"
#include "services/courses/CoursesViewModel.h"
#include "services/programme/YearService.h"
#include "views/courses/RowPainting.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/AdminOnlyNote.h"
#include "views/widgets/DateField.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/TestId.h"

namespace {

// The table name under which every rights question of this sheet is asked.
const QString periodsTable = QStringLiteral("academic_periods");

// Expects the text served under TypeRole. Only "Q2" is orange; "Q1" and any other text fall back
// to blue.
QColor typeColour(const QString& type)
{
    return Colours::named(type == QLatin1String("Q2") ? Colours::Named::Orange : Colours::Named::Blue);
}

} // namespace

// ---------------------------------------------------------------- model and row

void PeriodListModel::setPeriods(QList<AcademicPeriod> periods)
{
    // A full reset makes attached views drop their selection and current row, so row numbers kept
    // from before a reload may point at other periods.
    beginResetModel();
    m_periods = std::move(periods);
    endResetModel();
}

// The list is flat: a valid parent is a row, and rows have no children, hence 0.
int PeriodListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_periods.size());
}

// Formats in French whatever the system locale is, so 15 September 2025 reads "15 sept. 2025". A
// day that can't be parsed is returned as stored rather than hidden.
QString PeriodListModel::mediumDate(const QString& day)
{
    const auto date = DateTexts::parsePlainDay(day);
    return date ? QLocale(QLocale::French, QLocale::France).toString(*date, QStringLiteral("d MMM yyyy")) : day;
}

// Everything the delegate and the event filter need from a row passes through these roles. An
// invalid index, a row past the end or an unknown role gives an empty value.
QVariant PeriodListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_periods.size()) {
        return {};
    }
    const AcademicPeriod& p = m_periods.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return p.name;
    case IdRole:
        return p.id;
    case TestIdRole:
        return TestId::id({ QStringLiteral("courses.periods.row"), p.id });
    case TypeRole:
        // The type goes out as text, not as the enum's number, because the delegate both prints it
        // in the badge and picks the colour from it.
        return enumText(p.type);
    case DatesRole:
        return mediumDate(p.startDate) + QStringLiteral(" → ") + mediumDate(p.endDate);
    case ActiveRole:
        return p.isActive;
    case Qt::ToolTipRole:
        // An inactive period gives an empty variant, so no tooltip appears for it.
        return p.isActive ? QStringLiteral("Période active") : QVariant();
    default:
        return {};
    }
}

// Each row is 44 pixels high whatever the font; paint() centres its two lines in that height.
QSize PeriodRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return { option.rect.width(), 44 };
}

// Paints, from left to right, the type badge, the name above the dates, and a green dot for an
// active period. The painter is shared between rows, so its font, pen, brush and antialiasing are
// restored at the end.
void PeriodRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    base.text.clear();
    // The style draws just the row's background, with its selection and hover look; the contents
    // follow by hand. The widget is used unchecked, so the option must come from a view.
    option.widget->style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &base, painter, option.widget);
    painter->save();
    const QRectF r = QRectF(option.rect).adjusted(10, 2, -10, -2);
    const QString type = index.data(PeriodListModel::TypeRole).toString();
    // On the selection the texts and the badge take its colours, so that they read.
    const bool selected = option.state & QStyle::State_Selected;
    // The badge's width depends on its text and is returned by the call, so the texts start 12
    // pixels after its real end.
    const qreal badge = RowPainting::pill(painter, r.left(), r.center().y(), type, typeColour(type), 0.12, selected);
    const qreal x = r.left() + badge + 12;
    QFont name = option.font;
    name.setWeight(QFont::Medium);
    painter->setFont(name);
    painter->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
    const QFontMetricsF nameMetrics(name);
    const QFont caption = RowPainting::captionFont();
    const QFontMetricsF captionMetrics(caption);
    // Centres the two lines as one block with a gap of 2 between them. With heights of 17 and 13
    // the block is 17 + 2 + 13 = 32 high, so it starts 16 above the middle.
    const qreal top = r.center().y() - (nameMetrics.height() + 2 + captionMetrics.height()) / 2;
    // The 20 pixels kept free on the right hold the 8 pixel dot and a gap of 12. They are reserved
    // for inactive periods too, so the texts have the same room whether or not the dot is drawn.
    painter->drawText(QRectF(x, top, r.right() - x - 20, nameMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        index.data(Qt::DisplayRole).toString());
    painter->setFont(caption);
    QColor dates = selected ? option.palette.highlightedText().color() : Colours::secondary(option.palette);
    if (selected) {
        // The secondary colour isn't used on a selection, so slight transparency keeps the dates
        // weaker than the name.
        dates.setAlphaF(0.85);
    }
    painter->setPen(dates);
    painter->drawText(QRectF(x, top + nameMetrics.height() + 2, r.right() - x - 20, captionMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        index.data(PeriodListModel::DatesRole).toString());
    if (index.data(PeriodListModel::ActiveRole).toBool()) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Colours::named(Colours::Named::Green));
        painter->drawEllipse(QRectF(r.right() - 8, r.center().y() - 4, 8, 8));
    }
    painter->restore();
}

// ---------------------------------------------------------------- sheet

PeriodsSheet::PeriodsSheet(CoursesViewModel& store, QWidget* parent)
    : QDialog(parent)
    , m_store(store)
    , m_model(new PeriodListModel(this))
    , m_failure(new FailureAlert(this))
{
    setObjectName(QStringLiteral("courses.periods"));
    // The year being viewed takes precedence over the active one. With neither, the title ends
    // after the dash.
    const auto year = store.years().viewingYear() ? store.years().viewingYear() : store.years().activeYear();
    setWindowTitle(QStringLiteral("Périodes — ") + (year ? year->label : QString()));
    setMinimumSize(440, 360);
    auto* column = new QVBoxLayout(this);

    auto* toolbar = new QHBoxLayout();
    auto* close = TestId::set(new QPushButton(QStringLiteral("Fermer"), this), QStringLiteral("courses.periods.close"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    toolbar->addWidget(close);
    toolbar->addStretch(1);
    // The button and the note share one holder, and refresh() shows exactly one of them depending
    // on the right to create.
    m_addHolder = new QWidget(this);
    auto* addRow = new QHBoxLayout(m_addHolder);
    addRow->setContentsMargins(0, 0, 0, 0);
    m_add = TestId::set(new QPushButton(Icons::icon(QStringLiteral("plus")), QString(), m_addHolder),
        QStringLiteral("courses.periods.add"));
    m_add->setToolTip(QStringLiteral("Ajouter une période"));
    connect(m_add, &QPushButton::clicked, this, [this]() { openForm(std::nullopt); });
    addRow->addWidget(m_add);
    m_adminNote = TestId::set(new AdminOnlyNote(m_addHolder), QStringLiteral("courses.periods.admin-only"));
    addRow->addWidget(m_adminNote);
    toolbar->addWidget(m_addHolder);
    column->addLayout(toolbar);

    m_content = new QStackedWidget(this);
    auto* empty = new EmptyState(QStringLiteral("calendar.badge.plus"),
        QStringLiteral("Aucune période"),
        QStringLiteral("Ajoutez une période pour organiser vos cours."),
        {},
        {},
        QStringLiteral("nav.empty-state.action"),
        m_content);
    empty->setObjectName(QStringLiteral("courses.periods.empty"));
    // The order of insertion matters: refresh() picks page 0 for the empty state and page 1 for
    // the list.
    m_content->addWidget(empty);
    m_list = TestId::set(new QListView(m_content), QStringLiteral("courses.periods.list"));
    m_list->setModel(m_model);
    // A view doesn't take ownership of its delegate, so the list is passed as the parent that
    // deletes it.
    m_list->setItemDelegate(new PeriodRowDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Without tracking, moves arrive only while a button is held, and the cursor change in
    // eventFilter() would not follow the pointer.
    m_list->setMouseTracking(true);
    // Two filters are needed: focus and key events reach the list itself, while mouse moves go to
    // its viewport.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        const AcademicPeriod period = m_model->periods().at(index.row());
        if (canEdit(period.id)) {
            openForm(period);
        }
    });
    connect(m_list, &QListView::customContextMenuRequested, this, [this](const QPoint& at) {
        QList<int> rows;
        for (const QModelIndex& index : m_list->selectionModel()->selectedIndexes()) {
            rows.append(index.row());
        }
        const QModelIndex under = m_list->indexAt(at);
        // A right click outside the selection acts on the row under the pointer alone: with rows 1
        // and 2 selected, a click on row 4 gives only row 4. A click on empty space keeps the
        // selected rows.
        if (under.isValid() && !rows.contains(under.row())) {
            rows = { under.row() };
        }
        // The menu opens as soon as one listed period is editable, not necessarily a chosen one;
        // deleteRows() checks each chosen period again.
        if (rows.isEmpty()
            || !std::any_of(m_model->periods().begin(), m_model->periods().end(), [this](const AcademicPeriod& p) {
                   return canEdit(p.id);
               })) {
            return;
        }
        QMenu menu(this);
        QAction* remove = menu.addAction(Icons::icon(QStringLiteral("trash")), QStringLiteral("Supprimer"));
        remove->setObjectName(QStringLiteral("courses.periods.delete"));
        connect(remove, &QAction::triggered, this, [this, rows]() { deleteRows(rows); });
        menu.exec(m_list->viewport()->mapToGlobal(at));
    });
    m_content->addWidget(m_list);
    column->addWidget(m_content, 1);

    // Rights can change while the sheet is open, so they trigger the same reload as the periods
    // do. The first refresh() comes last because it uses the pages, the button and the note built
    // above.
    connect(&store, &CoursesViewModel::periodsChanged, this, &PeriodsSheet::refresh);
    connect(&store.access(), &EditAccess::snapshotChanged, this, &PeriodsSheet::refresh);
    connect(&store.access(), &EditAccess::contextChanged, this, &PeriodsSheet::refresh);
    refresh();
}

// An id asks about that existing period; no id asks about creating a new one.
bool PeriodsSheet::canEdit(const std::optional<QString>& id) const
{
    return m_store.access().canEditShared(periodsTable, id);
}

void PeriodsSheet::refresh()
{
    m_model->setPeriods(m_store.periods());
    m_content->setCurrentIndex(m_store.periods().isEmpty() ? 0 : 1);
    const bool canCreate = canEdit(std::nullopt);
    m_add->setVisible(canCreate);
    m_adminNote->setVisible(!canCreate);
}

bool PeriodsSheet::eventFilter(QObject* watched, QEvent* event)
{
    // Reached by Tab, the list shows its first row as the current one, and Return opens
    // the current row as a click does.
    if (watched == m_list && event->type() == QEvent::FocusIn && !m_list->currentIndex().isValid()
        && m_model->rowCount() > 0) {
        // A current row is set only when there is none, so returning to the list keeps the user's
        // place.
        m_list->setCurrentIndex(m_model->index(0, 0));
    }
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && m_list->currentIndex().isValid()) {
            const AcademicPeriod period = m_model->periods().at(m_list->currentIndex().row());
            if (canEdit(period.id)) {
                openForm(period);
            }
            // Return is consumed even when the period can't be edited; otherwise it could go on to
            // the dialog and press one of its buttons.
            return true;
        }
        if (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) {
            QList<int> rows;
            for (const QModelIndex& index : m_list->selectionModel()->selectedIndexes()) {
                rows.append(index.row());
            }
            // With nothing selected the list of rows is empty and this does nothing.
            deleteRows(rows);
            return true;
        }
    }
    if (watched == m_list->viewport() && event->type() == QEvent::MouseMove) {
        const QModelIndex under = m_list->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        // The hand cursor appears only over rows that a click would open.
        const bool clickable = under.isValid() && canEdit(under.data(PeriodListModel::IdRole).toString());
        m_list->viewport()->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    return QDialog::eventFilter(watched, event);
}

// Copies the chosen periods before the first deletion starts, since a reload caused by a deletion
// could give the row numbers another meaning. Rows out of range are skipped, then periods without
// edit rights.
void PeriodsSheet::deleteRows(const QList<int>& rows)
{
    QList<AcademicPeriod> chosen;
    for (int row : rows) {
        if (row >= 0 && row < m_model->periods().size()) {
            chosen.append(m_model->periods().at(row));
        }
    }
    for (const AcademicPeriod& period : chosen) {
        if (canEdit(period.id)) {
            // The task isn't awaited: each deletion runs on its own, and one that fails neither
            // stops the others nor hides its own message.
            deleteOne(period);
        }
    }
}

// The period is taken by value because the coroutine goes on after the caller's list is gone.
// Success needs no step here: the list follows the store's periodsChanged signal.
QCoro::Task<> PeriodsSheet::deleteOne(AcademicPeriod period)
{
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    try {
        co_await m_store.periodWrites().deletePeriod(period);
    } catch (const std::exception& error) {
        // The sheet may have been destroyed during the wait, so the ticket is tested before any
        // member is used.
        if (ticket) {
            m_failure->report(QStringLiteral("Période non supprimée : ") + AppError::messageOf(error));
        }
    }
}

// Without a period the form creates one. The form deletes itself when closed, and being window
// modal it blocks the sheet beneath it meanwhile.
void PeriodsSheet::openForm(const std::optional<AcademicPeriod>& period)
{
    auto* form = new PeriodFormDialog(period, this);
    // save() takes its form from this member, so it has to be set before a draft can be submitted.
    m_form = form;
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowModality(Qt::WindowModal);
    connect(form, &PeriodFormDialog::submitted, this, [this, form](const PeriodDraft& draft) {
        // The rights are asked again at each save; a refusal stays said while the form is open.
        if (!canEdit(form->period() ? std::optional<QString>(form->period()->id) : std::nullopt)) {
            form->setRefused(true);
            return;
        }
        // Must come before save(): the coroutine may fail before it first waits, and its
        // setSaving(false) would then be overwritten, leaving the button disabled.
        form->setSaving(true);
        save(form->period(), draft);
    });
    form->open();
}

// Creates or updates depending on whether a period is given; both arguments are copies that last
// through the wait. The rights are not asked here but by the caller.
QCoro::Task<> PeriodsSheet::save(std::optional<AcademicPeriod> period, PeriodDraft draft)
{
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    // The form can be closed and deleted during the wait. This guarded copy then becomes null, and
    // it can't come to mean a form opened later.
    QPointer<PeriodFormDialog> form = m_form;
    try {
        if (period) {
            co_await m_store.periodWrites().updatePeriod(*period, draft);
        } else {
            co_await m_store.periodWrites().createPeriod(draft);
        }
        if (ticket && form) {
            form->accept();
        }
    } catch (const std::exception& error) {
        if (!ticket) {
            co_return;
        }
        // The form stays open with what was typed, and says why nothing was saved.
        if (form) {
            form->setSaving(false);
        }
        // Reported by the sheet rather than the form, so the message still appears when the form
        // was closed before the failure arrived.
        m_failure->report(AppError::messageOf(error));
    }
}

// ---------------------------------------------------------------- form

PeriodFormDialog::PeriodFormDialog(const std::optional<AcademicPeriod>& period, QWidget* parent)
    : QDialog(parent)
    , m_period(period)
    , m_draft(period ? PeriodDraft::from(*period) : PeriodDraft::fresh())
{
    setObjectName(QStringLiteral("courses.period-form"));
    setWindowTitle(period ? QStringLiteral("Modifier la période") : QStringLiteral("Nouvelle période"));
    setMinimumSize(400, 360);
    auto* column = new QVBoxLayout(this);
    m_refused = TestId::set(
        new QLabel(QStringLiteral("Modification réservée à l'administration — rien n'a été enregistré."), this),
        QStringLiteral("courses.period-form.refused"));
    m_refused->setStyleSheet(QStringLiteral("color: %1;").arg(Colours::named(Colours::Named::Red).name()));
    m_refused->setWordWrap(true);
    m_refused->hide();
    column->addWidget(m_refused);

    auto* info = new QGroupBox(QStringLiteral("Informations"), this);
    auto* infoForm = new QFormLayout(info);
    m_name = TestId::set(new QLineEdit(m_draft.name, info), QStringLiteral("courses.period-form.name"));
    infoForm->addRow(QStringLiteral("Nom *"), m_name);
    m_type = TestId::set(new QComboBox(info), QStringLiteral("courses.period-form.type"));
    m_type->addItem(QStringLiteral("Q1 — Premier quadrimestre"), int(PeriodType::Q1));
    m_type->addItem(QStringLiteral("Q2 — Second quadrimestre"), int(PeriodType::Q2));
    // The index follows the order of the two items above: 0 for Q1, 1 for Q2.
    m_type->setCurrentIndex(m_draft.type == PeriodType::Q2 ? 1 : 0);
    infoForm->addRow(QStringLiteral("Type"), m_type);
    column->addWidget(info);

    auto* dates = new QGroupBox(QStringLiteral("Dates"), this);
    auto* datesForm = new QFormLayout(dates);
    const auto dateEdit = [dates](const QDate& day, const QString& id) {
        auto* edit = TestId::set(new DateField(day, dates), id);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        return edit;
    };
    m_start = dateEdit(m_draft.startDate.date(), QStringLiteral("courses.period-form.start"));
    m_end = dateEdit(m_draft.endDate.date(), QStringLiteral("courses.period-form.end"));
    datesForm->addRow(QStringLiteral("Début *"), m_start);
    datesForm->addRow(QString(), m_start->refusalLabel());
    datesForm->addRow(QStringLiteral("Fin *"), m_end);
    datesForm->addRow(QString(), m_end->refusalLabel());
    m_dateError
        = TestId::set(new QLabel(QStringLiteral("La date de fin doit être postérieure à la date de début."), dates),
            QStringLiteral("courses.period-form.date-error"));
    m_dateError->setStyleSheet(QStringLiteral("color: %1;").arg(Colours::named(Colours::Named::Red).name()));
    datesForm->addRow(m_dateError);
    column->addWidget(dates);

    m_active = TestId::set(
        new QCheckBox(QStringLiteral("Période active"), this), QStringLiteral("courses.period-form.active"));
    m_active->setChecked(m_draft.isActive);
    column->addWidget(m_active);
    column->addStretch(1);

    auto* buttons = new QDialogButtonBox(this);
    auto* cancel = TestId::set(buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole),
        QStringLiteral("courses.period-form.cancel"));
    m_save = TestId::set(buttons->addButton(QStringLiteral("Enregistrer"), QDialogButtonBox::AcceptRole),
        QStringLiteral("courses.period-form.save"));
    m_save->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Both fields must take in what was typed before the draft is read. The start's result is kept
    // in a variable and the end is called first in the condition, so both calls run even when the
    // start is refused.
    connect(m_save, &QPushButton::clicked, this, [this]() {
        const bool startTaken = m_start->finishTyping();
        if (m_end->finishTyping() && startTaken) {
            Q_EMIT submitted(draft());
        }
    });
    column->addWidget(buttons);

    // Only inputs that decide whether saving is allowed are connected; the type and the active box
    // are simply read at submission.
    connect(m_name, &QLineEdit::textChanged, this, &PeriodFormDialog::refresh);
    connect(m_start, &QDateEdit::dateChanged, this, &PeriodFormDialog::refresh);
    connect(m_end, &QDateEdit::dateChanged, this, &PeriodFormDialog::refresh);
    connect(m_start, &DateField::refusedChanged, this, &PeriodFormDialog::refresh);
    connect(m_end, &DateField::refusedChanged, this, &PeriodFormDialog::refresh);
    refresh();
}

// Starts from the original draft and replaces what the form edits, so other values survive. A
// draft ending on 30 January at 18:00 and moved to 6 February still ends at 18:00.
PeriodDraft PeriodFormDialog::draft() const
{
    PeriodDraft out = m_draft;
    out.name = m_name->text();
    // Read from the item's data, so the wording of the entries can change without affecting what
    // is saved.
    out.type = PeriodType(m_type->currentData().toInt());
    // The pickers change the day only: the time of day stays what the draft had.
    out.startDate = QDateTime(m_start->date(), m_draft.startDate.time());
    out.endDate = QDateTime(m_end->date(), m_draft.endDate.time());
    out.isActive = m_active->isChecked();
    return out;
}

void PeriodFormDialog::setRefused(bool refused)
{
    m_refused->setVisible(refused);
}

// Goes through refresh() instead of enabling the button directly, so after a failed save the
// button comes back only if the fields are still valid.
void PeriodFormDialog::setSaving(bool saving)
{
    m_saving = saving;
    refresh();
}

// The one place that decides whether saving is possible. A name of spaces alone counts as empty,
// though the draft itself carries the name as typed. A refused date also blocks saving, because
// the field's date then isn't what the user typed.
void PeriodFormDialog::refresh()
{
    const PeriodDraft d = draft();
    m_dateError->setVisible(!d.datesInOrder());
    m_save->setEnabled(!TextRules::trimHorizontal(d.name).isEmpty() && d.datesInOrder() && !m_saving
        && !m_start->isRefused() && !m_end->isRefused());
}
