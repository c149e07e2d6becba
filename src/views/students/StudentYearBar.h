#pragma once

#include <optional>

#include <QList>
#include <QWidget>

#include "models/programme/AcademicYear.h"

class QBoxLayout;
class QToolButton;

// The row under the student record's header: the menu of the years the student is
// enrolled in (the picked one filters the attendance and grades tabs), the annual-path
// activation and the "Vue historique" mark of a picked year; one under the other when
// they do not fit side by side.
class StudentYearBar : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        QList<AcademicYear> years; // enrolled years, label descending
        std::optional<QString> shownYearId;
        QString label; // the shown year's label
        bool picked = false; // a year is picked in this bar
        bool offerPath = false; // the activation button
    };

    explicit StudentYearBar(const Inputs& inputs, QWidget* parent = nullptr);

    QToolButton* menuButton() const { return m_menuButton; }

    // "2024-2025", followed by " (active)" for the active year.
    static QString itemText(const AcademicYear& year);

Q_SIGNALS:
    void yearChosen(const QString& yearId);
    void activatePathRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* m_menuButton;
    QBoxLayout* m_row = nullptr;
};
