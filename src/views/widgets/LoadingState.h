#pragma once

#include <QWidget>

// Fills the window while the application prepares itself: a busy indicator and
// a message ("Initialisation de la base de données…", "Ouverture…").
class LoadingState : public QWidget
{
    Q_OBJECT

public:
    explicit LoadingState(const QString& message, QWidget* parent = nullptr);
};
