#pragma once

#include <QList>
#include <QVariant>

// An option number as a value. Ordering follows the option catalogue: sort order,
// then number; a number unknown to the catalogue sorts after every known one.
struct Branch
{
    int number = 0;

    int rawValue() const { return number; }
    int id() const { return number; }

    // Decodes a stored or exchanged integer; below 1 throws DataCorruptedError "option N".
    static Branch decode(qint64 value);
    // The numbers of the current catalogue in catalogue order, archived ones included.
    static QList<Branch> allCases();

    bool operator==(const Branch& other) const { return number == other.number; }
    bool operator!=(const Branch& other) const { return number != other.number; }
    bool operator<(const Branch& other) const;
    bool operator>(const Branch& other) const { return other < *this; }
    bool operator<=(const Branch& other) const { return !(other < *this); }
    bool operator>=(const Branch& other) const { return !(*this < other); }
};

size_t qHash(const Branch& branch, size_t seed = 0) noexcept;
