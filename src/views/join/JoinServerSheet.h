#pragma once

#include <functional>

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QMap>
#include <QStringList>

#include "views/join/JoinFlow.h"

class QPushButton;
class QVBoxLayout;

// The sheet that joins this computer's data to the server's: a warning, then (after a
// backup and the server's snapshot) the summary of what the join will do, and the join
// itself. Closing it without a written join switches synchronisation off; a written
// join switched it on. `onJoined` runs once, only after a written join: as soon as the
// sheet has closed, or, when some documents could not be copied, when the teacher
// closes the warning; a sheet destroyed during the write calls it when the write ends.
class JoinServerSheet : public QDialog
{
    Q_OBJECT

public:
    JoinServerSheet(JoinFlow::Dependencies dependencies, std::function<void()> onJoined, QWidget* parent = nullptr);
    ~JoinServerSheet() override;

    JoinFlow& flow() const { return *m_flow; }

    // "{label} : {codes}" per table, in ascending order of the table name, when only the
    // server's records share codes; else "{label} ({side}) : {codes}" per table and side,
    // this computer before the server. A composite code's parts joined by " · ".
    static QStringList blockedLines(const QMap<QString, QStringList>& here, const QMap<QString, QStringList>& onServer);

    static QString warningText();
    // Names the side (or both) whose records share codes.
    static QString blockedText(bool here, bool onServer);
    static QString nothingChangedText(); // "Rien n'a été modifié sur cet ordinateur."

    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void render();
    QPushButton* addButton(const QString& title, const QString& testId, bool isDefault);
    QCoro::Task<> runProceed();
    QCoro::Task<> runConfirm();
    void finishOnce();

    JoinFlow* m_flow;
    std::function<void()> m_onJoined;
    bool m_finished = false;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentColumn = nullptr;
};
