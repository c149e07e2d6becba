/*
 * Keeps one optional message and one message box in step. setMessage opens, updates or closes the
 * box, while a press of its button comes back through onDismissed, which clears the message. Both
 * paths announce the change with messageChanged.
 */
#include "views/widgets/FailureAlert.h"

#include <QLabel>
#include <QMessageBox>
#include <QWidget>

#include "platform/AppError.h"
#include "views/widgets/MessageBoxes.h"

FailureAlert::FailureAlert(QWidget* host)
    : QObject(host)
    , m_host(host)
{
}

QString FailureAlert::title()
{
    return QStringLiteral("Action impossible");
}

void FailureAlert::setMessage(const std::optional<QString>& message)
{
    // An unchanged message is ignored only while its box exists; once the box is gone, the same
    // text opens a new one.
    if (message == m_message && (m_box || !message)) {
        return;
    }
    m_message = message;
    Q_EMIT messageChanged();
    if (!m_message) {
        if (m_box) {
            QMessageBox* box = m_box;
            // Message and pointer are both cleared before closing, so a dismissal caused by
            // close() finds nothing left to announce.
            m_box = nullptr;
            box->close();
        }
        return;
    }
    show();
}

void FailureAlert::report(const std::exception& error)
{
    setMessage(AppError::messageOf(error));
}

void FailureAlert::show()
{
    if (m_box) {
        m_box->setInformativeText(*m_message);
        // Setting the text can create a new label, whose default format would render markup, so
        // plain text is applied again.
        for (QLabel* label : m_box->findChildren<QLabel*>()) {
            label->setTextFormat(Qt::PlainText);
        }
        return;
    }
    MessageBoxes::Request request;
    request.title = title();
    request.message = *m_message;
    request.buttons = { { QStringLiteral("OK"), QMessageBox::RejectRole } };
    request.icon = QMessageBox::Warning;
    // The box's answer may come after this alert is destroyed; the guarded pointer then turns it
    // into nothing.
    QPointer<FailureAlert> self(this);
    m_box = MessageBoxes::open(m_host, request, [self](QMessageBox::ButtonRole) {
        if (self) {
            self->onDismissed();
        }
    });
}

void FailureAlert::onDismissed()
{
    m_box = nullptr;
    if (m_message) {
        m_message.reset();
        Q_EMIT messageChanged();
    }
}
