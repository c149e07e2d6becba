#pragma once

#include <QString>

#include "db/Record.h"

enum class JuryType {
    MidYear,
    EndYear,
};

template <> struct EnumTexts<JuryType>
{
    static const QList<std::pair<JuryType, QString>>& all();
};

// "Mi-année", "Fin d'année".
QString label(JuryType type);

// One row of "jury_sessions": a meeting of the jury for one year and one period.
struct JurySession
{
    QString id;
    QString yearId;
    QString periodId;
    QString name;
    JuryType type = JuryType::MidYear;
    QString date;
    bool isExternal = false;
    double externalWeight = 0.0;

    static const RecordSchema<JurySession>& schema();
};
