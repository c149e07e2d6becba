/*
 * Asks for the session password in a modal dialog and hands the answer to a waiting coroutine.
 * ask() creates the dialog and a relay, then suspends until the relay settles through the dialog's
 * finished or destroyed signal. An accepted dialog gives the typed text, possibly empty; any other
 * end gives no value.
 */
#include "views/auth/OwnerPasswordDialog.h"

#include <pwd.h>
#include <unistd.h>

#include <qcoro/qcorosignal.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "views/auth/AuthLook.h"
#include "views/widgets/TestId.h"

namespace {

// Carries the one answer of a prompt to the coroutine that waits for it; lives in
// that coroutine's frame, so it outlasts the dialog whatever happens to it.
class AnswerRelay : public QObject
{
    Q_OBJECT

public:
    // The first answer wins, since a dialog can report being finished and later being destroyed.
    // The answer is stored before the signal goes out, because the waiting coroutine reads it on
    // waking.
    void settle(std::optional<QString> answer)
    {
        if (m_settled) {
            return;
        }
        m_settled = true;
        m_answer = std::move(answer);
        Q_EMIT settled();
    }
    bool isSettled() const { return m_settled; }
    std::optional<QString> take() { return std::exchange(m_answer, std::nullopt); }

Q_SIGNALS:
    void settled();

private:
    bool m_settled = false;
    std::optional<QString> m_answer;
};

} // namespace

OwnerPasswordDialog::OwnerPasswordDialog(const QString& reason, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Confirmer votre identité"));
    setModal(true);
    setMinimumWidth(380);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(10);

    auto* why = TestId::set(
        AuthLook::label(reason, AuthLook::bodyFont(font()), QColor(), this), QStringLiteral("auth.owner.reason"));
    why->setWordWrap(true);
    QFont bold = why->font();
    bold.setBold(true);
    why->setFont(bold);
    column->addWidget(why);

    auto* instructionLabel = AuthLook::label(
        instruction(currentUserName()), AuthLook::calloutFont(font()), AuthLook::secondary(this), this);
    instructionLabel->setWordWrap(true);
    column->addWidget(instructionLabel);

    m_password = TestId::set(new QLineEdit(this), QStringLiteral("auth.owner.password"));
    m_password->setEchoMode(QLineEdit::Password);
    column->addWidget(m_password);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancel = TestId::set(new QPushButton(QStringLiteral("Annuler"), this), QStringLiteral("auth.owner.cancel"));
    // Keeps "Confirmer" as the default button even when the focus moves to this one.
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    m_confirm = TestId::set(new QPushButton(QStringLiteral("Confirmer"), this), QStringLiteral("auth.owner.confirm"));
    m_confirm->setDefault(true);
    buttons->addWidget(m_confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    column->addSpacing(6);
    column->addLayout(buttons);
}

QString OwnerPasswordDialog::instruction(const QString& userName)
{
    return QStringLiteral("Saisissez le mot de passe de votre session Linux (") + userName + QStringLiteral(").");
}

QString OwnerPasswordDialog::currentUserName()
{
    // Looks up the account of the effective user id and falls back on USER when it has no entry.
    // The name is copied into a QString at once, as later lookups may overwrite the C library's
    // buffer.
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name) {
        return QString::fromLocal8Bit(entry->pw_name);
    }
    return qEnvironmentVariable("USER");
}

QString OwnerPasswordDialog::takePassword()
{
    const QString password = m_password->text();
    m_password->clear();
    return password;
}

QCoro::Task<std::optional<QString>> OwnerPasswordDialog::ask(QWidget* parent, QString reason)
{
    AnswerRelay relay;
    QPointer<OwnerPasswordDialog> dialog = new OwnerPasswordDialog(reason, parent);
    OwnerPasswordDialog* asked = dialog.data();
    // The relay is the context object, so these connections end with the coroutine's frame and the
    // captured reference cannot dangle. The password is taken while the dialog is still emitting,
    // when it surely exists.
    connect(asked, &QDialog::finished, &relay, [&relay, asked](int result) {
        relay.settle(result == QDialog::Accepted ? std::optional<QString>(asked->takePassword()) : std::nullopt);
    });
    // Destroyed unanswered (its window closed under it): counts as cancelled.
    connect(asked, &QObject::destroyed, &relay, [&relay]() { relay.settle(std::nullopt); });
    // Replaces the modality set in the constructor, and comes before show() because a change on a
    // visible window has no effect until it is shown again.
    asked->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    asked->show();

    // An answer given already would not emit again, and waiting for it would never end.
    if (!relay.isSettled()) {
        co_await qCoro(&relay, &AnswerRelay::settled);
    }
    if (dialog) {
        // The coroutine may be resumed from inside the dialog's own signal, so the dialog is not
        // deleted directly. The pointer is null if it was destroyed unanswered.
        dialog->deleteLater();
    }
    co_return relay.take();
}

#include "OwnerPasswordDialog.moc"
