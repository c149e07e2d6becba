/*
 * Turns the signals of the sync service into the look of a toolbar button: refresh() copies the
 * service's state into SyncButtonPresentation::Inputs and applies the look, tooltip and enabled
 * state computed from them. A click starts a round or, during one, opens the menu that stops it.
 * Reports take a path of their own: showReport() opens one at once in an active window, else
 * m_reportWaiting remembers it until the window gets the focus. The constructor makes the
 * connections without calling refresh(), so the first icon comes with a later call or signal.
 */
#include "views/shell/SyncButton.h"

#include <algorithm>

#include <QFrame>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWindow>

#include "platform/Settings.h"
#include "platform/SettingsKeys.h"
#include "services/core/AppNotifications.h"
#include "services/preferences/PreferenceKeys.h"
#include "services/sync/SyncService.h"
#include "views/shell/SyncButtonPresentation.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/TestId.h"

SyncButton::SyncButton(SyncService& sync,
    Settings& settings,
    AppNotifications& notifications,
    ReportView reportView,
    QWidget* host,
    QWidget* parent)
    : QToolButton(parent)
    , m_sync(sync)
    , m_reportView(std::move(reportView))
    , m_host(host)
{
    TestId::set(this, QStringLiteral("sync.toolbar.button"));
    setAutoRaise(true);
    // While a round runs, the button opens its menu, whose "Arrêter" stops the round.
    m_runningMenu = new QMenu(this);
    TestId::set(m_runningMenu, QStringLiteral("sync.toolbar.menu"));
    QAction* stop = m_runningMenu->addAction(QStringLiteral("Arrêter"), &m_sync, &SyncService::stopRound);
    stop->setObjectName(QStringLiteral("sync.toolbar.stop"));
    connect(this, &QToolButton::clicked, this, [this]() {
        // Read at the moment of the click, so the same button starts a round or offers to stop it.
        // The menu opens at (0, height()), the button's bottom left corner.
        if (m_sync.isSyncing()) {
            m_runningMenu->popup(mapToGlobal(QPoint(0, height())));
        } else {
            m_sync.syncNow();
        }
    });
    connect(&m_sync, &SyncService::syncingChanged, this, [this](bool syncing) {
        // A round can end while its menu is open; the menu then closes, since its entry has no
        // round left to stop.
        if (!syncing) {
            m_runningMenu->close();
        }
        refresh();
    });
    if (m_reportView) {
        // A new report opens at once in the key window, else when the window becomes key.
        connect(&m_sync, &SyncService::reportRevisionChanged, this, [this]() {
            if (window()->isActiveWindow()) {
                showReport();
            } else {
                m_reportWaiting = true;
            }
        });
        connect(&notifications, &AppNotifications::quillbrookShowSyncReport, this, &SyncButton::showReport);
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
            // The signal comes for any window of the application, and with null when none has the
            // focus, hence the tests. The zero timer opens the popup only once the focus change
            // has been handled, and drops the call if the button is deleted first.
            if (m_reportWaiting && focused && focused == window()->windowHandle()) {
                QTimer::singleShot(0, this, &SyncButton::showReport);
            }
        });
    }
    connect(&m_sync, &SyncService::stateChanged, this, &SyncButton::refresh);
    connect(&m_sync, &SyncService::holdChanged, this, &SyncButton::refresh);
    // An app-too-old hold that begins or refuses a round says so in the key window; it
    // is not kept for later.
    AppNotifications* posted = &notifications;
    connect(&m_sync, &SyncService::holdRevisionChanged, this, [this, posted]() {
        if (window()->isActiveWindow()) {
            showHoldAlert(*posted);
        }
    });
    connect(&settings, &Settings::changed, this, [this](const QString& key) {
        // Either key can change what mode() answers, so the button reads the service again; other
        // keys leave it as it is.
        if (key == QLatin1String(PreferenceKeys::syncEnabled) || key == SettingsKeys::syncServerURL) {
            refresh();
        }
    });
}

void SyncButton::showHoldAlert(AppNotifications& notifications)
{
    // One alert at a time: a hold announced while the alert is open adds no second one. The flag
    // falls again in the callback below.
    if (m_holdAlertShown) {
        return;
    }
    m_holdAlertShown = true;
    MessageBoxes::Request request;
    request.title = QStringLiteral("Mise à jour nécessaire");
    request.message
        = QStringLiteral("Cette version de Quillbrook est trop ancienne pour le serveur. La synchronisation "
                         "est suspendue jusqu'à la mise à jour ; votre travail reste enregistré sur cet "
                         "ordinateur.");
    request.icon = QMessageBox::Warning;
    request.buttons
        = { { QStringLiteral("Mettre à jour"), QMessageBox::AcceptRole, QStringLiteral("sync.hold.update") },
              { QStringLiteral("Plus tard"), QMessageBox::RejectRole, QStringLiteral("sync.hold.later") } };
    AppNotifications* posted = &notifications;
    const QPointer<SyncButton> self(this);
    // The QPointer becomes null if the button is deleted before the answer, and the flag is then
    // left alone. The update request is posted in both cases, so the notifications object must
    // still exist when the answer arrives.
    MessageBoxes::open(this, request, [self, posted](QMessageBox::ButtonRole role) {
        if (self) {
            self->m_holdAlertShown = false;
        }
        if (role == QMessageBox::AcceptRole) {
            posted->post("quillbrookCheckForUpdates");
        }
    });
}

void SyncButton::refresh()
{
    // The inputs are built afresh on each call, so the order in which the signals arrive does not
    // matter. Only the spin animation carries over from one call to the next.
    SyncButtonPresentation::Inputs inputs;
    inputs.synchronised = m_sync.mode() == SyncMode::Synchronised;
    // Without a hold, inputs.hold keeps its default of none. A hold of any kind but appTooOld
    // counts as serverBehind.
    if (const std::optional<SyncHold>& hold = m_sync.hold()) {
        inputs.hold = hold->kind == SyncHold::Kind::appTooOld ? SyncButtonPresentation::Hold::appTooOld
                                                              : SyncButtonPresentation::Hold::serverBehind;
    }
    const SyncService::State& state = m_sync.state();
    switch (state.phase) {
    case SyncService::State::Phase::idle:
        inputs.state = SyncButtonPresentation::State::idle;
        break;
    case SyncService::State::Phase::pushing:
        inputs.state = SyncButtonPresentation::State::pushing;
        break;
    case SyncService::State::Phase::pulling:
        inputs.state = SyncButtonPresentation::State::pulling;
        break;
    case SyncService::State::Phase::success:
        inputs.state = SyncButtonPresentation::State::success;
        inputs.succeededAt = state.at;
        break;
    case SyncService::State::Phase::failure:
        inputs.state = SyncButtonPresentation::State::failure;
        inputs.failureMessage = state.message;
        break;
    }
    inputs.warnings = m_sync.reportWarnings();
    const bool running = m_sync.isSyncing();
    // enabled() is false while a round pushes or pulls. The running test keeps the button
    // clickable all the same; without it the stop menu could not be opened.
    setEnabled(SyncButtonPresentation::enabled(inputs) || running);
    setToolTip(running ? SyncButtonPresentation::help(inputs) + QStringLiteral(" — cliquez pour l'arrêter")
                       : SyncButtonPresentation::help(inputs));
    switch (SyncButtonPresentation::look(inputs)) {
    case SyncButtonPresentation::Look::offline:
        setIcon(Icons::drawn(QStringLiteral("icloud.slash"), palette().color(QPalette::PlaceholderText)));
        setText(QStringLiteral("Hors ligne"));
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        break;
    case SyncButtonPresentation::Look::symbolGreen:
        showSymbol(Colours::named(Colours::Named::Green, palette()), QStringLiteral("green"));
        break;
    case SyncButtonPresentation::Look::symbolOrange:
        showSymbol(Colours::named(Colours::Named::Orange, palette()), QStringLiteral("orange"));
        break;
    case SyncButtonPresentation::Look::symbolRed:
        showSymbol(Colours::named(Colours::Named::Red, palette()), QStringLiteral("red"));
        break;
    case SyncButtonPresentation::Look::progress:
        setText(QStringLiteral("Synchroniser"));
        setToolButtonStyle(Qt::ToolButtonIconOnly);
        setProperty("tint", QString());
        // Created at the first round shown and then reused: one turn from 0 to 360 degrees takes
        // 1000 ms, and a loop count of -1 repeats it until stop().
        if (!m_spin) {
            m_spin = new QVariantAnimation(this);
            m_spin->setStartValue(0.0);
            m_spin->setEndValue(360.0);
            m_spin->setDuration(1000);
            m_spin->setLoopCount(-1);
            connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& angle) {
                showProgressFrame(angle.toDouble());
            });
        }
        // refresh() can run several times in one round, for instance when pushing gives way to
        // pulling. An animation already running is left alone, or the ring would jump back to its
        // start each time.
        if (m_spin->state() != QAbstractAnimation::Running) {
            showProgressFrame(0.0);
            m_spin->start();
        }
        break;
    case SyncButtonPresentation::Look::symbolDefault:
        setIcon(Icons::icon(QStringLiteral("arrow.triangle.2.circlepath")));
        setText(QStringLiteral("Synchroniser"));
        setToolButtonStyle(Qt::ToolButtonIconOnly);
        setProperty("tint", QString());
        break;
    }
    // Left running, the animation would replace the icon set above with its next frame.
    if (m_spin && SyncButtonPresentation::look(inputs) != SyncButtonPresentation::Look::progress) {
        m_spin->stop();
    }
    // The text is "Synchroniser" for every look but offline, so the tooltip is what tells a screen
    // reader the state.
    setAccessibleName(toolTip());
}

bool SyncButton::showsProgress() const
{
    // m_spin stays null until a first round has shown its progress.
    return m_spin && m_spin->state() == QAbstractAnimation::Running;
}

// A small indeterminate progress indicator: an open ring that turns.
void SyncButton::showProgressFrame(double angle)
{
    const int side = std::max(16, iconSize().height());
    const qreal ratio = devicePixelRatioF();
    // The pixmap is sized in device pixels but painted in logical units: with a side of 16 and a
    // ratio of 2 it holds 32 × 32 pixels, while the drawing still spans 16.
    QPixmap frame(QSize(side, side) * ratio);
    frame.setDevicePixelRatio(ratio);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::ButtonText), std::max(1.5, side / 9.0));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // A stroke lies half on each side of its line, so half the pen goes into the inset to keep the
    // ring uncut. A side of 18 gives a pen of 2, an inset of 1 + 2.16 = 3.16 and a ring 11.68
    // wide.
    const double inset = pen.widthF() / 2 + side * 0.12;
    const QRectF ring(inset, inset, side - 2 * inset, side - 2 * inset);
    // Qt counts arcs in sixteenths of a degree, counter-clockwise when positive: the minus sign
    // turns the ring clockwise, and a span of 270 degrees leaves a quarter open. An angle of 90
    // starts the arc at -1440.
    painter.drawArc(ring, int(-angle * 16), 270 * 16);
    // The painter has to release the pixmap before the icon takes a copy of it.
    painter.end();
    setIcon(QIcon(frame));
}

// The round's symbol in the colour of its outcome; the "tint" property names it.
void SyncButton::showSymbol(const QColor& colour, const QString& tint)
{
    setIcon(Icons::drawn(QStringLiteral("arrow.triangle.2.circlepath"), colour));
    setText(QStringLiteral("Synchroniser"));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setProperty("tint", tint);
}

void SyncButton::showReport()
{
    if (!m_reportView || !m_sync.lastReport()) {
        return;
    }
    // Cleared here so that the next focus change does not open the same report again.
    m_reportWaiting = false;
    if (m_popover) {
        m_popover->close();
    }
    auto* popover = TestId::set(new QFrame(m_host, Qt::Popup), QStringLiteral("sync.report.popover"));
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    // The report view may hold on to its close callback longer than the popover lives; the guard
    // then makes the call do nothing.
    QPointer<QWidget> guard(popover);
    QWidget* content = m_reportView(popover, [guard]() {
        if (guard) {
            guard->close();
        }
    });
    // The popover has not been shown yet, so it is deleted directly, and m_popover never points to
    // it.
    if (!content) {
        delete popover;
        return;
    }
    layout->addWidget(content);
    popover->resize(popover->sizeHint()); // as wide and as high as the report it shows
    // Below the button, its right edge on the button's, kept on the screen.
    const QPoint below = mapToGlobal(QPoint(width(), height()));
    QPoint origin(below.x() - popover->width(), below.y());
    if (const QScreen* shownOn = screen()) {
        const QRect area = shownOn->availableGeometry();
        // std::clamp needs an upper bound no lower than the lower one; the max() ensures it when
        // the popover is wider than the screen, and the left edges then meet. With an area from 0
        // to 1919 and a popover 400 wide, x stays between 0 and 1519.
        origin.setX(std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() - popover->width())));
    }
    popover->move(origin);
    m_popover = popover;
    popover->show();
}
