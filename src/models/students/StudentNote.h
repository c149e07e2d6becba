#pragma once

#include <optional>

#include <QString>

#include "db/Record.h"

// In the order of the type choice of the note form.
enum class NoteType {
    Neutral,
    Positive,
    Concerning,
    Administrative,
};

template <> struct EnumTexts<NoteType>
{
    static const QList<std::pair<NoteType, QString>>& all();
};

// "Neutre", "Positive", "Préoccupante", "Administrative".
QString label(NoteType type);

// One row of "student_notes": a note written about a student by a teacher.
struct StudentNote
{
    QString id;
    QString studentId;
    QString content;
    NoteType type = NoteType::Neutral;
    QString createdAt;
    std::optional<QString> authorTeacherId;
    bool isPrivate = false;
    std::optional<QString> updatedAt;

    static const RecordSchema<StudentNote>& schema();
};
