/*
 * Asks from which day a teacher is inactive and emits that day as text, without saving anything
 * itself. The date field and the confirm button work together: a refused date disables the button,
 * and save() checks the typed date and the edit right before it emits submitted(). The sheet stays
 * open after that signal with its button disabled; whoever handles it closes the sheet or calls
 * showFailure(), which allows another try.
 */
#include "views/teachers/MarkInactiveSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "views/widgets/DateField.h"
#include "views/widgets/TestId.h"

MarkInactiveSheet::MarkInactiveSheet(const Teacher& teacher, EditAccess& access, Settings& settings, QWidget* parent)
    : QDialog(parent)
    , m_teacher(teacher)
    , m_access(access)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Marquer inactif"));
    TestId::set(this, QStringLiteral("teachers.mark-inactive"));
    setFixedWidth(420);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    auto* heading = new QLabel(title(teacher, settings), this);
    // Keeps a name containing markup characters from being read as rich text.
    heading->setTextFormat(Qt::PlainText);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    TestId::set(heading, QStringLiteral("teachers.mark-inactive.title"));
    layout->addWidget(heading);

    auto* text = new QLabel(
        QStringLiteral("Son compte sera désactivé. Ses équipes, son historique et ses notes sont conservés."), this);
    text->setWordWrap(true);
    layout->addWidget(text);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Inactif depuis le"), this));
    m_day = new DateField(QDate::currentDate(), this);
    m_day->setCalendarPopup(false);
    m_day->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    // The last day allowed is today, as read when the sheet is built.
    m_day->setMaximumDate(QDate::currentDate());
    TestId::set(m_day, QStringLiteral("teachers.mark-inactive.since"));
    row->addWidget(m_day);
    row->addWidget(m_day->refusalLabel());
    row->addStretch();
    layout->addLayout(row);

    m_failure = new QLabel(this);
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setWordWrap(true);
    m_failure->setStyleSheet(QStringLiteral("color: #d70015;"));
    // Takes no room in the layout until showFailure() shows it.
    m_failure->hide();
    TestId::set(m_failure, QStringLiteral("teachers.mark-inactive.error"));
    layout->addWidget(m_failure);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Annuler"), this);
    TestId::set(cancel, QStringLiteral("teachers.mark-inactive.cancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_confirm = new QPushButton(QStringLiteral("Marquer inactif"), this);
    m_confirm->setDefault(true);
    TestId::set(m_confirm, QStringLiteral("teachers.mark-inactive.confirm"));
    connect(m_confirm, &QPushButton::clicked, this, &MarkInactiveSheet::save);
    // Keeps the button in step with the field while the user types.
    connect(m_day, &DateField::refusedChanged, this, [this](bool refused) { m_confirm->setEnabled(!refused); });
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);
}

QString MarkInactiveSheet::refusalText()
{
    return QStringLiteral("Modification réservée à l'administration — rien n'a été enregistré.");
}

QString MarkInactiveSheet::title(const Teacher& teacher, const Settings& settings)
{
    return QStringLiteral("Marquer ") + Teacher::formatDisplayName(teacher.firstName, teacher.lastName, false, settings)
        + QStringLiteral(" inactif ?");
}

void MarkInactiveSheet::setDay(const QDate& day)
{
    m_day->setDate(day);
}

// Also undoes the disabling done by save(), but not while the field refuses its date: the button
// then waits for refusedChanged.
void MarkInactiveSheet::showFailure(const QString& message)
{
    m_failure->setText(message);
    m_failure->show();
    m_confirm->setEnabled(!m_day->isRefused());
}

void MarkInactiveSheet::save()
{
    // Pressing Enter can trigger the default button while a date is still being typed, so the
    // entry is completed first; if that fails, nothing is sent.
    if (!m_day->finishTyping()) {
        return;
    }
    // The right is checked at the moment of saving, as it may have changed since the sheet opened.
    if (!m_access.canEditShared(QStringLiteral("teachers"), m_teacher.id)) {
        showFailure(refusalText());
        return;
    }
    // Disabled before the signal, so that a second click cannot submit twice and a handler that
    // calls showFailure() at once still leaves the button enabled.
    m_confirm->setEnabled(false);
    // The text puts the year first, unlike the day-first format on screen.
    Q_EMIT submitted(m_day->date().toString(QStringLiteral("yyyy-MM-dd")));
}
