#pragma once

#include <functional>

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

// Fills the main window when the database could not be set up: the failure, what
// to do about it, the technical text on a smaller line that can be copied, and one
// way out, quitting. There is no retry; the set-up runs again
// at the next launch.
class DatabaseErrorView : public QWidget
{
    Q_OBJECT

public:
    // `errorText` is the database service's set-up error: the sentence, then on a
    // second line the technical text (DatabaseErrorText). `quit` defaults to closing
    // the attached sheets and quitting the application.
    explicit DatabaseErrorView(const QString& errorText, std::function<void()> quit = {}, QWidget* parent = nullptr);

    QLabel* messageLabel() const { return m_message; }
    QLabel* detailsLabel() const { return m_details; }
    QPushButton* quitButton() const { return m_quit; }

    static constexpr int maximumMessageWidth = 400;

private:
    QLabel* m_message = nullptr;
    QLabel* m_details = nullptr;
    QPushButton* m_quit = nullptr;
};
