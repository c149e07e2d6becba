/*
 * Turns stored settings into the numbers the alert rules use. One table holds the type, default
 * and range of the thresholds; stored() picks the setting or its default, and effective() clamps
 * the result when the table marks it as bounded. crossCourse() reads through effective(), whereas
 * other() uses stored() directly and so keeps out-of-range values.
 */
#include "models/alerts/AlertSettings.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/Settings.h"

namespace AlertSettings {

const QList<Threshold>& thresholds()
{
    // Values follow the order of the fields: key, isReal, default, step, min, max, bounded. The
    // first three entries leave bounded at false. The first entry is also what threshold() returns
    // for an unknown key.
    static const QList<Threshold> all {
        { QString::fromLatin1(gradeThreshold), true, 10.0, 1, 5, 18 },
        { QString::fromLatin1(absenceThreshold), true, 20.0, 5, 5, 50 },
        { QString::fromLatin1(concerningNotesThreshold), false, 3, 1, 1, 20 },
        { QString::fromLatin1(seriesLength), false, 3, 1, 2, 10, true },
        { QString::fromLatin1(repeatedMax), false, 3, 1, 2, 20, true },
        { QString::fromLatin1(weekCourses), false, 3, 1, 2, 10, true },
        { QString::fromLatin1(notesMax), false, 3, 1, 1, 20, true },
        { QString::fromLatin1(gradesCount), false, 3, 1, 2, 10, true },
        { QString::fromLatin1(gradesPercent), true, 50.0, 5, 10, 90, true },
    };
    return all;
}

const Threshold& threshold(const QString& key)
{
    for (const Threshold& t : thresholds()) {
        if (t.key == key) {
            return t;
        }
    }
    return thresholds().first();
}

double stored(const Settings& settings, const Threshold& threshold)
{
    const std::optional<Settings::Kind> kind = settings.kind(threshold.key);
    if (threshold.isReal) {
        // The kind must match exactly: a real threshold whose setting is an Int of 12 reads as its
        // default, not as 12.
        if (kind == Settings::Kind::Double) {
            const double value = *settings.doubleValue(threshold.key);
            // NaN has to be stopped here, because std::clamp would let it through.
            return std::isfinite(value) ? value : threshold.defaultValue;
        }
        return threshold.defaultValue;
    }
    if (kind == Settings::Kind::Int) {
        return double(*settings.intValue(threshold.key));
    }
    return threshold.defaultValue;
}

double effective(const Settings& settings, const Threshold& threshold)
{
    const double value = stored(settings, threshold);
    // For the series length, with a range of 2 to 10, a stored 0 gives 2 and a stored 40 gives 10.
    return threshold.bounded ? std::clamp(value, threshold.min, threshold.max) : value;
}

namespace {

double bounded(const Settings& settings, const char* key)
{
    return effective(settings, threshold(QString::fromLatin1(key)));
}

} // namespace

AlertThresholds crossCourse(const Settings& settings)
{
    AlertThresholds t;
    // The cast loses nothing: integer thresholds hold whole numbers, already clamped to a small
    // range.
    t.seriesLength = int(bounded(settings, seriesLength));
    t.repeatedMax = int(bounded(settings, repeatedMax));
    t.notesMax = int(bounded(settings, notesMax));
    t.gradesCount = int(bounded(settings, gradesCount));
    t.gradesPercent = bounded(settings, gradesPercent);
    t.minGrades = 2;
    t.weekCourses = int(bounded(settings, weekCourses));
    return t;
}

OtherThresholds other(const Settings& settings)
{
    OtherThresholds t;
    t.grade = stored(settings, threshold(QString::fromLatin1(gradeThreshold)));
    t.absence = stored(settings, threshold(QString::fromLatin1(absenceThreshold)));
    // Converting a double outside the range of int is undefined behaviour, and this threshold has
    // no bounds of its own, so it is limited to what int can hold.
    t.notes = int(std::clamp(
        stored(settings, threshold(QString::fromLatin1(concerningNotesThreshold))), double(INT_MIN), double(INT_MAX)));
    return t;
}

QString groupFilterText(const Settings& settings)
{
    if (settings.kind(QString::fromLatin1(AlertSettings::groupFilter)) == Settings::Kind::String) {
        return *settings.stringValue(QString::fromLatin1(AlertSettings::groupFilter));
    }
    return {};
}

} // namespace AlertSettings
