#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>

class QWidget;

// The one way the program opens a message box. Boxes are window-modal and never
// block: the answer arrives through a callback. Every text is shown as plain text.
// The buttons stand in the box's button row (a QDialogButtonBox), in the order the
// platform gives their roles, each with the identifier its caller names.
//
// Test seam: answers queued with `pushNextAnswer` are given, in order, to the next
// boxes instead of showing them (on a later turn of the event loop, as a real click
// would). Keep the queue scoped with `ScopedAnswers` so it never leaks between tests.
class MessageBoxes
{
public:
    struct Button
    {
        QString text;
        QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
        // The button's identifier (its objectName), for tests and assistive tools.
        QString id;
    };

    struct Request
    {
        QString title; // the bold first line (also the window title)
        QString message; // the text below it; empty shows none
        QList<Button> buttons;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    };

    // Called once with the role of the button that closed the box (Escape presses
    // the button with the reject role, if any).
    using Done = std::function<void(QMessageBox::ButtonRole)>;

    // Opens the box over `parent`'s window; `done` runs in `parent`'s context and is
    // dropped if `parent` is destroyed first. Returns the box, or null when a queued
    // test answer was used instead.
    static QMessageBox* open(QWidget* parent, const Request& request, Done done);

    // The box currently shown over `parent` by this facade, if any (tests).
    static QMessageBox* current(QWidget* parent);

    static void pushNextAnswer(QMessageBox::ButtonRole role);
    static void clearNextAnswers();
    static int pendingAnswers();

    class ScopedAnswers
    {
    public:
        ScopedAnswers() { clearNextAnswers(); }
        ~ScopedAnswers() { clearNextAnswers(); }
        ScopedAnswers(const ScopedAnswers&) = delete;
        ScopedAnswers& operator=(const ScopedAnswers&) = delete;
    };

private:
    static QList<QMessageBox::ButtonRole>& answers();
};
