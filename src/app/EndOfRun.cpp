#include "app/EndOfRun.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QWidget>

#include "app/BackupQuitNotice.h"
#include "platform/TerminationSignals.h"
#include "services/backup/BackupActivity.h"
#include "services/backup/BackupService.h"
#include "services/backup/RestoreService.h"
#include "services/core/DatabaseService.h"
#include "services/core/LongWrites.h"
#include "services/core/PendingWrites.h"
#include "views/widgets/ApplicationQuit.h"

EndOfRun::EndOfRun(std::function<void()> endLoop, BackupActivity* backups, QObject* parent)
    : EndOfRun(Hooks { std::move(endLoop), {}, backups, nullptr }, parent)
{
}

EndOfRun::EndOfRun(Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
    , m_backups(m_hooks.backups ? *m_hooks.backups : BackupActivity::shared())
    , m_writes(m_hooks.writes ? *m_hooks.writes : PendingWrites::shared())
    , m_longWrites(m_hooks.longWrites ? *m_hooks.longWrites : LongWrites::shared())
{
    if (!m_hooks.endLoop) {
        // exit, not quit: quitting would close the windows again and stop at one that refuses.
        m_hooks.endLoop = []() {
            QMetaObject::invokeMethod(
                qApp, []() { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        };
    }
    if (!m_hooks.closeWindows) {
        m_hooks.closeWindows = &EndOfRun::closeEveryWindow;
    }
    connect(&m_backups, &BackupActivity::runningChanged, this, &EndOfRun::onWaitedWorkChanged);
    connect(&m_longWrites, &LongWrites::runningChanged, this, &EndOfRun::onWaitedWorkChanged);
}

EndOfRun::~EndOfRun()
{
    delete m_notice.data();
    if (m_state == State::ending) {
        ApplicationQuit::setEnding(false);
    }
}

QWidget* EndOfRun::notice() const
{
    return m_notice.data();
}

void EndOfRun::addQuestion(Question question)
{
    m_questions.append(std::move(question));
}

void EndOfRun::request(Way way)
{
    switch (m_state) {
    case State::ending:
        return;
    case State::waitingForBackups:
        stopBackups();
        return;
    case State::asking:
        if (way != Way::user) {
            goOn(); // a logout does not wait for an answer
        }
        return;
    case State::idle:
        break;
    }
    if (way == Way::user && !m_questions.isEmpty()) {
        m_state = State::asking;
        ask(0, ++m_round);
        return;
    }
    goOn();
}

void EndOfRun::ask(int index, quint64 round)
{
    if (index >= m_questions.size()) {
        goOn();
        return;
    }
    const QPointer<EndOfRun> self(this);
    m_questions.at(index)([self, index, round](bool quit) {
        // An answer that comes after a signal went on (or after another round) counts no more.
        if (!self || self->m_state != State::asking || self->m_round != round) {
            return;
        }
        if (quit) {
            self->ask(index + 1, round);
        } else {
            self->m_state = State::idle;
        }
    });
}

void EndOfRun::goOn()
{
    ++m_round;
    const bool backups = m_backups.isRunning();
    if (!backups && !m_longWrites.isRunning()) {
        endNow();
        return;
    }
    m_state = State::waitingForBackups;
    m_backups.setQuitWaiting(true);
    const BackupQuitNotice::Texts texts = backups ? BackupQuitNotice::backupTexts() : BackupQuitNotice::importTexts();
    if (m_notice && m_notice->property("texts.title").toString() != texts.title) {
        m_notice->hide();
        m_notice->deleteLater();
        m_notice.clear();
    }
    if (!m_notice) {
        m_notice = new BackupQuitNotice(m_hooks.stopOfferedAfter, texts);
        m_notice->setProperty("texts.title", texts.title);
        m_notice->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_notice, &BackupQuitNotice::stopRequested, this, &EndOfRun::stopBackups);
    }
    m_notice->show();
    m_notice->raise();
}

void EndOfRun::stopBackups()
{
    if (m_state != State::waitingForBackups) {
        return;
    }
    // A stopped backup announces at once that none runs any more; a stopped import once
    // its write has rolled back. Either ends the run.
    m_longWrites.stopAll();
    m_backups.stopAll();
}

void EndOfRun::onWaitedWorkChanged()
{
    if (m_state != State::waitingForBackups) {
        return;
    }
    if (m_backups.isRunning() || m_longWrites.isRunning()) {
        goOn(); // from the backup's notice to the import's, should one still run
        return;
    }
    if (m_notice) {
        m_notice->hide();
        m_notice->deleteLater();
    }
    endNow();
}

void EndOfRun::endNow()
{
    m_state = State::ending;
    m_backups.setQuitWaiting(false);
    ApplicationQuit::setEnding(true);
    // The windows close one by one: the last one closed must not end the loop by itself
    // before the writes of the fields it held are done.
    const bool quitOnLast = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    m_hooks.closeWindows();
    QGuiApplication::setQuitOnLastWindowClosed(quitOnLast);
    endLoopOnceWritten();
}

void EndOfRun::endLoopOnceWritten()
{
    if (m_writes.count() > 0) {
        connect(&m_writes, &PendingWrites::drained, this, &EndOfRun::endLoopOnceWritten, Qt::SingleShotConnection);
        return;
    }
    m_state = State::idle;
    ApplicationQuit::setEnding(false);
    m_hooks.endLoop();
}

void EndOfRun::closeEveryWindow()
{
    while (QWidget* popup = QApplication::activePopupWidget()) {
        if (!popup->close()) {
            break;
        }
    }
    QList<QWidget*> closed;
    // The modal ones first, as the platform's own quit does: a sheet goes before its window.
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (closed.contains(modal)) {
            break;
        }
        closed.append(modal);
        modal->close();
    }
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    QList<QPointer<QWidget>> open;
    for (QWidget* window : windows) {
        open.append(window);
    }
    for (const QPointer<QWidget>& window : std::as_const(open)) {
        if (window && window->isVisible() && !closed.contains(window.data())) {
            closed.append(window.data());
            window->close();
        }
    }
}

void EndOfRun::watchTerminationSignals()
{
    if (!m_signals) {
        m_signals = std::make_unique<TerminationSignals>();
        connect(m_signals.get(), &TerminationSignals::received, this, [this]() { request(Way::signal); });
    }
}

void EndOfRun::finish(DatabaseService& database, const QString& dataFolder)
{
    try {
        database.close();
    } catch (const std::exception& error) {
        qWarning("database: not closed at the end of the run: %s", error.what());
    }
    // No backup, restore or check of this run goes on after it: what their work
    // folders still hold (a check cut short, a stopped backup's copy) is of no use.
    for (const QString& folder : { BackupService::workFolder(dataFolder), RestoreService::workFolder(dataFolder) }) {
        QDir(folder).removeRecursively();
    }
}
