#pragma once

#include <QWidget>

#include "services/invitations/InvitationJoin.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

// The screen of a join by invitation: the entry (link or code, a server address for
// a bare code, the invitation's preview card), the working screen of the exchange and
// the first download, the failure screen and the welcome. Its hosts (the first-launch
// doors, the invitation sheets) give it the route and the leave button's caption, and
// follow its three signals.
class InvitationJoinView : public QWidget
{
    Q_OBJECT

public:
    // Without `backTitle` there is no leave button.
    InvitationJoinView(InvitationJoin::Inputs inputs,
        InvitationJoin::Services services,
        const QString& backTitle,
        QWidget* parent = nullptr);

    InvitationJoin& join() { return *m_join; }
    // Whether the screen may go now: not while the exchange or the first download runs,
    // nor while it holds a key the secret store refused, unless the join is over.
    bool mayLeave() const;

    // "2026-12-14T10:00:00Z" gives "14/12/2026"; a text that does not begin with a
    // date written with "-" is shown as it came.
    static QString dayText(const QString& text);
    // "{courses} cours · {students} étudiant(s)".
    static QString countsText(qint64 courses, qint64 students);

Q_SIGNALS:
    void backRequested();
    void joinStarted();
    void finished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildEntry();
    QWidget* buildWorking();
    QWidget* buildFailed();
    QWidget* buildWelcome();
    void refresh();
    void refreshPreviewCard();
    void pressDefault();
    QString routeSentence() const;

    InvitationJoin* m_join = nullptr;
    bool m_appeared = false;
    bool m_over = false; // finished was emitted
    QStackedWidget* m_pages = nullptr;
    QWidget* m_entry = nullptr;
    QWidget* m_working = nullptr;
    QWidget* m_failed = nullptr;
    QWidget* m_welcome = nullptr;

    QLineEdit* m_field = nullptr;
    QWidget* m_serverBox = nullptr;
    QLineEdit* m_server = nullptr;
    QLabel* m_parseError = nullptr;
    QLabel* m_notMeText = nullptr;
    QWidget* m_card = nullptr;
    QLabel* m_cardSchool = nullptr;
    QLabel* m_cardTeacher = nullptr;
    QLabel* m_cardHost = nullptr;
    QLabel* m_cardExpiry = nullptr;
    QLabel* m_cardRoute = nullptr;
    QWidget* m_loading = nullptr;
    QLabel* m_previewError = nullptr;
    QLabel* m_exchangeError = nullptr;
    QWidget* m_certificateBox = nullptr;
    QLabel* m_certificate = nullptr;
    QPushButton* m_approve = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_notMe = nullptr;
    QPushButton* m_joinButton = nullptr;

    QLabel* m_workingTitle = nullptr;
    QLabel* m_failedMessage = nullptr;
    QPushButton* m_later = nullptr;
    QPushButton* m_retry = nullptr;
    QLabel* m_greeting = nullptr;
    QLabel* m_counts = nullptr;
    QPushButton* m_open = nullptr;
};
