/*
 * A small modal notice for the time in which quitting waits for a backup or an import. It decides
 * nothing itself: the stop button only emits stopRequested, and the owner acts on it. User
 * attempts to dismiss it are swallowed in closeEvent and keyPressEvent, while closes made by the
 * program pass.
 */
#include "app/BackupQuitNotice.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "views/style/Colours.h"
#include "views/widgets/TestId.h"

BackupQuitNotice::Texts BackupQuitNotice::backupTexts()
{
    return { QStringLiteral("Sauvegarde en cours…"),
        QStringLiteral("Quillbrook se fermera dès la fin de la sauvegarde."),
        QStringLiteral("Arrêter la sauvegarde et quitter") };
}

BackupQuitNotice::Texts BackupQuitNotice::importTexts()
{
    return { QStringLiteral("Import en cours…"),
        QStringLiteral("Quillbrook se fermera dès la fin de l'import."),
        QStringLiteral("Arrêter l'import et quitter") };
}

// The customised window hints leave a title bar without a close button. The delay before the stop
// button appears counts from construction, not from the moment the notice is shown.
BackupQuitNotice::BackupQuitNotice(std::chrono::milliseconds stopOfferedAfter, Texts texts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    TestId::set(this, QStringLiteral("backup.quit-notice"));
    setWindowTitle(QStringLiteral("Quillbrook"));
    setWindowModality(Qt::ApplicationModal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* indicator = new QProgressBar(this);
    // An empty range turns the bar into a busy indicator, as the length of the wait is unknown.
    indicator->setRange(0, 0);
    indicator->setTextVisible(false);
    indicator->setMaximumWidth(60);
    row->addWidget(indicator);
    auto* title = TestId::set(new QLabel(texts.title, this), QStringLiteral("backup.quit-notice.title"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    row->addWidget(title);
    row->addStretch(1);
    column->addLayout(row);
    auto* detail = new QLabel(texts.detail, this);
    QPalette secondary = detail->palette();
    secondary.setColor(QPalette::WindowText, Colours::secondary(palette()));
    detail->setPalette(secondary);
    column->addWidget(detail);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_stop = TestId::set(new QPushButton(texts.stop, this), QStringLiteral("backup.quit-notice.stop"));
    // Otherwise a dialog makes its button the default, and a stray Enter would stop the work under
    // way.
    m_stop->setAutoDefault(false);
    buttons->addWidget(m_stop);
    column->addLayout(buttons);
    connect(m_stop, &QPushButton::clicked, this, &BackupQuitNotice::stopRequested);
    // The room of the button is kept from the start, so that the notice does not grow.
    QSizePolicy kept = m_stop->sizePolicy();
    kept.setRetainSizeWhenHidden(true);
    m_stop->setSizePolicy(kept);
    m_stop->hide();
    // With the button as context, the timer's call is dropped if the notice is destroyed before
    // the delay ends.
    QTimer::singleShot(stopOfferedAfter, m_stop, [stop = m_stop]() { stop->show(); });
    // Measured after the hidden button's room has been reserved, so the fixed size already
    // includes it.
    setFixedSize(sizeHint());
}

void BackupQuitNotice::closeEvent(QCloseEvent* event)
{
    // The quit under way closes every window: only a close asked for here is refused.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape would reject a QDialog and hide it without passing through closeEvent, so it is caught
// here.
void BackupQuitNotice::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept(); // the quit goes on
        return;
    }
    QDialog::keyPressEvent(event);
}
