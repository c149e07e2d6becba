#pragma once

#include <functional>

#include <qcoro/qcorotask.h>

#include <QDialog>

#include "views/join/LinkFlow.h"
#include "views/lists/BulkActionState.h"

class QPushButton;
class QVBoxLayout;
class SyncService;

// The sheet "Rattacher au serveur": what linking the request's records (or a course's
// kept work) to the server's will do, then the link in one transaction. `onLinked`
// runs once, only after a written link: as soon as the sheet has closed, or, after a
// warning, when the teacher closes it; a sheet destroyed during the write calls it when
// the write ends.
class LinkToServerSheet : public QDialog
{
    Q_OBJECT

public:
    LinkToServerSheet(BulkActionState::LinkRequest request,
        LinkFlow::Dependencies dependencies,
        std::function<void()> onLinked,
        QWidget* parent = nullptr);
    ~LinkToServerSheet() override;

    LinkFlow& flow() const { return *m_flow; }
    const BulkActionState::LinkRequest& request() const { return m_request; }

    // What every host does after a written link: the current caller adopted again (the
    // screens reload), then one full round that sends what the link queued.
    static std::function<void()> onLinkedFor(SyncService& sync);

    static QString recordsExplanation();
    static QString courseWorkExplanation();
    static QString noBackupText();
    // "Cette fiche ne peut pas être rattachée au serveur." for at most one line, else
    // "Aucune de ces fiches ne peut être rattachée au serveur.".
    static QString nothingTitle(int lines);
    static QString refusedTitle(int lines); // "Non rattachés ({n}) — rien ne change pour eux"

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void render();
    QPushButton* addButton(const QString& title, const QString& testId, bool isDefault);
    QCoro::Task<> runStart();
    QCoro::Task<> runConfirm();
    void finishOnce();

    BulkActionState::LinkRequest m_request;
    LinkFlow* m_flow;
    std::function<void()> m_onLinked;
    bool m_started = false;
    bool m_finished = false;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentColumn = nullptr;
};
