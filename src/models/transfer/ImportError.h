#pragma once

#include <optional>

#include "platform/AppError.h"

// A CSV file the import cannot read. The message is the sentence of its kind; where
// a place in the file is known, `place` names it ("ligne 3, colonne 7") and the
// shown text adds it.
class ImportError : public AppError
{
public:
    enum class Kind {
        InvalidEncoding,
        EmptyFile,
        MissingColumns,
    };

    explicit ImportError(Kind kind, std::optional<QString> place = std::nullopt);

    Kind kind() const { return m_kind; }
    const std::optional<QString>& place() const { return m_place; }
    // The message, then "Voir ligne …, colonne …." when the place is known; an
    // encoding refusal ends with how to save the file so that it reads.
    QString shownText() const override;

    static QString messageOf(Kind kind);
    // "ligne <line>, colonne <column>", both counted from 1.
    static QString placeText(qsizetype line, qsizetype column);

    bool operator==(const ImportError& other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
    std::optional<QString> m_place;
};
