#pragma once

#include <optional>

#include <QDialog>

#include "models/teachers/Teacher.h"

class EditAccess;
class DateField;
class QLabel;
class QPushButton;
class Settings;

// The sheet that asks from which day (today or earlier) a teacher is retired: the
// teams, the history and the notes stay. It hands the day ("yyyy-MM-dd") back; its
// opener writes it and then closes the sheet or shows the failure here.
class MarkInactiveSheet : public QDialog
{
    Q_OBJECT

public:
    MarkInactiveSheet(const Teacher& teacher, EditAccess& access, Settings& settings, QWidget* parent = nullptr);

    static QString refusalText();
    // "Marquer Prénom NOM inactif ?": the first name always first.
    static QString title(const Teacher& teacher, const Settings& settings);

    void setDay(const QDate& day);
    void save();
    const Teacher& teacher() const { return m_teacher; }
    void showFailure(const QString& message); // and enables the confirmation again

Q_SIGNALS:
    void submitted(const QString& day);

private:
    Teacher m_teacher;
    EditAccess& m_access;
    DateField* m_day;
    QLabel* m_failure;
    QPushButton* m_confirm;
};
