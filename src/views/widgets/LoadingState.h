#pragma once

#include <QWidget>

class QLabel;

// Fills the window while the application prepares itself: a busy indicator and
// a message ("Initialisation de la base de données…", "Ouverture…").
class LoadingState : public QWidget
{
    Q_OBJECT

public:
    explicit LoadingState(const QString& message, QWidget* parent = nullptr);

    // For a screen whose loading state stands for more than one list.
    void setMessage(const QString& message);
    QString message() const;

private:
    QLabel* m_label = nullptr;
};
