#pragma once

#include <optional>

#include <QSet>
#include <QString>

// The options shown on this computer as SQL conditions for the list queries and as
// in-memory tests. An empty set means no restriction: every clause is "1".
// Option numbers enter the SQL only as decimal integers; the one spliced text, a
// year id, is written as a quoted SQL literal.
class OptionFilter
{
public:
    OptionFilter() = default;
    explicit OptionFilter(QSet<int> active)
        : m_active(std::move(active))
    {
    }
    static OptionFilter unfiltered() { return OptionFilter(); }

    const QSet<int>& active() const { return m_active; }

    bool shows(int number) const;
    bool isVisible(std::optional<int> studentBranch) const;

    // Students (table alias `alias`) whose option passes; no option always passes.
    QString studentClause(const QString& alias) const;
    // The course with id expression `courseId` passes.
    QString courseClause(const QString& courseId) const;
    // The teacher with id expression `teacherId` passes for the year.
    QString teacherClause(const QString& teacherId, const std::optional<QString>& yearId) const;

    bool operator==(const OptionFilter& other) const { return m_active == other.m_active; }
    bool operator!=(const OptionFilter& other) const { return m_active != other.m_active; }

private:
    QString inList() const;

    QSet<int> m_active;
};

size_t qHash(const OptionFilter& filter, size_t seed = 0) noexcept;
