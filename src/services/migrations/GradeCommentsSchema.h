#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// "v52" and "v53": comments on grades and groups, and group names.
namespace GradeCommentsSchema {

// Table name → columns made by "v52": grades: private_comment; evaluation_groups:
// comment, private_comment.
const QMap<QString, QStringList>& added();

// Table name → columns never sent to the server: grades: graded_by, private_comment;
// evaluation_groups: private_comment.
const QMap<QString, QStringList>& localOnly();

// `before`, plus the table's added columns it lacks, less the table's local-only
// columns, in order. A table of neither map gives `before`.
QStringList pushedColumns(const QString& table, const QStringList& before);

// The three new columns, then for grades and evaluation_groups the update trigger
// dropped and made anew with its pushed columns.
QStringList v52Statements(const QStringList& gradesPushed, const QStringList& groupsPushed);

// `groupsBefore`, plus `name` when missing, less the local-only group columns.
QStringList v53PushedColumns(const QStringList& groupsBefore);

// The group name column, then the groups' update trigger made anew.
QStringList v53Statements(const QStringList& groupsPushed);

} // namespace GradeCommentsSchema
