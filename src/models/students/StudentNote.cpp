/*
 * Gives the note record its table columns, and its types both a raw text and a French label. The
 * raw texts and the labels are separate lists, so a new type has to be added to both.
 */
#include "models/students/StudentNote.h"

const QList<std::pair<NoteType, QString>>& EnumTexts<NoteType>::all()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const QList<std::pair<NoteType, QString>> texts {
        { NoteType::Neutral, QStringLiteral("neutral") },
        { NoteType::Positive, QStringLiteral("positive") },
        { NoteType::Concerning, QStringLiteral("concerning") },
        { NoteType::Administrative, QStringLiteral("administrative") },
    };
    return texts;
}

QString label(NoteType type)
{
    switch (type) {
    case NoteType::Neutral:
        return QStringLiteral("Neutre");
    case NoteType::Positive:
        return QStringLiteral("Positive");
    case NoteType::Concerning:
        return QStringLiteral("Préoccupante");
    case NoteType::Administrative:
        return QStringLiteral("Administrative");
    }
    // Reached when the value is outside the four cases, as after a cast from an integer; the label
    // is then a null string.
    return {};
}

const RecordSchema<StudentNote>& StudentNote::schema()
{
    static const RecordSchema<StudentNote> s { QStringLiteral("student_notes"),
        {
            column("id", &StudentNote::id),
            column("student_id", &StudentNote::studentId),
            column("content", &StudentNote::content),
            column("type", &StudentNote::type),
            column("created_at", &StudentNote::createdAt),
            column("author_teacher_id", &StudentNote::authorTeacherId),
            column("is_private", &StudentNote::isPrivate),
            column("updated_at", &StudentNote::updatedAt),
        } };
    return s;
}
