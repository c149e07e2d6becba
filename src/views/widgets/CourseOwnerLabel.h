#pragma once

#include <optional>

#include <QWidget>

class EditAccess;
class QLabel;

// Marks a course in a list: the badge "Mon cours" when it is one of the user's
// courses of the year, otherwise "par " and the names of its teachers, otherwise
// nothing (it then takes no space). Redrawn at every publication of the edit access service.
class CourseOwnerLabel : public QWidget
{
    Q_OBJECT

public:
    enum class Shown {
        Nothing,
        MyCourse,
        Names,
    };

    // `access` must outlive the label.
    CourseOwnerLabel(
        const QString& courseId, const std::optional<QString>& yearId, EditAccess& access, QWidget* parent = nullptr);

    void setInputs(const QString& courseId, const std::optional<QString>& yearId);

    Shown shown() const { return m_shown; }
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    EditAccess& m_access;
    QString m_courseId;
    std::optional<QString> m_yearId;
    Shown m_shown = Shown::Nothing;
    QLabel* m_label = nullptr;
};
