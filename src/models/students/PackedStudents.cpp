#include "models/students/PackedStudents.h"

#include <algorithm>
#include <cstring>

#include <QHash>

#include "models/common/TextRules.h"

namespace {

using Text = PackedStudents::Text;

constexpr qsizetype kChunkBytes = qsizetype(1) << 20;
constexpr int kFirstOptional = int(Text::ChosenFirstName);
constexpr std::uint8_t kArchived = 1;
constexpr std::uint8_t kErasmus = 2;
// The row's texts take more than a short length can say: their ends are kept apart.
constexpr std::uint8_t kLong = 4;

// The optional member of each text that may be absent, in the order of Text.
std::optional<QString> Student::* const kOptionalTexts[] = {
    &Student::chosenFirstName,
    &Student::email,
    &Student::phone,
    &Student::streetAddress,
    &Student::zipCode,
    &Student::city,
    &Student::country,
    &Student::pronouns,
    &Student::photoPath,
    &Student::photoHash,
    &Student::photoLocalHash,
    &Student::notes,
};
static_assert(std::size(kOptionalTexts) == PackedStudents::textCount - kFirstOptional);

QString Student::* const kTexts[] = {
    &Student::id,
    &Student::internalCode,
    &Student::lastName,
    &Student::firstName,
    &Student::createdAt,
};
static_assert(std::size(kTexts) == kFirstOptional);

int compareBytes(QByteArrayView a, QByteArrayView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    if (n > 0) {
        if (const int c = std::memcmp(a.data(), b.data(), size_t(n)); c != 0) {
            return c;
        }
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

} // namespace

struct PackedStudents::Data
{
    struct Row
    {
        std::uint32_t chunk = 0;
        std::uint32_t offset = 0;
        // Where each text ends, from the row's first byte (in `longEnds` for a long row).
        std::array<std::uint16_t, textCount> ends {};
        // The optional texts present, one bit each from ChosenFirstName on.
        std::uint16_t present = 0;
        std::int32_t group = -1;
        std::int32_t branch = 0;
        std::int8_t gender = -1;
        std::uint8_t flags = 0;
    };

    using Ends = std::array<std::uint32_t, textCount>;

    std::vector<Row> rows;
    std::vector<QByteArray> chunks;
    // By where the row's texts start, which stays when the rows are sorted.
    QHash<std::uint64_t, Ends> longEnds;

    static std::uint64_t place(const Row& row) { return (std::uint64_t(row.chunk) << 32) | row.offset; }
    QList<ClassGroup> groups;
    QHash<QString, int> groupIndex;
    // The rows in the order of their ids' bytes, once finished.
    std::vector<std::uint32_t> byId;
    bool indexed = true;

    QByteArrayView bytes(const Row& row, int text) const
    {
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        if (row.flags & kLong) {
            const Ends& ends = *longEnds.constFind(place(row));
            start = text == 0 ? 0 : ends[size_t(text - 1)];
            end = ends[size_t(text)];
        } else {
            start = text == 0 ? 0 : row.ends[size_t(text - 1)];
            end = row.ends[size_t(text)];
        }
        return QByteArrayView(chunks[row.chunk].constData() + row.offset + start, qsizetype(end - start));
    }
};

PackedStudents::PackedStudents()
    : d(std::make_shared<Data>())
{
}

PackedStudents::PackedStudents(const QList<Student>& students)
    : PackedStudents()
{
    reserve(students.size());
    for (const Student& s : students) {
        append(s);
    }
    finish();
}

PackedStudents::Data& PackedStudents::detach()
{
    if (d.use_count() > 1) {
        d = std::make_shared<Data>(*d);
    }
    return *d;
}

void PackedStudents::reserve(qsizetype rows)
{
    detach().rows.reserve(size_t(std::max<qsizetype>(rows, 0)));
}

void PackedStudents::append(const Student& s)
{
    Data& data = detach();
    std::array<QByteArray, textCount> texts;
    Data::Ends ends {};
    qsizetype total = 0;
    Data::Row row;
    for (int t = 0; t < textCount; ++t) {
        if (t < kFirstOptional) {
            texts[size_t(t)] = (s.*kTexts[t]).toUtf8();
        } else if (const std::optional<QString>& value = s.*kOptionalTexts[t - kFirstOptional]) {
            texts[size_t(t)] = value->toUtf8();
            row.present |= std::uint16_t(1u << (t - kFirstOptional));
        }
        total += texts[size_t(t)].size();
        ends[size_t(t)] = std::uint32_t(total);
        row.ends[size_t(t)] = std::uint16_t(total);
    }
    if (data.chunks.empty() || data.chunks.back().size() + total > data.chunks.back().capacity()) {
        if (!data.chunks.empty()) {
            data.chunks.back().squeeze();
        }
        data.chunks.emplace_back();
        data.chunks.back().reserve(std::max(kChunkBytes, total));
    }
    QByteArray& chunk = data.chunks.back();
    row.chunk = std::uint32_t(data.chunks.size() - 1);
    row.offset = std::uint32_t(chunk.size());
    for (const QByteArray& text : texts) {
        chunk.append(text);
    }
    if (s.classGroup) {
        const auto found = data.groupIndex.constFind(s.classGroup->rawValue());
        if (found != data.groupIndex.constEnd()) {
            row.group = *found;
        } else {
            row.group = std::int32_t(data.groups.size());
            data.groupIndex.insert(s.classGroup->rawValue(), int(data.groups.size()));
            data.groups.append(*s.classGroup);
        }
    }
    row.branch = s.branch ? std::int32_t(s.branch->number) : 0;
    row.gender = s.gender ? std::int8_t(*s.gender) : std::int8_t(-1);
    row.flags = (s.isArchived ? kArchived : 0) | (s.isErasmus ? kErasmus : 0);
    if (total > 0xFFFF) {
        row.flags |= kLong;
        data.longEnds.insert(Data::place(row), ends);
    }
    data.rows.push_back(row);
    data.indexed = false;
}

void PackedStudents::sortByNames()
{
    Data& data = detach();
    const auto key = [&data](const Data::Row& row, Text text) { return data.bytes(row, int(text)); };
    std::sort(data.rows.begin(), data.rows.end(), [&key](const Data::Row& a, const Data::Row& b) {
        for (const Text text : { Text::LastName, Text::FirstName, Text::Id }) {
            if (const int c = compareBytes(key(a, text), key(b, text)); c != 0) {
                return c < 0;
            }
        }
        return false;
    });
    data.indexed = false;
}

void PackedStudents::finish()
{
    Data& data = detach();
    if (!data.chunks.empty()) {
        data.chunks.back().squeeze();
    }
    // A reservation for more than were appended (a filter left some out) is given back;
    // one that came close is kept rather than copying the rows once more.
    if (data.rows.capacity() > data.rows.size() + data.rows.size() / 4 + 64) {
        data.rows.shrink_to_fit();
    }
    data.byId.resize(data.rows.size());
    for (size_t i = 0; i < data.byId.size(); ++i) {
        data.byId[i] = std::uint32_t(i);
    }
    std::sort(data.byId.begin(), data.byId.end(), [&data](std::uint32_t a, std::uint32_t b) {
        return compareBytes(data.bytes(data.rows[a], 0), data.bytes(data.rows[b], 0)) < 0;
    });
    data.indexed = true;
}

qsizetype PackedStudents::size() const
{
    return qsizetype(d->rows.size());
}

Student PackedStudents::at(qsizetype i) const
{
    const Data::Row& row = d->rows[size_t(i)];
    Student s;
    for (int t = 0; t < kFirstOptional; ++t) {
        s.*kTexts[t] = QString::fromUtf8(d->bytes(row, t));
    }
    for (int t = kFirstOptional; t < textCount; ++t) {
        if (row.present & (1u << (t - kFirstOptional))) {
            s.*kOptionalTexts[t - kFirstOptional] = QString::fromUtf8(d->bytes(row, t));
        }
    }
    if (row.group >= 0) {
        s.classGroup = d->groups.at(row.group);
    }
    if (row.branch != 0) {
        s.branch = Branch { row.branch };
    }
    if (row.gender >= 0) {
        s.gender = Gender(row.gender);
    }
    s.isArchived = row.flags & kArchived;
    s.isErasmus = row.flags & kErasmus;
    return s;
}

QByteArrayView PackedStudents::utf8(qsizetype i, Text text) const
{
    return d->bytes(d->rows[size_t(i)], int(text));
}

bool PackedStudents::has(qsizetype i, Text text) const
{
    const int t = int(text);
    return t < kFirstOptional || (d->rows[size_t(i)].present & (1u << (t - kFirstOptional)));
}

QString PackedStudents::text(qsizetype i, Text text) const
{
    return QString::fromUtf8(utf8(i, text));
}

QString PackedStudents::effectiveFirstName(qsizetype i) const
{
    if (has(i, Text::ChosenFirstName)) {
        const QString chosen = TextRules::trimHorizontal(text(i, Text::ChosenFirstName));
        if (!chosen.isEmpty()) {
            return chosen;
        }
    }
    return text(i, Text::FirstName);
}

bool PackedStudents::isArchived(qsizetype i) const
{
    return d->rows[size_t(i)].flags & kArchived;
}

int PackedStudents::groupIndex(qsizetype i) const
{
    return d->rows[size_t(i)].group;
}

const QList<ClassGroup>& PackedStudents::groups() const
{
    return d->groups;
}

std::optional<ClassGroup> PackedStudents::classGroup(qsizetype i) const
{
    const int group = groupIndex(i);
    return group >= 0 ? std::optional<ClassGroup>(d->groups.at(group)) : std::nullopt;
}

std::optional<qsizetype> PackedStudents::indexOf(QStringView id) const
{
    const QByteArray wanted = id.toUtf8();
    if (!d->indexed) {
        for (size_t i = 0; i < d->rows.size(); ++i) {
            if (d->bytes(d->rows[i], 0) == QByteArrayView(wanted)) {
                return qsizetype(i);
            }
        }
        return std::nullopt;
    }
    const auto found = std::lower_bound(d->byId.begin(), d->byId.end(), wanted, [this](std::uint32_t row, const QByteArray& key) {
        return compareBytes(d->bytes(d->rows[row], 0), key) < 0;
    });
    if (found != d->byId.end() && d->bytes(d->rows[*found], 0) == QByteArrayView(wanted)) {
        return qsizetype(*found);
    }
    return std::nullopt;
}

std::optional<Student> PackedStudents::find(QStringView id) const
{
    const auto found = indexOf(id);
    return found ? std::optional<Student>(at(*found)) : std::nullopt;
}
