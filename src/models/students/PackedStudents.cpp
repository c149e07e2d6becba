#include "models/students/PackedStudents.h"

#include <algorithm>
#include <cstring>

#include <QHash>

#include "models/common/TextRules.h"
#include "models/common/UuidBytes.h"

namespace {

using Text = PackedStudents::Text;

constexpr qsizetype kChunkBytes = qsizetype(1) << 20;
constexpr int kFirstOptional = int(Text::ChosenFirstName);
constexpr std::uint8_t kArchived = 1;
constexpr std::uint8_t kErasmus = 2;
// The row's texts take more than a byte can say: their ends are kept apart.
constexpr std::uint8_t kLong = 4;
// The id is a UUID kept in its 16 bytes.
constexpr std::uint8_t kPackedId = 8;
// created_at is kept two characters to a byte, the last byte's second half unused when
// kOddDate says so.
constexpr std::uint8_t kPackedDate = 16;
constexpr std::uint8_t kOddDate = 32;
// The group and branch do not fit in the row's 16 bits each: they are kept apart.
constexpr std::uint8_t kWide = 64;
// A long row whose texts take more than 16 bits can say (a very long note): its ends
// are kept in 32 bits each.
constexpr std::uint8_t kVeryLong = 128;

// The characters of a date and time written in digits ("2026-12-19T11:55:07Z", SQLite's
// "2026-12-19 11:55:07", a fraction of a second): each one's code is its place here.
constexpr char kDateChars[] = "0123456789-:TZ. ";
static_assert(sizeof(kDateChars) - 1 == 16, "a code takes half a byte");

constexpr std::array<std::int8_t, 256> kDateCodes = [] {
    std::array<std::int8_t, 256> codes {};
    codes.fill(-1);
    for (int c = 0; c < 16; ++c) {
        codes[static_cast<unsigned char>(kDateChars[c])] = std::int8_t(c);
    }
    return codes;
}();

// Writes `text` two characters to a byte over its own first bytes, and shortens it to
// them; false, and the text left as it was, when a character is not a date's.
bool packDate(QByteArray& text)
{
    // Any character that is not a date's turns the sign of `codes` negative.
    int codes = text.isEmpty() ? -1 : 0;
    for (const char c : std::as_const(text)) {
        codes |= kDateCodes[static_cast<unsigned char>(c)];
    }
    if (codes < 0) {
        return false;
    }
    const qsizetype size = text.size();
    char* out = text.data();
    for (qsizetype i = 0; i < size; i += 2) {
        const int high = kDateCodes[static_cast<unsigned char>(out[i])];
        const int low = i + 1 < size ? kDateCodes[static_cast<unsigned char>(out[i + 1])] : 0;
        out[i / 2] = char((high << 4) | low);
    }
    text.truncate((size + 1) / 2);
    return true;
}

void unpackDate(QByteArrayView packed, char* text, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(packed[i / 2]);
        text[i] = kDateChars[i % 2 == 0 ? byte >> 4 : byte & 0xf];
    }
}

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
        // The group's index plus one (0: none) and the branch's number (0: none); for a
        // wide row, the two halves of its place in `wide`.
        std::uint16_t group = 0;
        std::uint16_t branch = 0;
        // The optional texts present, one bit each from ChosenFirstName on, and the gender
        // plus one (0: none) in the top four bits.
        std::uint16_t present = 0;
        // Where each text ends, from the row's first byte; for a long row, its place in
        // `longEnds` (or `veryLongEnds`) in the first four.
        std::array<std::uint8_t, textCount> ends {};
        std::uint8_t flags = 0;
    };
    static_assert(sizeof(Row) == 32);

    using Ends = std::array<std::uint32_t, textCount>;
    // A photo's path and hashes alone take a row past 255 bytes: most long rows fit
    // their ends in 16 bits each.
    using ShortEnds = std::array<std::uint16_t, textCount>;

    std::vector<Row> rows;
    std::vector<QByteArray> chunks;
    // The ends of the long rows' texts, and the group and branch of the wide rows, each
    // found from its row (which keeps its place there when the rows are sorted).
    std::vector<ShortEnds> longEnds;
    std::vector<Ends> veryLongEnds;
    std::vector<std::pair<std::int32_t, std::int32_t>> wide;
    QList<ClassGroup> groups;
    QHash<QString, int> groupIndex;
    // The rows in the order of their ids' bytes, once finished.
    std::vector<std::uint32_t> byId;
    bool indexed = true;

    static std::uint32_t longPlace(const Row& row)
    {
        std::uint32_t at = 0;
        std::memcpy(&at, row.ends.data(), sizeof at);
        return at;
    }

    static std::uint32_t widePlace(const Row& row) { return (std::uint32_t(row.group) << 16) | row.branch; }

    int group(const Row& row) const { return row.flags & kWide ? wide[widePlace(row)].first : int(row.group) - 1; }
    int branch(const Row& row) const { return row.flags & kWide ? wide[widePlace(row)].second : int(row.branch); }

    // The text's bytes as kept, packed or not.
    QByteArrayView bytes(const Row& row, int text) const
    {
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        if (row.flags & kVeryLong) {
            const Ends& ends = veryLongEnds[longPlace(row)];
            start = text == 0 ? 0 : ends[size_t(text - 1)];
            end = ends[size_t(text)];
        } else if (row.flags & kLong) {
            const ShortEnds& ends = longEnds[longPlace(row)];
            start = text == 0 ? 0 : ends[size_t(text - 1)];
            end = ends[size_t(text)];
        } else {
            start = text == 0 ? 0 : row.ends[size_t(text - 1)];
            end = row.ends[size_t(text)];
        }
        return QByteArrayView(chunks[row.chunk].constData() + row.offset + start, qsizetype(end - start));
    }

    // The text in UTF-8, written into `buffer` when it is kept packed.
    QByteArrayView utf8(const Row& row, int text, TextBuffer& buffer) const
    {
        const QByteArrayView kept = bytes(row, text);
        if (text == int(Text::Id) && (row.flags & kPackedId)) {
            buffer.resize(UuidBytes::textSize);
            UuidBytes::unpack(kept.data(), buffer.data());
            return QByteArrayView(buffer.constData(), buffer.size());
        }
        if (text == int(Text::CreatedAt) && (row.flags & kPackedDate)) {
            buffer.resize(kept.size() * 2 - (row.flags & kOddDate ? 1 : 0));
            unpackDate(kept, buffer.data(), buffer.size());
            return QByteArrayView(buffer.constData(), buffer.size());
        }
        return kept;
    }

    // An id looked for: its text, and its 16 bytes when it is a UUID that a row would keep
    // packed.
    struct IdKey
    {
        explicit IdKey(QByteArrayView utf8)
            : text(utf8)
            , packed(UuidBytes::pack(utf8, uuid))
        {
        }
        QByteArrayView text;
        UuidBytes::Bytes uuid {};
        bool packed = false;
    };

    // The row's id against the key's, in the order of their texts' bytes. Two packed ids
    // compare by their 16 bytes, which order them as their texts; an id kept as text never
    // equals a packed one.
    int compareId(const Row& row, const IdKey& key) const
    {
        const QByteArrayView kept = bytes(row, 0);
        if (!(row.flags & kPackedId)) {
            return compareBytes(kept, key.text);
        }
        if (key.packed) {
            return compareBytes(kept, QByteArrayView(key.uuid.data(), UuidBytes::size));
        }
        char text[UuidBytes::textSize];
        UuidBytes::unpack(kept.data(), text);
        return compareBytes(QByteArrayView(text, UuidBytes::textSize), key.text);
    }

    int compareIds(const Row& a, const Row& b) const
    {
        if ((a.flags & kPackedId) == (b.flags & kPackedId)) {
            return compareBytes(bytes(a, 0), bytes(b, 0));
        }
        const Row& packed = a.flags & kPackedId ? a : b;
        char text[UuidBytes::textSize];
        UuidBytes::unpack(bytes(packed, 0).data(), text);
        const QByteArrayView unpacked(text, UuidBytes::textSize);
        return &packed == &a ? compareBytes(unpacked, bytes(b, 0)) : compareBytes(bytes(a, 0), unpacked);
    }

    bool hasId(const Row& row, const IdKey& key) const
    {
        return bool(row.flags & kPackedId) == key.packed
            && bytes(row, 0) == (key.packed ? QByteArrayView(key.uuid.data(), UuidBytes::size) : key.text);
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
    Data::Row row;
    for (int t = 0; t < textCount; ++t) {
        if (t < kFirstOptional) {
            texts[size_t(t)] = (s.*kTexts[t]).toUtf8();
        } else if (const std::optional<QString>& value = s.*kOptionalTexts[t - kFirstOptional]) {
            texts[size_t(t)] = value->toUtf8();
            row.present |= std::uint16_t(1u << (t - kFirstOptional));
        }
    }
    QByteArray& id = texts[size_t(Text::Id)];
    if (UuidBytes::Bytes uuid; UuidBytes::pack(id, uuid)) {
        std::memcpy(id.data(), uuid.data(), uuid.size());
        id.truncate(UuidBytes::size);
        row.flags |= kPackedId;
    }
    QByteArray& createdAt = texts[size_t(Text::CreatedAt)];
    const bool odd = createdAt.size() % 2 != 0;
    if (packDate(createdAt)) {
        row.flags |= kPackedDate | (odd ? kOddDate : 0);
    }
    Data::Ends ends {};
    qsizetype total = 0;
    for (int t = 0; t < textCount; ++t) {
        total += texts[size_t(t)].size();
        ends[size_t(t)] = std::uint32_t(total);
    }
    if (total > 0xFFFF) {
        row.flags |= kLong | kVeryLong;
        const auto at = std::uint32_t(data.veryLongEnds.size());
        std::memcpy(row.ends.data(), &at, sizeof at);
        data.veryLongEnds.push_back(ends);
    } else if (total > 0xFF) {
        row.flags |= kLong;
        const auto at = std::uint32_t(data.longEnds.size());
        std::memcpy(row.ends.data(), &at, sizeof at);
        Data::ShortEnds shortEnds {};
        for (int t = 0; t < textCount; ++t) {
            shortEnds[size_t(t)] = std::uint16_t(ends[size_t(t)]);
        }
        data.longEnds.push_back(shortEnds);
    } else {
        for (int t = 0; t < textCount; ++t) {
            row.ends[size_t(t)] = std::uint8_t(ends[size_t(t)]);
        }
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
    int group = -1;
    if (s.classGroup) {
        const auto found = data.groupIndex.constFind(s.classGroup->rawValue());
        if (found != data.groupIndex.constEnd()) {
            group = *found;
        } else {
            group = int(data.groups.size());
            data.groupIndex.insert(s.classGroup->rawValue(), int(data.groups.size()));
            data.groups.append(*s.classGroup);
        }
    }
    const int branch = s.branch ? s.branch->number : 0;
    if (group < 0xFFFF && branch >= 0 && branch <= 0xFFFF) {
        row.group = std::uint16_t(group + 1);
        row.branch = std::uint16_t(branch);
    } else {
        row.flags |= kWide;
        const auto at = std::uint32_t(data.wide.size());
        row.group = std::uint16_t(at >> 16);
        row.branch = std::uint16_t(at & 0xFFFF);
        data.wide.emplace_back(group, branch);
    }
    // Gender's cases, plus one for none, fit in the four bits above the optional texts'.
    static_assert(int(Gender::PreferNotToSay) + 1 < 16 && textCount - kFirstOptional <= 12);
    if (s.gender) {
        row.present |= std::uint16_t((int(*s.gender) + 1) << 12);
    }
    row.flags |= (s.isArchived ? kArchived : 0) | (s.isErasmus ? kErasmus : 0);
    data.rows.push_back(row);
    data.indexed = false;
}

void PackedStudents::sortByNames()
{
    Data& data = detach();
    std::sort(data.rows.begin(), data.rows.end(), [&data](const Data::Row& a, const Data::Row& b) {
        for (const Text text : { Text::LastName, Text::FirstName }) {
            if (const int c = compareBytes(data.bytes(a, int(text)), data.bytes(b, int(text))); c != 0) {
                return c < 0;
            }
        }
        return data.compareIds(a, b) < 0;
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
        return data.compareIds(data.rows[a], data.rows[b]) < 0;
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
    TextBuffer buffer;
    for (int t = 0; t < kFirstOptional; ++t) {
        s.*kTexts[t] = QString::fromUtf8(d->utf8(row, t, buffer));
    }
    for (int t = kFirstOptional; t < textCount; ++t) {
        if (row.present & (1u << (t - kFirstOptional))) {
            s.*kOptionalTexts[t - kFirstOptional] = QString::fromUtf8(d->bytes(row, t));
        }
    }
    if (const int group = d->group(row); group >= 0) {
        s.classGroup = d->groups.at(group);
    }
    if (const int branch = d->branch(row); branch != 0) {
        s.branch = Branch { branch };
    }
    if (const int gender = row.present >> 12; gender > 0) {
        s.gender = Gender(gender - 1);
    }
    s.isArchived = row.flags & kArchived;
    s.isErasmus = row.flags & kErasmus;
    return s;
}

QByteArrayView PackedStudents::utf8(qsizetype i, InPlaceText text) const
{
    return d->bytes(d->rows[size_t(i)], int(text.text()));
}

QByteArrayView PackedStudents::utf8(qsizetype i, Text text, TextBuffer& buffer) const
{
    return d->utf8(d->rows[size_t(i)], int(text), buffer);
}

bool PackedStudents::has(qsizetype i, Text text) const
{
    const int t = int(text);
    return t < kFirstOptional || (d->rows[size_t(i)].present & (1u << (t - kFirstOptional)));
}

QString PackedStudents::text(qsizetype i, Text text) const
{
    TextBuffer buffer;
    return QString::fromUtf8(utf8(i, text, buffer));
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
    return d->group(d->rows[size_t(i)]);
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
    const Data::IdKey key(wanted);
    if (!d->indexed) {
        for (size_t i = 0; i < d->rows.size(); ++i) {
            if (d->hasId(d->rows[i], key)) {
                return qsizetype(i);
            }
        }
        return std::nullopt;
    }
    const auto found
        = std::lower_bound(d->byId.begin(), d->byId.end(), key, [this](std::uint32_t row, const Data::IdKey& k) {
              return d->compareId(d->rows[row], k) < 0;
          });
    if (found != d->byId.end() && d->hasId(d->rows[*found], key)) {
        return qsizetype(*found);
    }
    return std::nullopt;
}

std::optional<Student> PackedStudents::find(QStringView id) const
{
    const auto found = indexOf(id);
    return found ? std::optional<Student>(at(*found)) : std::nullopt;
}
