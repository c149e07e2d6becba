#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// A change set sent by the server: rows to write, ids to delete and, for link
// tables, the complete links of each parent. Read leniently: a member of the wrong
// shape is left out and costs only itself.
struct ServerChanges
{
    QHash<QString, QList<QJsonObject>> rows;
    QHash<QString, QStringList> deleted;
    QHash<QString, QHash<QString, QList<QJsonObject>>> pivots;
    // The sections left out because they were not of their expected shape, in the
    // order met: "rows", "rows › courses", "pivots › course_branches › <parent>"...
    QStringList unreadable;
    // The text of each number of a row that no JSON double holds as it was written (an
    // integer beyond 64 bits), by numberKey(): a refusal quotes what the server sent.
    QHash<QString, QString> numbersAsSent;

    static QString numberKey(const QString& table, const QString& recordId, const QString& column);

    static ServerChanges fromJson(const QJsonObject& json);
    // The member `key` of `reply` when it is an object, else an empty change set.
    static ServerChanges member(const QJsonObject& reply, const QString& key);

    // No row, no deletion and no link set, whatever tables are named.
    bool isEmpty() const;
};
