#pragma once

#include <cstdint>
#include <vector>

#include <QAnyStringView>
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Numbers distinct ids 0, 1, 2… in the order they are first added, and finds an id's
// number again. The ids lie end to end in one buffer, in UTF-8, those of the schema's
// UUID form ("8-4-4-4-12" in lower-case hexadecimal) in their 16 bytes, and the look-up
// table holds only a part of each id's hash and its number: a large school's students
// take a few tens of bytes each, without a heap block per id, and the table stays small
// enough for the processor's caches when it is read once for every row of a year.
class IdNumbers
{
public:
    qsizetype size() const { return qsizetype(m_ends.size()); }
    bool isEmpty() const { return m_ends.empty(); }

    // The id's number, given to it now if it had none.
    int add(QAnyStringView id);
    int addUtf8(QByteArrayView utf8);
    // The id's number, -1 when it was never added.
    int find(QAnyStringView id) const;
    int findUtf8(QByteArrayView utf8) const;
    // The number in `other` of this table's id `number`, -1 when `other` lacks it.
    int numberIn(int number, const IdNumbers& other) const;

    // Whether the id of `number` is `utf8`.
    bool equalsUtf8(int number, QByteArrayView utf8) const;
    QByteArray utf8(int number) const;
    QString id(int number) const { return QString::fromUtf8(utf8(number)); }

    // Gives back the room kept for ids yet to come, once the last is added.
    void squeeze();

    // The same ids with the same numbers.
    bool operator==(const IdNumbers& other) const { return m_ends == other.m_ends && m_text == other.m_text; }

private:
    // An id as it is kept: its bytes, and whether they are a UUID's 16.
    struct Kept
    {
        QByteArrayView bytes;
        bool packed = false;
    };

    Kept kept(int number) const;
    int findKept(Kept key) const;
    void place(quint64 hash, int number);

    QByteArray m_text;
    // Where each id ends in m_text, with kPacked for a UUID kept in 16 bytes.
    std::vector<std::uint32_t> m_ends;
    // A slot: the high half of the id's hash, then its number plus one (0: empty).
    std::vector<quint64> m_slots;
};
