#pragma once

#include <optional>

#include <QHash>
#include <QList>
#include <QString>

#include "models/programme/ClassGroup.h"
#include "models/students/Student.h"

// The rules of the jury page's global scores out of 20.
namespace JuryScores {

// The typed text of a field as a score: "," read as ".", then the whole text a
// finite plain decimal (the grade entry's rule); nothing for any other text.
std::optional<double> readTyped(const QString& text);
// The field text of a stored score: whole numbers without decimals, any other
// number in its shortest form with a point.
QString text(double score);

enum class Tier {
    None, // no readable number
    Good, // 14 and above
    Middle, // from 10 to below 14
    Low,
};
Tier tier(const QString& typed);

// The students by class group: the pairs ordered by raw group text (none first),
// each keeping the order of `students`.
struct Section
{
    std::optional<ClassGroup> group;
    QList<Student> students;
};
QList<Section> sections(const QList<Student>& students);

struct Statistics
{
    int graded = 0;
    std::optional<double> average;
};
// The readable scores typed or loaded for the listed students (texts not trimmed).
Statistics statistics(const QList<Student>& students, const QHash<QString, QString>& scores);

// "Moy. globale : 12.50 / 20" and "2 / 30 noté(s)".
QString averageText(double average);
QString gradedText(int graded, int listed);

// What the page's load depends on: the session and the shown option numbers.
QString loadKey(const QString& sessionId, QList<int> optionNumbers);

} // namespace JuryScores
