#pragma once

#include <memory>
#include <optional>

#include <QMap>
#include <QString>
#include <QStringList>

class Database;

// Generators of proposed student internal codes.
class StudentCodeStrategy
{
public:
    virtual ~StudentCodeStrategy() = default;

    // The identifier under which the strategy is known.
    virtual QString identifier() const = 0;
    // The French name of the strategy.
    virtual QString displayName() const = 0;
    // The code proposed for the names, given the codes in use.
    virtual QString generate(
        const QString& lastName, const QString& firstName, const QStringList& existingCodes) const = 0;
    // The code the names would get with no code in use.
    virtual QString preview(const QString& lastName, const QString& firstName) const = 0;
};

// Three characters of the last name, one of the first name, then a counter of at
// least two digits continuing after the highest one in use with the same prefix
// (DUBE01, DUBE02, ...). Pure: no state, no database, no settings.
class InitialsIncrementStrategy : public StudentCodeStrategy
{
public:
    static QString strategyIdentifier(); // "initials_increment"

    QString identifier() const override;
    QString displayName() const override;
    QString generate(
        const QString& lastName, const QString& firstName, const QStringList& existingCodes) const override;
    QString preview(const QString& lastName, const QString& firstName) const override;

    // Diacritics folded, only letters and digits kept, upper-cased.
    static QString normalize(const QString& text);
    // Three characters of the last name padded with X, one of the first name or X.
    static QString buildPrefix(const QString& lastName, const QString& firstName);
    // The prefix and the counter, zero-padded to two digits up to 99.
    static QString formatCode(const QString& prefix, qint64 number);
};

// Strategies by identifier.
class StudentCodeStrategyRegistry
{
public:
    StudentCodeStrategyRegistry();

    QMap<QString, std::shared_ptr<const StudentCodeStrategy>> strategies;
};

namespace StudentCode {

// Every internal code of the students, archived ones included.
QStringList existingCodes(Database& db);
// The proposal of the initials strategy against the codes in the database; when
// they cannot be read, against no code at all.
QString propose(Database& db, const QString& lastName, const QString& firstName);

} // namespace StudentCode
