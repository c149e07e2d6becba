#pragma once

#include <optional>

#include <QDate>
#include <QString>

#include "models/grades/JurySession.h"

// What the jury-session form edits before the store writes it.
struct JurySessionDraft
{
    std::optional<QString> yearId;
    std::optional<QString> periodId;
    QString name;
    QDate date = QDate::currentDate();
    JuryType type = JuryType::MidYear;

    bool operator==(const JurySessionDraft& other) const = default;

    // The name a jury session is stored with: without control characters, trimmed of
    // spaces and tabs. Throws TextFieldError when the field cannot hold it.
    QString storedName() const;

    // The draft of a stored session; today when its day does not read.
    static JurySessionDraft from(const JurySession& session);
};
