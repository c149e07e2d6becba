/*
 * Lets the user choose a new password, after proving who they are with the current password or the
 * system owner check. Typing runs refresh(), which derives the hint, the visible identity block
 * and the save button from the fields and flags. The check and the save each run as a coroutine
 * that verifies its ticket after waiting, before it touches the sheet. A system confirmation is
 * meant for this one sheet: unless a save succeeded, closing or destroying the sheet clears it
 * from the service, which must therefore outlive the sheet.
 */
#include "views/auth/PasswordChangeSheet.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/AppError.h"
#include "services/auth/AuthenticationService.h"
#include "views/auth/AuthLook.h"
#include "views/auth/IdentityCheck.h"
#include "views/auth/PasswordEntry.h"
#include "views/style/Icons.h"
#include "views/widgets/FormFooter.h"
#include "views/widgets/TestId.h"

namespace {

QLineEdit* secureField(QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setEchoMode(QLineEdit::Password);
    return field;
}

// One rounded group of the form.
QFrame* section(QWidget* parent)
{
    auto* frame = new QFrame(parent);
    // The style is tied to this object name because QLabel is a QFrame too, and labels inside the
    // section would otherwise get the border and background.
    frame->setObjectName(QStringLiteral("formSection"));
    frame->setStyleSheet(QStringLiteral("QFrame#formSection { background: palette(base); border: 1px solid "
                                        "palette(midlight); border-radius: 8px; }"));
    return frame;
}

QFormLayout* formLayout(QWidget* parent)
{
    auto* form = new QFormLayout(parent);
    form->setContentsMargins(12, 10, 12, 10);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(8);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return form;
}

} // namespace

// Recover mode starts out as verified, so the caller must have passed the owner check before
// opening the sheet; the lock screen does so. Change mode starts by asking for the current
// password.
PasswordChangeSheet::PasswordChangeSheet(Mode mode, AuthenticationService& auth, QWidget* parent)
    : QDialog(parent)
    , m_mode(mode)
    , m_auth(auth)
    , m_verifiedBySystem(mode == Mode::recover)
{
    setWindowTitle(
        mode == Mode::change ? QStringLiteral("Changer le mot de passe") : QStringLiteral("Nouveau mot de passe"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(400);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* form = new QWidget(this);
    auto* sections = new QVBoxLayout(form);
    sections->setContentsMargins(20, 20, 20, 16);
    sections->setSpacing(16);
    column->addWidget(form);

    const QFont caption = AuthLook::captionFont(font());

    // Identity: the current password, or the owner check's confirmation.
    QFrame* identity = section(form);
    auto* identityColumn = new QVBoxLayout(identity);
    identityColumn->setContentsMargins(0, 0, 0, 0);
    identityColumn->setSpacing(0);

    // This block and m_confirmed below occupy the same section; refresh() shows exactly one of
    // them.
    m_asking = new QWidget(identity);
    QFormLayout* askingForm = formLayout(m_asking);
    m_current = TestId::set(secureField(m_asking), QStringLiteral("auth.password.current"));
    askingForm->addRow(QStringLiteral("Mot de passe actuel"), m_current);
    auto* forgotRow = new QHBoxLayout;
    forgotRow->addStretch(1);
    m_forgot = TestId::set(
        new QPushButton(QStringLiteral("Mot de passe oublié ?"), m_asking), QStringLiteral("auth.password.forgot"));
    AuthLook::makeBorderless(m_forgot, caption, AuthLook::accent(this));
    forgotRow->addWidget(m_forgot);
    askingForm->addRow(forgotRow);
    identityColumn->addWidget(m_asking);

    m_confirmed = TestId::set(new QWidget(identity), QStringLiteral("auth.password.verified"));
    auto* confirmedRow = new QHBoxLayout(m_confirmed);
    confirmedRow->setContentsMargins(12, 12, 12, 12);
    confirmedRow->setSpacing(6);
    auto* shield = new QLabel(m_confirmed);
    shield->setPixmap(Icons::drawn(QStringLiteral("checkmark.shield"), AuthLook::secondary(this)).pixmap(16, 16));
    confirmedRow->addWidget(shield);
    confirmedRow->addWidget(AuthLook::label(
        QStringLiteral("Identité confirmée par Linux"), font(), AuthLook::secondary(this), m_confirmed));
    confirmedRow->addStretch(1);
    identityColumn->addWidget(m_confirmed);
    sections->addWidget(identity);

    // The new password, typed twice, with its hint and the last failure under it.
    QFrame* choice = section(form);
    QFormLayout* choiceForm = formLayout(choice);
    m_newPassword = TestId::set(secureField(choice), QStringLiteral("auth.password.new"));
    choiceForm->addRow(QStringLiteral("Nouveau mot de passe"), m_newPassword);
    m_confirmation = TestId::set(secureField(choice), QStringLiteral("auth.password.confirm"));
    choiceForm->addRow(QStringLiteral("Confirmer"), m_confirmation);

    auto* notes = new QVBoxLayout;
    notes->setContentsMargins(12, 0, 12, 0);
    notes->setSpacing(4);
    m_hint = AuthLook::label(QString(), caption, AuthLook::orange(), form);
    m_hint->setObjectName(QStringLiteral("auth.password.hint"));
    m_hint->setWordWrap(true);
    notes->addWidget(m_hint);
    m_error = TestId::set(
        AuthLook::label(QString(), caption, AuthLook::red(), form), QStringLiteral("auth.password.error"));
    m_error->setWordWrap(true);
    notes->addWidget(m_error);

    auto* choiceBlock = new QVBoxLayout;
    choiceBlock->setSpacing(6);
    choiceBlock->addWidget(choice);
    choiceBlock->addLayout(notes);
    sections->addLayout(choiceBlock);

    // Both sections' fields start at the same edge.
    const int labelWidth = fontMetrics().horizontalAdvance(QStringLiteral("Nouveau mot de passe"));
    for (QFormLayout* layout : { askingForm, choiceForm }) {
        for (int row = 0; row < layout->rowCount(); ++row) {
            // The row with the forgotten-password button spans both columns and has no label item,
            // hence the test. The width is a minimum, so a wider label can still grow.
            if (QLayoutItem* item = layout->itemAt(row, QFormLayout::LabelRole); item && item->widget()) {
                item->widget()->setMinimumWidth(labelWidth);
            }
        }
    }

    m_footer = new FormFooter({ QStringLiteral("auth.password"), false, QString(), false }, this);
    column->addWidget(m_footer);

    connect(m_forgot, &QPushButton::clicked, this, &PasswordChangeSheet::confirmWithSystem);
    connect(m_footer, &FormFooter::cancelRequested, this, &QDialog::reject);
    connect(m_footer, &FormFooter::saveRequested, this, &PasswordChangeSheet::save);
    // Each edit updates the hint and the save button through refresh().
    for (QLineEdit* field : { m_current, m_newPassword, m_confirmation }) {
        connect(field, &QLineEdit::textChanged, this, &PasswordChangeSheet::refresh);
    }
    // A failure stays until the next check or save: editing a field leaves it.
    // Return in any field presses the default button "Enregistrer" (when enabled).
    refresh();
    // The sheet opens with the keyboard in its first field.
    (m_mode == Mode::change && !m_verifiedBySystem ? m_current : m_newPassword)->setFocus();
}

// Covers a sheet destroyed without being closed, for instance along with its parent, in which case
// done() has not run.
PasswordChangeSheet::~PasswordChangeSheet()
{
    forgetSystemCheckUnlessSaved();
}

// Gives one hint at most, and length comes first: while the new password is too short, a mismatch
// is not mentioned. Empty fields raise no complaint of their own, so a fresh sheet shows none, but
// a confirmation typed before any new password counts as a mismatch.
QString PasswordChangeSheet::hint(const QString& newPassword, const QString& confirmation)
{
    if (!newPassword.isEmpty() && !PasswordEntry::longEnough(newPassword)) {
        return QStringLiteral("Au moins 6 caractères.");
    }
    if (!confirmation.isEmpty() && !PasswordEntry::same(confirmation, newPassword)) {
        return QStringLiteral("Les deux mots de passe ne correspondent pas.");
    }
    return QString();
}

// One proof of identity is enough: the mode, the system's confirmation or some text as current
// password. That text only has to be non-empty here; whether it is right comes out in runSave(),
// when the service refuses it.
bool PasswordChangeSheet::canSave(
    Mode mode, bool verifiedBySystem, const QString& current, const QString& newPassword, const QString& confirmation)
{
    const bool identified = mode == Mode::recover || verifiedBySystem || !current.isEmpty();
    return identified && PasswordEntry::longEnough(newPassword) && PasswordEntry::same(confirmation, newPassword);
}

bool PasswordChangeSheet::canSave() const
{
    return canSave(m_mode, m_verifiedBySystem, m_current->text(), m_newPassword->text(), m_confirmation->text());
}

void PasswordChangeSheet::confirmWithSystem()
{
    if (m_checking) {
        return;
    }
    // A new check takes the previous failure off the sheet.
    m_errorMessage.reset();
    m_checking = true;
    refresh();
    runConfirm(&m_auth, m_work.begin(this));
}

// The service is passed in so that a confirmation can still be cleared when the sheet, and its
// m_auth, no longer exist.
QCoro::Task<> PasswordChangeSheet::runConfirm(AuthenticationService* auth, LoadGuard::Ticket ticket)
{
    const IdentityCheck check = co_await IdentityCheck::run(auth);
    // The ticket is tested first because m_closed may be read only while the sheet exists. The
    // flag covers a sheet that was closed but not yet deleted: done() did its clearing before this
    // answer came, so the late confirmation is cleared here.
    if (!ticket.isCurrent() || m_closed) {
        if (!check.failure) {
            auth->setSystemCheckAt(std::nullopt); // no open sheet will use this confirmation
        }
        co_return;
    }
    m_checking = false;
    if (!check.failure) {
        // The confirmation replaces the current password, so its text does not linger in a field
        // that is about to be hidden.
        m_current->clear();
        m_verifiedBySystem = true;
    } else if (!check.cancelled) {
        m_errorMessage = check.failure;
    }
    refresh();
}

void PasswordChangeSheet::save()
{
    // canSave() is tested again here, so the rules hold however the slot is called. The two flags
    // stop a second save during the first one or after its success.
    if (!canSave() || m_saving || m_saved) {
        return;
    }
    m_errorMessage.reset();
    m_saving = true;
    refresh();
    // The path is settled now and passed by value, so a change of the flag during the save cannot
    // alter it: a confirmed user resets, any other one changes with the current password.
    const bool reset = m_mode == Mode::recover || m_verifiedBySystem;
    runSave(reset, m_current->text(), m_newPassword->text(), m_work.begin(this));
}

// Takes the passwords by value, as the fields can change or vanish while it waits. A failure
// leaves its text in `failure`; `kind` is filled for an AuthError alone, and an empty one matches
// neither special case below, so other errors just show their message.
QCoro::Task<> PasswordChangeSheet::runSave(bool reset, QString current, QString newPassword, LoadGuard::Ticket ticket)
{
    std::optional<AuthError::Kind> kind;
    std::optional<QString> failure;
    try {
        if (reset) {
            co_await m_auth.resetPassword(std::move(newPassword));
        } else {
            co_await m_auth.changePassword(std::move(current), std::move(newPassword));
        }
    } catch (const AuthError& error) {
        kind = error.kind();
        failure = error.message();
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    // The sheet may be gone, so no member is touched with an outdated ticket.
    if (!ticket.isCurrent()) {
        co_return;
    }
    m_saving = false;
    if (!failure) {
        // Must be set before accept(), which leads to done(): that would otherwise treat the sheet
        // as abandoned and clear the system check.
        m_saved = true;
        Q_EMIT saved();
        accept();
        co_return;
    }
    if (kind == AuthError::Kind::wrongPassword) {
        // Said in red under the new password; the emptied field gets the keyboard back.
        m_current->clear();
        m_errorMessage = failure;
        refresh();
        m_current->setFocus();
        co_return;
    } else if (kind == AuthError::Kind::systemCheckRequired) {
        // In change mode, refresh() then shows the current-password field again, so the user can
        // go on in this sheet. Recover mode has no such field, which is why its message asks to
        // start over.
        m_verifiedBySystem = false;
        m_errorMessage = m_mode == Mode::change
            ? QStringLiteral("La vérification a expiré : saisissez le mot de passe actuel ou confirmez à nouveau "
                             "votre identité.")
            : QStringLiteral("La vérification a expiré : fermez cette fenêtre et recommencez.");
    } else {
        m_errorMessage = failure;
    }
    refresh();
}

// Accepting, cancelling and closing the window all come through here. The flag and the clearing go
// before QDialog::done, since that emits finished, and its listeners may open something new or
// schedule the sheet's deletion.
void PasswordChangeSheet::done(int result)
{
    m_closed = true;
    forgetSystemCheckUnlessSaved();
    QDialog::done(result);
}

void PasswordChangeSheet::forgetSystemCheckUnlessSaved()
{
    // Runs on closing and again on destruction; the second call just clears the same value once
    // more.
    if (!m_saved) {
        m_auth.setSystemCheckAt(std::nullopt);
    }
}

void PasswordChangeSheet::refresh()
{
    // Recover mode does not ask for the current password, even after its confirmation has expired.
    const bool asking = m_mode == Mode::change && !m_verifiedBySystem;
    m_asking->setVisible(asking);
    m_confirmed->setVisible(!asking);
    m_forgot->setEnabled(!m_checking);

    // Under the new password: at most one hint, then the last failure, if any.
    const QString hintText = hint(m_newPassword->text(), m_confirmation->text());
    m_hint->setText(hintText);
    m_hint->setVisible(!hintText.isEmpty());
    m_error->setText(m_errorMessage.value_or(QString()));
    m_error->setVisible(m_errorMessage.has_value());
    // A running save blocks the button although the fields stay editable; the save in progress
    // keeps the texts it was started with.
    m_footer->setCanSave(canSave() && !m_saving);
}
