#pragma once

#include <optional>

#include <QString>
#include <QStringList>

// The shape of a school's student codes: so many capitals, then so many digits
// ("BAUC05": four letters, two digits). Text recognition confuses letters and digits
// that look alike (O and 0, I and 1, A and 4, S and 5, B and 8, Z and 2, G and 6); a
// code read against the shape of the list's other codes gets each place back.
struct CodeShape
{
    int letters = 0;
    int digits = 0;

    bool operator==(const CodeShape& other) const = default;

    // The shape of a code made of capitals then digits; none for any other code.
    static std::optional<CodeShape> of(const QString& code);
    // The shape more than half of the codes take, when at least `atLeast` take it: a
    // shape one of the codes has as read (of at least `shortest` characters), taken by
    // the codes that have it and by those read() gives it, except a code that has
    // another shape of the same length as read. Between shapes taken as often, the one
    // more codes have as read, then the one that changes fewer characters; none when
    // that leaves two, or when more codes share another sequence of capitals and
    // digits as read than have the shape ("GR261A", "GR262A", "GR263A" and "GR2644").
    static std::optional<CodeShape> dominant(const QStringList& codes, int atLeast = 3, int shortest = 1);

    // `code` read to this shape, place by place: a digit where a letter is due becomes
    // its letter (0 → O, 1 → I, 4 → A, 5 → S, 8 → B, 2 → Z, 6 → G), a letter where a
    // digit is due its digit (O → 0, I and L → 1, A → 4, S → 5, B → 8, Z → 2, G → 6).
    // A code of another length, or with a character that cannot take its place, is
    // returned unchanged.
    QString fitted(const QString& code) const;
    // `code` read to this shape as recognition may have doubled a character: fitted();
    // else, for a code one character too long, with one of two look-alikes side by side
    // read once ("BI15401" and "A0O4510" give BI5401 and AO4510); else unchanged.
    QString read(const QString& code) const;
    // `code` with one character of each pair of look-alikes side by side dropped in
    // turn, from the left ("BACI1A" gives "BAC1A", "BAI1A"...).
    static QStringList withoutDoubled(const QString& code);

    // A character read where a letter is due: itself when a capital, else the capital
    // it is confused with (0 → O, 1 → I, ...); none otherwise.
    static std::optional<QChar> asLetter(QChar c);
    // A character read where a digit is due: itself when a digit, else the digit it is
    // confused with (O → 0, I and L → 1, ...); none otherwise.
    static std::optional<QChar> asDigit(QChar c);
};
