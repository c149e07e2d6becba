#pragma once

#include <functional>

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

// Fills the main window when the database could not be set up: the failure, the
// error's own text and one way out, quitting. There is no retry; the set-up runs again
// at the next launch.
class DatabaseErrorView : public QWidget
{
    Q_OBJECT

public:
    // `quit` defaults to closing the attached sheets and quitting the application.
    explicit DatabaseErrorView(const QString& errorText, std::function<void()> quit = {}, QWidget* parent = nullptr);

    QLabel* messageLabel() const { return m_message; }
    QPushButton* quitButton() const { return m_quit; }

    static constexpr int maximumMessageWidth = 400;

private:
    QLabel* m_message = nullptr;
    QPushButton* m_quit = nullptr;
};
