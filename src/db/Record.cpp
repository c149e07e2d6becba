/*
 * Builds the error for a column that cannot be decoded, and quotes names and texts for SQL
 * statements.
 */
#include "db/Record.h"

namespace RecordCodec {

void failDecoding(const QString& column, const QString& reason)
{
    throw DatabaseError(QStringLiteral("lecture impossible de la colonne « %1 » (%2).").arg(column, reason));
}

} // namespace RecordCodec

QString quoteIdentifier(const QString& name)
{
    // A name a"b comes out as "a""b".
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString quoteLiteral(const QString& text)
{
    // The text l'an comes out as 'l''an'.
    QString escaped = text;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}
