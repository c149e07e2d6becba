#pragma once

#include <QDialog>

// Shown while quitting waits for a backup under way: "Sauvegarde en cours…" with an
// indicator that moves, and that Quillbrook closes once the backup has ended. It
// cannot be closed itself; the quit under way takes it away.
class BackupQuitNotice : public QDialog
{
    Q_OBJECT

public:
    explicit BackupQuitNotice(QWidget* parent = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
