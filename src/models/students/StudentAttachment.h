#pragma once

#include <optional>

#include <QString>

#include "db/Record.h"

// One row of "student_attachments": a document filed on a student.
struct StudentAttachment
{
    QString id;
    QString studentId;
    QString filename;
    QString originalName;
    std::optional<QString> mimeType;
    QString createdAt;

    static const RecordSchema<StudentAttachment>& schema();

    // The stored file name of a chosen file: the UUID text, then a full stop and the
    // file's extension in lower case when it has one.
    static QString storedFileName(const QString& chosenFileName, const QString& uuidText);
};
