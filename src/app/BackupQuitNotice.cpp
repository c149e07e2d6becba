#include "app/BackupQuitNotice.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "views/style/Colours.h"
#include "views/widgets/TestId.h"

BackupQuitNotice::BackupQuitNotice(QWidget* parent)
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
    indicator->setRange(0, 0);
    indicator->setTextVisible(false);
    indicator->setMaximumWidth(60);
    row->addWidget(indicator);
    auto* title = TestId::set(
        new QLabel(QStringLiteral("Sauvegarde en cours…"), this), QStringLiteral("backup.quit-notice.title"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    row->addWidget(title);
    row->addStretch(1);
    column->addLayout(row);
    auto* detail = new QLabel(QStringLiteral("Quillbrook se fermera dès la fin de la sauvegarde."), this);
    QPalette secondary = detail->palette();
    secondary.setColor(QPalette::WindowText, Colours::secondary(palette()));
    detail->setPalette(secondary);
    column->addWidget(detail);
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

void BackupQuitNotice::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept(); // the quit goes on
        return;
    }
    QDialog::keyPressEvent(event);
}
