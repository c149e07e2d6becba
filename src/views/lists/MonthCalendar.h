#pragma once

#include <functional>
#include <optional>

#include <QColor>
#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

// One month as a grid of seven columns, Monday first, under the French weekday
// initials. Days with records carry up to three marks (and "+" beyond) and a
// bold number; today sits on a filled disc; the chosen day is ringed in the
// accent colour; weekends are greyed. Only days with marks can be chosen. Each
// day of the month is a child button "<prefix>.day.<yyyy-MM-dd>".
class MonthCalendar : public QWidget
{
    Q_OBJECT

public:
    using Marks = QMap<QString, QList<QColor>>;
    using DayHelp = std::function<QString(const QString& dayKey)>;

    MonthCalendar(const QString& testIdPrefix,
        const QString& month,
        const Marks& marks,
        const QString& today,
        const std::optional<QString>& selectedDay,
        const DayHelp& help,
        QWidget* parent = nullptr);

    QString month() const { return m_month; }
    void setSelectedDay(const std::optional<QString>& day);

Q_SIGNALS:
    // A day with marks was clicked.
    void daySelected(const QString& dayKey);

private:
    QString m_month;
};
