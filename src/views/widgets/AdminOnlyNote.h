#pragma once

#include <QWidget>

// Stands where the edit controls of a shared record would be when only the
// administration may change it: a lock and "Modification réservée à l'administration".
class AdminOnlyNote : public QWidget
{
    Q_OBJECT

public:
    explicit AdminOnlyNote(QWidget* parent = nullptr);

    static QString text();
};
