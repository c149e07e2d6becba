#pragma once

#include <QList>
#include <QObject>

class QSocketNotifier;

// The signals that end a run from outside (SIGTERM from a logout or a shutdown, SIGHUP
// when the terminal goes away, SIGINT from Ctrl+C), told on the GUI thread: the handler
// itself only writes the signal's number to a pipe, which the event loop reads. One
// watcher at a time; its end puts back the handlers it found.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    static QList<int> watched();

Q_SIGNALS:
    void received(int signal);

private:
    void onReadable();

    QSocketNotifier* m_notifier = nullptr;
};
