/*
 * Builds the dialog for creating or changing a jury session and runs its save. The combo boxes
 * carry ids as item data with an empty id on the "none" row, and helpers turn that row into an
 * empty optional and back. Edits lead to a refresh that recomputes whether saving is possible;
 * changing the year first rebuilds the list of periods. The static opener wires the submit signal
 * to the access check, then to a coroutine that calls the store and either closes the form or
 * reports the failure in it.
 */
#include "views/grades/JurySessionFormView.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "models/common/TextRules.h"
#include "platform/AppError.h"
#include "services/access/EditAccess.h"
#include "services/grades/GradesViewModel.h"
#include "services/programme/YearService.h"
#include "views/style/Colours.h"
#include "views/widgets/DateField.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/TestId.h"

namespace {

// The "none" row holds an empty id, so it comes back as nullopt, as does a box with no current
// item.
std::optional<QString> chosen(const QComboBox* box)
{
    const QString id = box->currentData().toString();
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

// An id that the box doesn't hold falls back to row 0, the "none" row: findData answers -1, which
// would otherwise leave the box with no current item.
void choose(QComboBox* box, const std::optional<QString>& id)
{
    const int at = id ? box->findData(*id) : 0;
    box->setCurrentIndex(at < 0 ? 0 : at);
}

// The form can be closed and deleted while the store call is suspended, hence the QPointer. The
// store is a raw pointer and must outlive the save.
QCoro::Task<> saveSession(QPointer<JurySessionFormView> form, GradesViewModel* store, FailureAlert* failure)
{
    // Draft and session are copied before the first co_await, so that nothing is read from the
    // form once it may be gone.
    const JurySessionDraft draft = form->values();
    const std::optional<JurySession> session = form->session();
    try {
        if (session) {
            co_await store->updateJurySession(*session, draft);
        } else {
            co_await store->createJurySession(draft);
        }
        if (form) {
            form->accept();
        }
    } catch (const std::exception& error) {
        // The alert is a child of the form and dies with it, so it is touched only while the form
        // is still there. Clearing the saving state turns the save button back on for another try
        // with the same values.
        if (form) {
            form->setSaving(false);
            const QString verdict = session ? QStringLiteral("Jury non modifié") : QStringLiteral("Jury non créé");
            failure->report(verdict + QStringLiteral(" : ") + AppError::messageOf(error));
        }
    }
}

} // namespace

JurySessionFormView::JurySessionFormView(
    const std::optional<JurySession>& session, const Years& years, PeriodsOfYear periodsOfYear, QWidget* parent)
    : QDialog(parent)
    , m_session(session)
    , m_periodsOfYear(std::move(periodsOfYear))
{
    setObjectName(QStringLiteral("juries.form"));
    setWindowTitle(session ? QStringLiteral("Modifier le jury") : QStringLiteral("Nouveau jury"));
    setMinimumSize(380, 300);
    auto* column = new QVBoxLayout(this);
    auto* fields = new QFormLayout();

    m_year = TestId::set(new QComboBox(this), QStringLiteral("juries.form.year"));
    m_year->addItem(QStringLiteral("Aucune"), QString());
    for (const AcademicYear& year : years.years) {
        // With no active year the optional is empty and equals no id, so no label gets the suffix.
        const bool active = years.activeYearId == year.id;
        m_year->addItem(active ? year.label + QStringLiteral(" (active)") : year.label, year.id);
    }
    fields->addRow(QStringLiteral("Année"), m_year);
    m_period = TestId::set(new QComboBox(this), QStringLiteral("juries.form.period"));
    fields->addRow(QStringLiteral("Quadrimestre"), m_period);
    m_name = TestId::set(new QLineEdit(this), QStringLiteral("juries.form.name"));
    m_name->setPlaceholderText(QStringLiteral("Ex : Jury Q1 — BAC 2"));
    fields->addRow(QStringLiteral("Nom du jury"), m_name);
    // The form opens with the keyboard in the jury's name, what is typed first; the year
    // above it starts on the year on screen.
    m_name->setFocus();
    m_type = TestId::set(new QComboBox(this), QStringLiteral("juries.form.type"));
    m_type->addItem(label(JuryType::MidYear), int(JuryType::MidYear));
    m_type->addItem(label(JuryType::EndYear), int(JuryType::EndYear));
    fields->addRow(QStringLiteral("Type"), m_type);
    m_date = TestId::set(new DateField(this), QStringLiteral("juries.form.date"));
    m_date->setDisplayFormat(QStringLiteral("d MMMM yyyy"));
    m_date->setCalendarPopup(true);
    fields->addRow(QStringLiteral("Date"), m_date);
    fields->addRow(QString(), m_date->refusalLabel());
    column->addLayout(fields);

    m_refused = TestId::set(
        new QLabel(QStringLiteral("Modification réservée à l'administration — rien n'a été enregistré."), this),
        QStringLiteral("juries.form.refused"));
    m_refused->setStyleSheet(QStringLiteral("color: %1;").arg(Colours::named(Colours::Named::Red).name()));
    m_refused->setWordWrap(true);
    m_refused->hide();
    column->addWidget(m_refused);
    column->addStretch(1);

    // "Annuler" then the action, on every platform, as the other forms lay them out.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = TestId::set(new QPushButton(QStringLiteral("Annuler"), this), QStringLiteral("juries.form.cancel"));
    // Without this, Cancel would become the default button when focused, and Return would close
    // the form instead of saving.
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    m_save = TestId::set(new QPushButton(session ? QStringLiteral("Enregistrer") : QStringLiteral("Créer"), this),
        QStringLiteral("juries.form.save"));
    m_save->setDefault(true);
    buttons->addWidget(m_save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this]() {
        // The date field must first settle what is being typed in it; when it answers false,
        // nothing is submitted.
        if (m_date->finishTyping()) {
            Q_EMIT submitted();
        }
    });
    connect(m_date, &DateField::refusedChanged, this, &JurySessionFormView::refresh);
    column->addLayout(buttons);

    // The draft: the stored session, or a new one on the year on screen.
    QDate day = QDate::currentDate();
    std::optional<QString> yearId;
    std::optional<QString> periodId;
    if (session) {
        yearId = session->yearId.isEmpty() ? std::nullopt : std::optional<QString>(session->yearId);
        periodId = session->periodId.isEmpty() ? std::nullopt : std::optional<QString>(session->periodId);
        m_name->setText(session->name);
        m_type->setCurrentIndex(m_type->findData(int(session->type)));
        const QDate stored = QDate::fromString(session->date, QStringLiteral("yyyy-MM-dd"));
        if (stored.isValid()) {
            day = stored;
        }
    } else {
        // The year being viewed wins over the active one; with neither, the box stays on "Aucune"
        // and saving is off until a year is chosen.
        yearId = years.viewingYearId ? years.viewingYearId : years.activeYearId;
    }
    m_date->setDate(day);
    // The year must be set before the periods are filled, since they are read from the chosen
    // year, and the period can be selected only once its row exists.
    choose(m_year, yearId);
    fillPeriods();
    // Filling the draft is a change of year: a period outside that year is dropped.
    choose(m_period, periodId);

    // Connected after the draft is in place, so filling it doesn't run these slots; the explicit
    // refresh below sets the button's first state.
    connect(m_year, &QComboBox::currentIndexChanged, this, &JurySessionFormView::onYearChanged);
    connect(m_period, &QComboBox::currentIndexChanged, this, &JurySessionFormView::refresh);
    connect(m_name, &QLineEdit::textChanged, this, &JurySessionFormView::refresh);
    refresh();
}

JurySessionFormView::Values JurySessionFormView::values() const
{
    Values v;
    v.yearId = chosen(m_year);
    v.periodId = chosen(m_period);
    v.name = m_name->text();
    v.date = m_date->date();
    v.type = JuryType(m_type->currentData().toInt());
    return v;
}

// Year and period are both required even though each box offers a "none" row. A name of blanks
// counts as empty, while values() still hands it over as typed.
bool JurySessionFormView::canSave() const
{
    const Values v = values();
    return v.yearId && v.periodId && !TextRules::trimHorizontal(v.name).isEmpty() && !m_saving && !m_date->isRefused();
}

void JurySessionFormView::setRefused(bool refused)
{
    m_refused->setVisible(refused);
}

// While saving is on, canSave() is false and the button is disabled, which keeps a second click
// from starting a second save.
void JurySessionFormView::setSaving(bool saving)
{
    m_saving = saving;
    refresh();
}

void JurySessionFormView::fillPeriods()
{
    const std::optional<QString> yearId = chosen(m_year);
    // Clearing and refilling would otherwise emit an index change for each intermediate state;
    // callers select the period and refresh afterwards.
    const QSignalBlocker blocker(m_period);
    m_period->clear();
    m_period->addItem(QStringLiteral("Aucun"), QString());
    if (yearId) {
        for (const AcademicPeriod& period : m_periodsOfYear(*yearId)) {
            m_period->addItem(period.name, period.id);
        }
    }
    // Without a year the box holds just "Aucun" and is disabled.
    m_period->setEnabled(yearId.has_value());
}

void JurySessionFormView::onYearChanged()
{
    // A chosen period stays only when it belongs to the new year.
    const std::optional<QString> periodId = chosen(m_period);
    // The chosen id is read before this call, which empties the box. If the old period was P2 and
    // the new year lacks it, the selection ends on row 0.
    fillPeriods();
    choose(m_period, periodId);
    // Needed even after choose(): the refill already leaves row 0 current with signals blocked, so
    // choosing row 0 again emits nothing.
    refresh();
}

void JurySessionFormView::refresh()
{
    m_save->setEnabled(canSave());
}

JurySessionFormView* JurySessionFormView::open(
    GradesViewModel& store, const YearService& years, const std::optional<JurySession>& session, QWidget* parent)
{
    Years choices;
    choices.years = years.years();
    if (years.activeYear()) {
        choices.activeYearId = years.activeYear()->id;
    }
    choices.viewingYearId = years.viewingYearId();
    GradesViewModel* s = &store;
    // The form keeps this callback and calls it at each change of year, so the store must outlive
    // the form.
    auto* form = new JurySessionFormView(
        session, choices, [s](const QString& yearId) { return s->periodsForYear(yearId); }, parent);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowModality(Qt::WindowModal);
    auto* failure = new FailureAlert(form);
    connect(form, &JurySessionFormView::submitted, form, [form, s, failure]() {
        // A new session has no id yet, so the access check gets nullopt for a creation.
        const std::optional<QString> id = form->session() ? std::optional<QString>(form->session()->id) : std::nullopt;
        if (!s->access().canEditShared(QStringLiteral("jury_sessions"), id)) {
            form->setRefused(true);
            return;
        }
        form->setRefused(false);
        form->setSaving(true);
        // The task isn't awaited: it runs up to its first suspension here and goes on by itself,
        // catching the store's standard exceptions inside.
        saveSession(form, s, failure);
    });
    // Qualified because the static open() of this class hides the one of QDialog.
    form->QDialog::open();
    return form;
}
