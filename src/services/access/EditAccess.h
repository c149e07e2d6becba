#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include "db/Database.h"
#include "models/courses/CourseTeam.h"
#include "platform/Settings.h"
#include "services/access/EditRights.h"
#include "services/core/QueueSource.h"


// The edit-rights service: a snapshot of the caller and of course teams, rebuilt by
// `refresh`, that every screen asks before offering a change. Decisions read only
// the snapshot. Until the first refresh everything shared is locked.
class EditAccess : public QObject
{
    Q_OBJECT

public:
    // The inputs a refresh gathers on the main thread; each left empty takes the
    // application's own source.
    struct Inputs
    {
        std::function<bool()> synchronised; // SyncService::shared().mode()
        std::function<std::optional<QString>()> labelsYearId; // viewed year, else active year
        std::function<QString()> today; // "yyyy-MM-dd", CourseTeamStore::today()
    };

    // What one refresh reads from the database.
    struct Loaded
    {
        EditContext context;
        QHash<QString, QSet<QString>> writers;
        QHash<QString, QHash<QString, QList<TeamLink>>> teamsByYear;
        QSet<QString> ended;
        QHash<QString, QString> names;
        QHash<QString, QString> sortKeys;
        QSet<QString> localCourses;
        QHash<QString, QSet<QString>> localShared;
        // The year the writers follow (by today's date), if any.
        std::optional<QString> currentYearId;
    };

    static EditAccess& shared();

    explicit EditAccess(QueueSource queue = sharedQueue(),
        Settings& settings = Settings::shared(),
        Inputs inputs = {},
        QObject* parent = nullptr);

    // Rebuilds the snapshot; never fails (a failed read leaves it as it was). The
    // last refresh started wins.
    QCoro::Task<> refresh();
    // Whether a refresh has ended once: published, or failed and left everything
    // locked. Until then the rights shown are not the caller's yet.
    bool hasLoaded() const { return m_loaded; }

    bool canEditShared(const QString& table, const std::optional<QString>& recordId = std::nullopt) const;
    bool canEditActivity(const QString& table, const QString& courseId, bool rowLocalOnly = false) const;
    bool canCreateActivity(const QString& table, const QList<QString>& among) const;
    bool locksAnything() const;
    QSet<QString> myCourseIds(const std::optional<QString>& yearId) const;
    QStringList teacherNames(const QString& courseId, const std::optional<QString>& yearId) const;
    // The lock strip over a course's activity; none when there is nothing to show.
    std::optional<EditRights::Strip> strip(const QString& table, const QString& courseId, bool rowLocalOnly) const;

    const EditContext& context() const { return m_context; }
    const QSet<QString>& myCourseIds() const { return m_myCourseIds; }
    const QSet<QString>& endedCourseIds() const { return m_endedCourseIds; }
    const QSet<QString>& localOnlyCourseIds() const { return m_localOnlyCourseIds; }

    // Publishes a snapshot (the last step of a refresh).
    void publish(const Loaded& loaded, const std::optional<QString>& labelsYearId);

    // The permission bit of an activity table (0: none needed); none for a shared table.
    static std::optional<int> activityBit(const QString& table);

    // The courses of the current year on which the label's teacher was a substitute
    // until before `today`, when the labels follow that year; none otherwise.
    static QSet<QString> endedFor(const Loaded& loaded, const std::optional<QString>& labelsYearId, const QString& today);

    // The database read of a refresh.
    static Loaded load(Database& db,
        bool synchronised,
        const std::optional<QString>& personalTeacher,
        const std::optional<QString>& labelsYearId,
        const QString& today,
        bool lastNameFirst,
        bool lastNameUppercase);

Q_SIGNALS:
    // Emitted after a publication that changed the context, and after one that changed
    // anything else; screens redraw their decisions on either.
    void contextChanged();
    void snapshotChanged();
    // Emitted once, when the first refresh ends (after its publication's signals).
    void loaded();

private:
    bool rowIsLocal(const QString& courseId, bool rowLocalOnly) const;
    template <typename T> bool assign(T& field, const T& value);
    void markLoaded();
    // Publishes the labels of `labelsYearId` over the snapshot published last.
    void publishLabels(const std::optional<QString>& labelsYearId, const QSet<QString>& ended);

    QueueSource m_queue;
    Settings& m_settings;
    Inputs m_inputs;

    EditContext m_context;
    QSet<QString> m_myCourseIds;
    QSet<QString> m_endedCourseIds;
    QSet<QString> m_localOnlyCourseIds;
    QHash<QString, QSet<QString>> m_teachersByCourse;
    QHash<QString, QStringList> m_writerNamesByCourse;
    QHash<QString, QHash<QString, QStringList>> m_namesByYear;
    QHash<QString, QSet<QString>> m_myCoursesByYear;
    std::optional<QString> m_labelsYearId;
    QHash<QString, QSet<QString>> m_localOnlyShared;
    // The last read a refresh published, with the file's stamp and the inputs it was
    // read with: a refresh that finds both unchanged (a change of the year on screen)
    // reads nothing more and only follows the labels' year.
    struct Kept
    {
        DataStamp stamp;
        QString inputs;
        Loaded loaded;
    };
    std::optional<Kept> m_kept;
    quint64 m_generation = 0;
    bool m_loaded = false;
};
