/*
 * Ties an attachment's fields to its table columns and derives the name a chosen file is stored
 * under.
 */
#include "models/students/StudentAttachment.h"

#include <QFileInfo>

const RecordSchema<StudentAttachment>& StudentAttachment::schema()
{
    static const RecordSchema<StudentAttachment> s { QStringLiteral("student_attachments"),
        {
            column("id", &StudentAttachment::id),
            column("student_id", &StudentAttachment::studentId),
            column("filename", &StudentAttachment::filename),
            column("original_name", &StudentAttachment::originalName),
            column("mime_type", &StudentAttachment::mimeType),
            column("created_at", &StudentAttachment::createdAt),
        } };
    return s;
}

QString StudentAttachment::storedFileName(const QString& chosenFileName, const QString& uuidText)
{
    // Only what follows the last full stop is kept: "Scan.tar.GZ" with the UUID text "u" gives
    // "u.gz", and nothing else of the chosen name survives.
    const QString extension = QFileInfo(chosenFileName).suffix().toLower();
    if (extension.isEmpty()) {
        return uuidText;
    }
    return uuidText + QLatin1Char('.') + extension;
}
