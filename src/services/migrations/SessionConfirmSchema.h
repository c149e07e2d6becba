#pragma once

#include <optional>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "models/courses/CourseTeam.h"

// "v54": the confirmation of attendance sessions starts reaching the server.
namespace SessionConfirmSchema {

// A session confirmed on this computer.
struct ConfirmedSession
{
    QString id;
    QString courseId;
};

// The columns of `attendance_sessions` kept from the server: none.
const QStringList& localOnly();

// The two statements queuing an 'upsert' of `attendance_sessions` for the session id
// bound to the single placeholder, raising `outbox_seq` by one.
const QString& enqueueSQL();

// `sessionsBefore`, plus `is_confirmed` when missing, less the local-only columns.
QStringList v54PushedColumns(const QStringList& sessionsBefore);

// The sessions' update trigger dropped and made anew watching `sessionsPushed`.
QStringList v54Statements(const QStringList& sessionsPushed);

// The confirmed sessions that the synchronisation's caller may send, sorted by id:
// none kept on this computer; all of them for an administrator or an unknown caller;
// for anyone else, only with the right to send attendance ('all' or bit 2 of a
// decimal integer) and only sessions of courses the caller may write today.
QStringList queuedSessionIds(const QList<ConfirmedSession>& confirmed,
    const QSet<QString>& localOnlyIds,
    std::optional<bool> callerIsAdmin,
    const std::optional<QString>& callerTeacherId,
    const std::optional<QString>& callerPermissions,
    const QList<TeamLink>& links,
    const QList<YearSpan>& years,
    const QSet<QString>& inactive,
    const QString& today);

} // namespace SessionConfirmSchema
