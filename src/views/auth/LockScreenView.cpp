/*
 * Builds the lock screen and runs its three unlocking paths as coroutines on the authentication
 * service. Each path starts from a plain slot; the password and recovery slots raise a flag,
 * refresh the widgets and hand a ticket to the coroutine, which checks it after waiting, before
 * touching the screen again. refresh() derives texts, visibility and enabled states from the
 * flags, the password field and the service, so a state change is followed by a call to it. A
 * wrong password empties and shakes the field; a confirmed owner check opens the password sheet.
 */
#include "views/auth/LockScreenView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "services/auth/AuthenticationService.h"
#include "views/auth/AuthLook.h"
#include "views/auth/BusyButton.h"
#include "views/auth/IdentityCheck.h"
#include "views/auth/PasswordChangeSheet.h"
#include "views/style/Icons.h"
#include "views/widgets/TestId.h"

namespace {

constexpr int kFieldWidth = 280;
constexpr qreal kShakeDistance = 8;
constexpr int kShakeMilliseconds = 300;
constexpr int kShakePasses = 6;
constexpr int kBiometricDelayMilliseconds = 200;

} // namespace

LockScreenView::LockScreenView(AuthenticationService& auth, QWidget* parent)
    : QWidget(parent)
    , m_auth(auth)
    , m_shake(new QVariantAnimation(this))
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(32);
    column->addStretch(1);

    AuthLook::addHeader(column,
        QStringLiteral("Quillbrook"),
        QStringLiteral("Veuillez saisir votre mot de passe pour continuer."),
        this);

    auto* block = new QVBoxLayout;
    block->setSpacing(12);

    // The field sits between two margins that the shake trades against each other.
    auto* shakeHolder = new QWidget(this);
    // The holder is 280 + 2 * 8 = 296 px wide, which leaves the field room to move 8 px either way
    // without changing the layout around it.
    shakeHolder->setFixedWidth(kFieldWidth + 2 * int(kShakeDistance));
    m_shakeRow = new QHBoxLayout(shakeHolder);
    m_shakeRow->setSpacing(0);
    m_password = TestId::set(new QLineEdit(shakeHolder), QStringLiteral("auth.lock.password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(QStringLiteral("Mot de passe"));
    m_password->setFixedWidth(kFieldWidth);
    m_shakeRow->addWidget(m_password);
    block->addWidget(shakeHolder, 0, Qt::AlignHCenter);
    // Gives the row its resting margins of 8 px on both sides; m_shakeRow must exist by now.
    setShakeOffset(0);

    const QFont caption = AuthLook::captionFont(font());
    m_authError
        = TestId::set(AuthLook::label(QString(), caption, AuthLook::red(), this), QStringLiteral("auth.lock.error"));
    m_authError->setAlignment(Qt::AlignCenter);
    block->addWidget(m_authError, 0, Qt::AlignHCenter);

    m_unlock
        = TestId::set(new BusyButton(QStringLiteral("Déverrouiller"), 240, this), QStringLiteral("auth.lock.unlock"));
    block->addWidget(m_unlock, 0, Qt::AlignHCenter);

    m_forgot = TestId::set(
        new QPushButton(QStringLiteral("Mot de passe oublié ?"), this), QStringLiteral("auth.lock.forgot"));
    AuthLook::makeBorderless(m_forgot, AuthLook::calloutFont(font()), AuthLook::accent(this));
    block->addWidget(m_forgot, 0, Qt::AlignHCenter);

    m_recoveryErrorLabel = TestId::set(
        AuthLook::label(QString(), caption, AuthLook::red(), this), QStringLiteral("auth.lock.forgot-error"));
    m_recoveryErrorLabel->setAlignment(Qt::AlignCenter);
    m_recoveryErrorLabel->setWordWrap(true);
    m_recoveryErrorLabel->setFixedWidth(kFieldWidth);
    block->addWidget(m_recoveryErrorLabel, 0, Qt::AlignHCenter);
    column->addLayout(block);

    // The divider and the button share one widget, so refresh() hides or shows them together.
    m_biometricBlock = new QWidget(this);
    auto* biometricColumn = new QVBoxLayout(m_biometricBlock);
    biometricColumn->setContentsMargins(0, 0, 0, 0);
    biometricColumn->setSpacing(8);
    auto* divider = new QFrame(m_biometricBlock);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    divider->setFixedWidth(kFieldWidth);
    biometricColumn->addWidget(divider, 0, Qt::AlignHCenter);
    m_biometric = TestId::set(new QPushButton(m_biometricBlock), QStringLiteral("auth.lock.biometrics"));
    AuthLook::makeBorderless(m_biometric, AuthLook::bodyFont(font()), AuthLook::accent(this));
    biometricColumn->addWidget(m_biometric, 0, Qt::AlignHCenter);
    column->addWidget(m_biometricBlock, 0, Qt::AlignHCenter);
    column->addStretch(1);

    m_shake->setStartValue(0.0);
    m_shake->setEndValue(1.0);
    m_shake->setDuration(kShakeMilliseconds);
    connect(m_shake, &QVariantAnimation::valueChanged, this, [this](const QVariant& progress) {
        setShakeOffset(shakeOffsetAt(progress.toReal()));
    });
    // Puts the field back at rest exactly, whatever the last animation value was.
    connect(m_shake, &QVariantAnimation::finished, this, [this]() { setShakeOffset(0); });

    // Return runs the unlock from anywhere on the screen; without the shortcut (no
    // active window), Return in the field does the same.
    for (const auto key : { Qt::Key_Return, Qt::Key_Enter }) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        // This context covers the screen and its child widgets but not child windows, so Return
        // typed in the recovery sheet does not start an unlock here.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &LockScreenView::unlock);
    }
    // Arriving on the lock screen, the user types the password at once.
    setFocusProxy(m_password);
    connect(m_password, &QLineEdit::returnPressed, this, &LockScreenView::unlock);
    connect(m_password, &QLineEdit::textChanged, this, &LockScreenView::refresh);
    connect(m_unlock, &QPushButton::clicked, this, &LockScreenView::unlock);
    connect(m_forgot, &QPushButton::clicked, this, &LockScreenView::recoverPassword);
    connect(m_biometric, &QPushButton::clicked, this, &LockScreenView::unlockWithBiometrics);
    connect(&m_auth, &AuthenticationService::authErrorChanged, this, &LockScreenView::refresh);
    connect(&m_auth, &AuthenticationService::biometricsChanged, this, &LockScreenView::refresh);
    // Sets the first texts and visibility; it touches nearly all the widgets above, so it comes
    // after they are built.
    refresh();
}

LockScreenView::~LockScreenView() = default;

// The cosine swings between 1 and -1, which gives shifts between 0 and 8 px. With six passes,
// progress 1/12 gives 4 px, 1/6 gives 8 px and 1/3 is back at 0. The even number of passes makes
// the shake end where it began.
qreal LockScreenView::shakeOffsetAt(qreal progress)
{
    const qreal clamped = std::clamp(progress, qreal(0), qreal(1));
    // Each pass eases in and out; passes alternate direction (auto-reverse).
    return kShakeDistance * (1 - std::cos(std::numbers::pi * kShakePasses * clamped)) / 2;
}

void LockScreenView::setShakeOffset(qreal offset)
{
    m_shakeOffset = offset;
    const int shift = int(std::lround(offset));
    // The two margins always add up to 16 px, so the field moves without being resized: a shift of
    // 8 gives 16 left and 0 right, a shift of 0 gives 8 and 8.
    m_shakeRow->setContentsMargins(int(kShakeDistance) + shift, 0, int(kShakeDistance) - shift, 0);
}

void LockScreenView::unlock()
{
    const QString password = m_password->text();
    // An attempt under way swallows further ones, so a Return that arrives twice or an impatient
    // click sends the password once.
    if (password.isEmpty() || m_unlocking) {
        return;
    }
    // The flag goes up before the coroutine starts: a QCoro task runs at once until it first
    // suspends, and if it finished without suspending, a flag raised afterwards would stay up.
    m_unlocking = true;
    refresh();
    runUnlock(password, LoadGuard::watch(this));
}

// The password is taken by value because the coroutine can outlive both the caller's string and
// the field. Any exception counts as a failed attempt, and its text is not used here.
QCoro::Task<> LockScreenView::runUnlock(QString password, LoadGuard::Ticket ticket)
{
    bool failed = false;
    try {
        co_await m_auth.unlockWithPassword(std::move(password));
    } catch (...) {
        // The message under the field is the lock's own (set for a wrong password).
        failed = true;
    }
    // The screen may have gone during the wait; from here on the members are used only with a
    // current ticket.
    if (!ticket.isCurrent()) {
        co_return;
    }
    m_unlocking = false;
    if (failed) {
        m_password->clear();
        triggerShake();
    }
    refresh();
    if (failed) {
        // A click on the unlock button took the focus away from the field, so it is given back for
        // the next try.
        m_password->setFocus();
    }
}

void LockScreenView::unlockWithBiometrics()
{
    runBiometrics(&m_auth);
}

// Uses only the pointer it was given and nothing of the screen after the wait, so it needs no
// ticket. The outcome reaches the screen through the service's signals.
QCoro::Task<> LockScreenView::runBiometrics(AuthenticationService* auth)
{
    try {
        co_await auth->unlockWithBiometrics();
    } catch (...) {
        // A failed, cancelled or unavailable biometric check shows nothing.
    }
}

void LockScreenView::recoverPassword()
{
    // One owner check at a time; the flag also disables the button through refresh().
    if (m_checkingIdentity) {
        return;
    }
    m_recoveryError.reset();
    m_checkingIdentity = true;
    refresh();
    runRecovery(&m_auth, LoadGuard::watch(this));
}

// The service comes in as a parameter because it is still needed when the screen, and with it
// m_auth, is gone.
QCoro::Task<> LockScreenView::runRecovery(AuthenticationService* auth, LoadGuard::Ticket ticket)
{
    const IdentityCheck check = co_await IdentityCheck::run(auth);
    if (!ticket.isCurrent()) {
        if (!check.failure) {
            auth->setSystemCheckAt(std::nullopt); // the screen is gone: no sheet will use it
        }
        co_return;
    }
    if (!check.failure) {
        openRecoverySheet();
    } else if (!check.cancelled) {
        m_recoveryError = check.failure;
    }
    m_checkingIdentity = false;
    refresh();
}

void LockScreenView::openRecoverySheet()
{
    if (m_recoverySheet) {
        return;
    }
    auto* sheet = new PasswordChangeSheet(PasswordChangeSheet::Mode::recover, m_auth, this);
    m_recoverySheet = sheet;
    // The handler runs while the sheet is still emitting its signal, so the sheet is deleted later
    // and not on the spot. Clearing the pointer first lets a new recovery open another sheet.
    connect(sheet, &QDialog::finished, this, [this, sheet]() {
        m_recoverySheet = nullptr;
        sheet->deleteLater();
    });
    sheet->open();
}

void LockScreenView::triggerShake()
{
    // start() does nothing on a running animation, so stopping first makes a second failure shake
    // from the beginning.
    m_shake->stop();
    m_shake->start();
}

void LockScreenView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window coming back from the task bar is not a new appearance of the screen.
    if (!event->spontaneous() && m_auth.biometricsAvailable()) {
        // With the screen as its context, the call is dropped if the screen is destroyed within
        // the 200 ms.
        QTimer::singleShot(kBiometricDelayMilliseconds, this, &LockScreenView::unlockWithBiometrics);
    }
}

void LockScreenView::refresh()
{
    const std::optional<QString> error = m_auth.authError();
    m_authError->setText(error.value_or(QString()));
    m_authError->setVisible(error.has_value());

    m_unlock->setBusy(m_unlocking);
    // Typing runs refresh() through textChanged, which is how the button follows the field being
    // empty or not.
    m_unlock->setEnabled(!m_password->text().isEmpty() && !m_unlocking);
    m_forgot->setEnabled(!m_checkingIdentity);

    m_recoveryErrorLabel->setText(m_recoveryError.value_or(QString()));
    m_recoveryErrorLabel->setVisible(m_recoveryError.has_value());

    m_biometricBlock->setVisible(m_auth.biometricsAvailable());
    // Any type other than "touchID" is labelled Face ID; whether the block shows at all depends on
    // availability alone.
    const bool touchId = m_auth.biometryType() == QLatin1String("touchID");
    m_biometric->setText(touchId ? QStringLiteral("Touch ID") : QStringLiteral("Face ID"));
    m_biometric->setIcon(
        Icons::drawn(touchId ? QStringLiteral("touchid") : QStringLiteral("faceid"), AuthLook::accent(this)));
}
