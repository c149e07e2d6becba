/*
 * Holds the calculations behind the jury scores, with no state between calls: reading typed text,
 * grading it into tiers, grouping students and computing the statistics. tier() and statistics()
 * both read text through readTyped(), so a text without a readable number counts as no score in
 * both.
 */
#include "views/grades/JuryScores.h"

#include "models/common/NumberTexts.h"
#include "models/grades/ScoreText.h"

#include <QSet>

namespace JuryScores {

std::optional<double> readTyped(const QString& text)
{
    return ScoreText::parse(text);
}

QString text(double score)
{
    return ScoreText::shortest(score);
}

Tier tier(const QString& typed)
{
    const std::optional<double> value = readTyped(typed);
    if (!value) {
        return Tier::None;
    }
    // 14 / 20 is 0.7, already Good; 13.9 gives 0.695, Middle; 9.5 gives 0.475, Low.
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
        // A student without a group is keyed by the empty text, which also sorts before every
        // other text: groups met as B, none, A come out as none, A, B.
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
        // Texts kept for students outside the list count neither in the sum nor in the number
        // graded.
        if (!listed.contains(it.key())) {
            continue;
        }
        if (const std::optional<double> value = readTyped(it.value())) {
            sum += *value;
            ++stats.graded;
        }
    }
    // With "12", "abc" and "15,5" two are graded and the average is 13.75; with none graded it
    // stays empty, which avoids a division by zero.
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
    return QStringLiteral("%1 / %2 noté(s)").arg(NumberTexts::integer(graded), NumberTexts::integer(listed));
}

QString loadKey(const QString& sessionId, QList<int> optionNumbers)
{
    // Sorting the by-value copy makes the key independent of order: session s1 with options 3, 1
    // gives "s1|[1, 3]".
    std::sort(optionNumbers.begin(), optionNumbers.end());
    QStringList parts;
    for (int number : optionNumbers) {
        parts.append(QString::number(number));
    }
    return sessionId + QStringLiteral("|[") + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace JuryScores
