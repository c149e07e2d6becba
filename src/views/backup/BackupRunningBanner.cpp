/*
 * Fills the shared banner row with a fixed message and a busy indicator, and passes the close
 * button's click on as dismissRequested.
 */
#include "views/backup/BackupRunningBanner.h"

#include <QAbstractButton>
#include <QApplication>
#include <QProgressBar>

#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/TestId.h"

namespace {

// Reads the application's palette because the base constructor's arguments need the colour before
// this widget has a palette of its own.
QColor runningAccent()
{
    return QApplication::palette().color(QPalette::Highlight);
}

} // namespace

BackupRunningBanner::BackupRunningBanner(QWidget* parent)
    : BackupBannerFrame(Icons::drawn(QStringLiteral("externaldrive.fill"), runningAccent()),
        QStringLiteral("Sauvegarde en cours…"),
        Colours::withOpacity(runningAccent(), 0.1),
        QStringLiteral("backup.running.dismiss"),
        parent)
{
    TestId::set(this, QStringLiteral("backup.running"));
    auto* indicator = new QProgressBar(this);
    // An empty range makes QProgressBar show endless movement instead of a percentage.
    indicator->setRange(0, 0);
    indicator->setTextVisible(false);
    indicator->setMaximumWidth(80);
    indicator->setMaximumHeight(10);
    addButton(indicator);
    connect(closeButton(), &QAbstractButton::clicked, this, &BackupRunningBanner::dismissRequested);
}
