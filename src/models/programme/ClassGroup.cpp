/*
 * Turns class group texts into a level and an optional letter, and back into names, sort keys and
 * hashes. Parsing keeps the text exactly as read, and a group counts as well formed when its level
 * and letter rebuild that same text. The naming methods use this test to fall back on the raw
 * text, while equality and hashing look at the raw text alone.
 */
#include "models/programme/ClassGroup.h"

#include <QHashFunctions>

#include "models/common/DataCorruptedError.h"
#include "models/programme/Branch.h"
#include "models/programme/BranchCatalog.h"

const QString& ClassGroup::letters()
{
    static const QString s = QStringLiteral("ABCDEFGH");
    return s;
}

ClassGroup::ClassGroup(StudyLevel level, std::optional<QChar> letter)
    : m_level(level)
    , m_letter(letter)
    , m_raw(StudyLevels::rawText(level) + (letter ? QString(*letter) : QString()))
{
}

ClassGroup::ClassGroup(StudyLevel level, std::optional<QChar> letter, QString raw)
    : m_level(level)
    , m_letter(letter)
    , m_raw(std::move(raw))
{
}

// BAC1B gives level 1 and letter B. BAC1Z still gives level 1 but no letter, so the rebuilt text
// BAC1 differs from the raw one and the group is malformed rather than rejected.
std::optional<ClassGroup> ClassGroup::parse(const QString& raw)
{
    for (StudyLevel level : StudyLevels::all()) {
        const QString code = StudyLevels::rawText(level);
        if (!raw.startsWith(code)) {
            continue;
        }
        const QString rest = raw.mid(code.size());
        if (rest.size() == 1 && letters().contains(rest.at(0))) {
            return ClassGroup(level, rest.at(0), raw);
        }
        return ClassGroup(level, std::nullopt, raw);
    }
    return std::nullopt;
}

std::optional<ClassGroup> ClassGroup::fromColumnValue(const QVariant& value)
{
    const int type = value.metaType().id();
    if (type == QMetaType::QString) {
        return parse(value.toString());
    }
    if (type == QMetaType::QByteArray) {
        return parse(QString::fromUtf8(value.toByteArray()));
    }
    // A null column or a number ends here and gives no group.
    return std::nullopt;
}

ClassGroup ClassGroup::fromJson(const QJsonValue& value)
{
    const QString text = value.isString() ? value.toString() : QString();
    const auto group = value.isString() ? parse(text) : std::nullopt;
    if (!group) {
        throw DataCorruptedError(QStringLiteral("Not a class group: ") + text);
    }
    return *group;
}

QList<ClassGroup> ClassGroup::groups(StudyLevel level, int count)
{
    // A count of zero or below is treated like 1, so the list is never empty.
    if (count <= 1) {
        return { ClassGroup(level) };
    }
    QList<ClassGroup> out;
    for (int i = 0; i < count && i < letters().size(); ++i) {
        out.append(ClassGroup(level, letters().at(i)));
    }
    return out;
}

bool ClassGroup::isWellFormed() const
{
    return m_raw == StudyLevels::rawText(m_level) + (m_letter ? QString(*m_letter) : QString());
}

QString ClassGroup::shortName() const
{
    if (!isWellFormed()) {
        return m_raw;
    }
    return StudyLevels::sectionTitle(m_level) + (m_letter ? QString(*m_letter) : QString());
}

QString ClassGroup::displayName() const
{
    if (!isWellFormed()) {
        return m_raw;
    }
    QString name = StudyLevels::sectionTitle(m_level);
    if (m_letter) {
        name += QStringLiteral(" — Groupe ") + *m_letter;
    }
    return name;
}

// An option takes precedence over the form check, so with code GR even the malformed BAC1Z becomes
// GR1Z. The mid(3) calls rely on the raw text starting with the three letters BAC.
QString ClassGroup::cohortLabel(const std::optional<Branch>& branch) const
{
    if (branch) {
        return BranchCatalog::current().info(branch->number).code + m_raw.mid(3);
    }
    if (isWellFormed()) {
        return QStringLiteral("BAC ") + m_raw.mid(3);
    }
    return m_raw;
}

int ClassGroup::kindRank() const
{
    if (!isWellFormed()) {
        return 2;
    }
    return m_letter ? 1 : 0;
}

bool ClassGroup::operator<(const ClassGroup& other) const
{
    if (m_level != other.m_level) {
        return int(m_level) < int(other.m_level);
    }
    if (kindRank() != other.kindRank()) {
        return kindRank() < other.kindRank();
    }
    return m_raw < other.m_raw;
}

// Must hash the same text that operator== compares, or equal groups could be stored twice in a
// QSet.
size_t qHash(const ClassGroup& group, size_t seed) noexcept
{
    return qHash(group.rawValue(), seed);
}

namespace StudyLevels {

QString cohortSuffix(std::optional<StudyLevel> level, const std::optional<ClassGroup>& subgroup)
{
    // With level 1, BAC1A gives 1A, while BAC1Z or a bare BAC1 falls through to the level digit
    // and gives 1.
    if (subgroup && subgroup->isWellFormed() && subgroup->letter()) {
        return subgroup->rawValue().mid(3);
    }
    if (level) {
        return QString::number(digit(*level));
    }
    return {};
}

} // namespace StudyLevels
