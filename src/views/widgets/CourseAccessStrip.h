#pragma once

#include <optional>

#include <QWidget>

#include "services/access/EditRights.h"

class EditAccess;
class QLabel;

// The lock strip over a course's activity (a session, the roll-call, an evaluation,
// a timetable slot). It asks the edit access service at every publication and takes
// no space when there is nothing to say.
class CourseAccessStrip : public QWidget
{
    Q_OBJECT

public:
    // `table`: the activity table shown; `rowLocalOnly`: the shown row is known to be
    // kept on this computer only. `access` must outlive the strip.
    CourseAccessStrip(const QString& table,
        const QString& courseId,
        bool rowLocalOnly,
        EditAccess& access,
        QWidget* parent = nullptr);

    void setInputs(const QString& table, const QString& courseId, bool rowLocalOnly);

    // What is shown; none while the strip is hidden.
    const std::optional<EditRights::Strip>& strip() const { return m_strip; }
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    QColor tint() const;

    EditAccess& m_access;
    QString m_table;
    QString m_courseId;
    bool m_rowLocalOnly = false;
    std::optional<EditRights::Strip> m_strip;
    QLabel* m_symbol = nullptr;
    QLabel* m_text = nullptr;
};
