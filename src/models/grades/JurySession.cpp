/*
 * Gives jury types two separate texts, a fixed one for records and a French one for the screen,
 * and ties the JurySession fields to their columns.
 */
#include "models/grades/JurySession.h"

const QList<std::pair<JuryType, QString>>& EnumTexts<JuryType>::all()
{
    static const QList<std::pair<JuryType, QString>> texts {
        { JuryType::MidYear, QStringLiteral("mid_year") },
        { JuryType::EndYear, QStringLiteral("end_year") },
    };
    return texts;
}

QString label(JuryType type)
{
    // There is no default case, so compilers that check enum switches can warn when a new type has
    // no label.
    switch (type) {
    case JuryType::MidYear:
        return QStringLiteral("Mi-année");
    case JuryType::EndYear:
        return QStringLiteral("Fin d'année");
    }
    // Reached only by a value outside the enumerators, such as one made by a cast; it gives a null
    // string.
    return {};
}

const RecordSchema<JurySession>& JurySession::schema()
{
    static const RecordSchema<JurySession> s { QStringLiteral("jury_sessions"),
        {
            column("id", &JurySession::id),
            column("year_id", &JurySession::yearId),
            column("period_id", &JurySession::periodId),
            column("name", &JurySession::name),
            column("type", &JurySession::type),
            column("date", &JurySession::date),
            column("is_external", &JurySession::isExternal),
            column("external_weight", &JurySession::externalWeight),
        } };
    return s;
}
