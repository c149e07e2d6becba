/*
 * Builds the form for a new password and drives one creation at a time. Each text change in either
 * field runs refresh, which works out the rule rows, the error line and the button again from the
 * field texts, m_settingUp and m_errorMessage. submit checks the same rules, raises m_settingUp
 * and starts the create coroutine, which awaits the lock. A failure brings the form back with a
 * message; a success leaves it busy, so no second creation can start from it.
 */
#include "views/auth/SetupPasswordView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "platform/AppError.h"
#include "services/auth/AuthenticationService.h"
#include "views/auth/AuthLook.h"
#include "views/auth/BusyButton.h"
#include "views/auth/PasswordEntry.h"
#include "views/style/Icons.h"
#include "views/widgets/TestId.h"

namespace {

constexpr int kFieldWidth = 280;

QLineEdit* secureField(const QString& placeholder, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(placeholder);
    field->setFixedWidth(kFieldWidth);
    return field;
}

} // namespace

SetupPasswordView::SetupPasswordView(AuthenticationService& auth, QWidget* parent)
    : QWidget(parent)
    , m_auth(auth)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(40);
    column->addStretch(1);

    AuthLook::addHeader(column,
        QStringLiteral("Bienvenue dans Quillbrook"),
        QStringLiteral("Définissez un mot de passe maître pour sécuriser l'accès à vos données."),
        this,
        360);

    // The fields: a leading-aligned column, itself centred in the window.
    auto* fields = new QWidget(this);
    fields->setFixedWidth(kFieldWidth);
    auto* fieldColumn = new QVBoxLayout(fields);
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    fieldColumn->setSpacing(16);

    const QFont caption = AuthLook::captionFont(font());
    const QColor secondary = AuthLook::secondary(this);
    // Captures by reference, which is fine because the lambda is only called inside this
    // constructor. The label and field are children of `fields`; the layouts only place them.
    auto addGroup = [&](const QString& title, QLineEdit* field) {
        auto* group = new QVBoxLayout;
        group->setSpacing(4);
        group->addWidget(AuthLook::label(title, caption, secondary, fields));
        group->addWidget(field);
        fieldColumn->addLayout(group);
    };
    m_password = TestId::set(
        secureField(QStringLiteral("Au moins 6 caractères"), fields), QStringLiteral("auth.setup.password"));
    addGroup(QStringLiteral("Mot de passe"), m_password);
    m_confirmation = TestId::set(
        secureField(QStringLiteral("Répéter le mot de passe"), fields), QStringLiteral("auth.setup.confirm-password"));
    addGroup(QStringLiteral("Confirmer le mot de passe"), m_confirmation);

    auto* checklist = new QVBoxLayout;
    checklist->setSpacing(4);
    // The icon and label come back through reference parameters, so one lambda fills both pairs of
    // members that refresh later repaints.
    auto addRow = [&](const QString& text, QLabel*& icon, QLabel*& label) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        icon = new QLabel(fields);
        label = AuthLook::label(text, caption, secondary, fields);
        row->addWidget(icon);
        row->addWidget(label, 1);
        checklist->addLayout(row);
    };
    addRow(QStringLiteral("Au moins 6 caractères"), m_lengthIcon, m_lengthText);
    addRow(QStringLiteral("Les mots de passe correspondent"), m_matchIcon, m_matchText);
    TestId::set(m_lengthText, QStringLiteral("auth.setup.rule-length"));
    TestId::set(m_matchText, QStringLiteral("auth.setup.rule-match"));
    fieldColumn->addLayout(checklist);
    column->addWidget(fields, 0, Qt::AlignHCenter);

    m_error
        = TestId::set(AuthLook::label(QString(), caption, AuthLook::red(), this), QStringLiteral("auth.setup.error"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_error->setFixedWidth(360);
    column->addWidget(m_error, 0, Qt::AlignHCenter);

    m_create = TestId::set(
        new BusyButton(QStringLiteral("Créer le mot de passe"), 240, this), QStringLiteral("auth.setup.create"));
    column->addWidget(m_create, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // Giving focus to the view puts the cursor in the first password field.
    setFocusProxy(m_password);
    // Both fields trigger a refresh because the match rule depends on both: editing the first can
    // break a match the second had made.
    connect(m_password, &QLineEdit::textChanged, this, &SetupPasswordView::refresh);
    connect(m_confirmation, &QLineEdit::textChanged, this, &SetupPasswordView::refresh);
    connect(m_confirmation, &QLineEdit::returnPressed, this, &SetupPasswordView::submit);
    connect(m_create, &QPushButton::clicked, this, &SetupPasswordView::submit);
    // Sets the starting state once every widget exists: both rules unmet, the error hidden and the
    // button disabled.
    refresh();
}

void SetupPasswordView::submit()
{
    // The rules are tested again here because Return in the confirmation field arrives without
    // passing through the button, so its disabled state does not hold it back.
    const QString password = m_password->text();
    const bool match = !password.isEmpty() && PasswordEntry::same(password, m_confirmation->text());
    // A creation under way (or already done, waiting to be replaced) is never doubled.
    if (!match || !PasswordEntry::longEnough(password) || m_settingUp) {
        return;
    }
    // Raised before the coroutine starts, so that a second Return while it is suspended stops at
    // the check above. The old error goes at the same time, so that it is not shown beside the
    // spinner.
    m_settingUp = true;
    m_errorMessage.reset();
    refresh();
    create(password, m_creations.begin(this));
}

// The password is taken by value: the coroutine outlives submit's local variable, and a reference
// to it would dangle after the first suspension.
QCoro::Task<> SetupPasswordView::create(QString password, LoadGuard::Ticket ticket)
{
    std::optional<QString> failure;
    try {
        co_await m_auth.setupPassword(std::move(password));
    } catch (const std::exception& error) {
        // Nobody awaits this task, so an exception has to be turned into a message here or the
        // user would never learn of it.
        failure = AppError::messageOf(error);
    }
    // The ticket is tested before any member is touched after the await; a run whose ticket is no
    // longer current leaves the screen's state alone.
    if (!ticket.isCurrent() || !failure) {
        co_return; // on success the spinner stays until the lock's new state replaces the screen
    }
    m_errorMessage = failure;
    // Lowered only on failure, which lets the user correct the entries, still in the fields, and
    // try again.
    m_settingUp = false;
    refresh();
}

void SetupPasswordView::refresh()
{
    const QString password = m_password->text();
    const bool longEnough = PasswordEntry::longEnough(password);
    // Two empty fields are equal, so without the isEmpty test the match row would be ticked on an
    // untouched form.
    const bool match = !password.isEmpty() && PasswordEntry::same(password, m_confirmation->text());

    auto showRow = [this](bool satisfied, QLabel* icon, QLabel* text) {
        const QColor colour = satisfied ? AuthLook::green() : AuthLook::secondary(this);
        const QString symbol = satisfied ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
        icon->setPixmap(Icons::drawn(symbol, colour).pixmap(12, 12));
        // Leaves the rule's state on the label as a property, readable without looking at colours
        // or pixmaps.
        text->setProperty("satisfied", satisfied);
        AuthLook::setTextColour(text, satisfied ? palette().color(QPalette::WindowText) : AuthLook::secondary(this));
    };
    showRow(longEnough, m_lengthIcon, m_lengthText);
    showRow(match, m_matchIcon, m_matchText);

    m_error->setText(m_errorMessage.value_or(QString()));
    m_error->setVisible(m_errorMessage.has_value());
    m_create->setBusy(m_settingUp);
    m_create->setEnabled(match && longEnough && !m_settingUp);
}
