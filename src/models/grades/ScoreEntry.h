#pragma once

#include <optional>

#include <QString>

// What a score typed in a cell of the evaluation sheet asks for when the cell is left:
// the rule by which the grades store decides what it writes.
namespace ScoreEntry {

enum class Kind {
    Blank, // nothing left once trimmed: the score is deleted
    Number, // a finite number, within the maximum when there is one: it is saved
    Unreadable, // not a plain decimal number: nothing is written
    AboveMaximum, // a number above the maximum: nothing is written
};

struct Reading
{
    Kind kind = Kind::Blank;
    double value = 0.0; // the number read, for Number and AboveMaximum

    bool operator==(const Reading& other) const = default;
};

// The typed text trimmed of spaces and tabs at both ends, then read as
// ScoreText::parse reads it; with a maximum, a number above it is refused.
Reading read(const QString& typed, std::optional<double> maximum = std::nullopt);

// The value is above the maximum (equal to it is allowed).
bool isAboveMaximum(double value, double maximum);

} // namespace ScoreEntry
