#include "views/grades/JuryScores.h"

#include <cmath>
#include <limits>

#include <QRegularExpression>
#include <QSet>

namespace JuryScores {

std::optional<double> read(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!number.match(text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = text.toDouble(&ok); // QString::toDouble reads the C locale
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> readTyped(const QString& text)
{
    QString dotted = text;
    return read(dotted.replace(QLatin1Char(','), QLatin1Char('.')));
}

QString text(double score)
{
    constexpr double lowest = -9223372036854775808.0; // -2^63, exact
    if (std::isfinite(score) && score == std::trunc(score) && score >= lowest && score < -lowest) {
        return QString::number(static_cast<qint64>(score));
    }
    return QString::number(score, 'g', QLocale::FloatingPointShortest);
}

Tier tier(const QString& typed)
{
    const std::optional<double> value = readTyped(typed);
    if (!value) {
        return Tier::None;
    }
    const double ratio = *value / 20.0;
    if (ratio >= 0.7) {
        return Tier::Good;
    }
    return ratio >= 0.5 ? Tier::Middle : Tier::Low;
}

QList<Section> sections(const QList<Student>& students)
{
    QList<Section> result;
    for (const Student& student : students) {
        const QString raw = student.classGroup ? student.classGroup->rawValue() : QString();
        auto it = std::find_if(result.begin(), result.end(), [&raw](const Section& section) {
            return (section.group ? section.group->rawValue() : QString()) == raw;
        });
        if (it == result.end()) {
            result.append(Section { student.classGroup, { student } });
        } else {
            it->students.append(student);
        }
    }
    std::stable_sort(result.begin(), result.end(), [](const Section& a, const Section& b) {
        return (a.group ? a.group->rawValue() : QString()) < (b.group ? b.group->rawValue() : QString());
    });
    return result;
}

Statistics statistics(const QList<Student>& students, const QHash<QString, QString>& scores)
{
    Statistics stats;
    QSet<QString> listed;
    for (const Student& student : students) {
        listed.insert(student.id);
    }
    double sum = 0;
    for (auto it = scores.constBegin(); it != scores.constEnd(); ++it) {
        if (!listed.contains(it.key())) {
            continue;
        }
        if (const std::optional<double> value = readTyped(it.value())) {
            sum += *value;
            ++stats.graded;
        }
    }
    if (stats.graded > 0) {
        stats.average = sum / stats.graded;
    }
    return stats;
}

QString averageText(double average)
{
    return QStringLiteral("Moy. globale : %1 / 20").arg(QString::number(average, 'f', 2));
}

QString gradedText(int graded, int listed)
{
    return QStringLiteral("%1 / %2 noté(s)").arg(graded).arg(listed);
}

QString loadKey(const QString& sessionId, QList<int> optionNumbers)
{
    std::sort(optionNumbers.begin(), optionNumbers.end());
    QStringList parts;
    for (int number : optionNumbers) {
        parts.append(QString::number(number));
    }
    return sessionId + QStringLiteral("|[") + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace JuryScores
