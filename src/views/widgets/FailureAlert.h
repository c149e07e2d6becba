#pragma once

#include <exception>
#include <optional>

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

// The shared "Action impossible" alert of a screen. The screen writes the failure's
// French message; the alert is shown exactly while a message is present (an empty
// text counts as present) and the message becomes absent when the user presses
// "OK" or Escape. The message is shown verbatim, as plain text.
class FailureAlert : public QObject
{
    Q_OBJECT

public:
    // The alert opens over `host`'s window and belongs to `host`.
    explicit FailureAlert(QWidget* host);

    const std::optional<QString>& message() const { return m_message; }

    // Present: shows the alert (or updates the one shown). Absent: closes it.
    void setMessage(const std::optional<QString>& message);
    // The message of a caught failure: the French text of our errors, else what() as UTF-8.
    void report(const std::exception& error);
    void report(const QString& message) { setMessage(message); }

    // The box shown right now, if any (tests).
    QMessageBox* box() const { return m_box; }

    static QString title();

Q_SIGNALS:
    void messageChanged();

private:
    void show();
    void onDismissed();

    QPointer<QWidget> m_host;
    QPointer<QMessageBox> m_box;
    std::optional<QString> m_message;
};
