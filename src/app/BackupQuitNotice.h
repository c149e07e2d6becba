#pragma once

#include <chrono>

#include <QDialog>

class QPushButton;

// Shown while quitting waits for a backup under way: "Sauvegarde en cours…" with an
// indicator that moves, and that Quillbrook closes once the backup has ended (or, with
// the import's texts, while it waits for an import). It cannot be closed itself; the
// quit under way takes it away. After `stopOfferedAfter` it offers to stop ("Arrêter la
// sauvegarde et quitter"), for a backup folder that no longer answers.
class BackupQuitNotice : public QDialog
{
    Q_OBJECT

public:
    struct Texts
    {
        QString title;
        QString detail;
        QString stop;
    };
    static Texts backupTexts();
    static Texts importTexts();

    explicit BackupQuitNotice(std::chrono::milliseconds stopOfferedAfter = std::chrono::seconds(5),
        Texts texts = backupTexts(),
        QWidget* parent = nullptr);

Q_SIGNALS:
    void stopRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPushButton* m_stop = nullptr;
};
