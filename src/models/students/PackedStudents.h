#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include "models/students/Student.h"

// The students of a roster packed into a few large buffers: their texts side by side in
// UTF-8, their other fields in one small row each. A school's whole roster is kept
// without a heap block per text, and a `Student` is made again only where one is read
// (at(), find(), a loop over the list). An id of the schema's UUID form is kept in its 16
// bytes and a created_at written in digits two characters to a byte; every other text as
// it is. Copies share the buffers; appending to a copy that shares them copies them first.
class PackedStudents
{
public:
    // The texts of a student, read in place.
    enum class Text : std::uint8_t {
        Id,
        InternalCode,
        LastName,
        FirstName,
        CreatedAt,
        // Those that may be absent.
        ChosenFirstName,
        Email,
        Phone,
        StreetAddress,
        ZipCode,
        City,
        Country,
        Pronouns,
        PhotoPath,
        PhotoHash,
        PhotoLocalHash,
        Notes,
    };
    static constexpr int textCount = int(Text::Notes) + 1;

    // A text read in place: any but the id and created_at, which may be kept packed and
    // have no bytes of their own to read. Checked where the text is named, so that asking
    // for either of those in place does not compile.
    class InPlaceText
    {
    public:
        consteval InPlaceText(Text text)
            : m_text(text)
        {
            if (text == Text::Id || text == Text::CreatedAt) {
                throw "the id and created_at may be packed: read them into a TextBuffer";
            }
        }
        Text text() const { return m_text; }

    private:
        Text m_text;
    };

    // Room for a text written out of its packed form: an id or a created_at fits without
    // a heap block.
    using TextBuffer = QVarLengthArray<char, 64>;

    PackedStudents();
    explicit PackedStudents(const QList<Student>& students);

    void reserve(qsizetype rows);
    void append(const Student& student);
    // Orders the students by last name then first name, as stored (the order of their
    // bytes: SQLite's own order of texts), then by id.
    void sortByNames();
    // Makes the lookups by id quick; called once the last student is appended (they
    // work without it, going through every row).
    void finish();

    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    Student at(qsizetype i) const;
    Student first() const { return at(0); }

    // The text as stored, in UTF-8, read in place; empty for an absent text.
    QByteArrayView utf8(qsizetype i, InPlaceText text) const;
    // Any text in UTF-8: read in place, or written into `buffer` when it is kept packed.
    // The view lasts while the roster is unchanged and the buffer is neither reused nor gone.
    QByteArrayView utf8(qsizetype i, Text text, TextBuffer& buffer) const;
    bool has(qsizetype i, Text text) const;
    QString text(qsizetype i, Text text) const;
    QString id(qsizetype i) const { return text(i, Text::Id); }
    // As Student::effectiveFirstName().
    QString effectiveFirstName(qsizetype i) const;
    bool isArchived(qsizetype i) const;
    // The student's group: an index in groups(), -1 for none.
    int groupIndex(qsizetype i) const;
    const QList<ClassGroup>& groups() const;
    std::optional<ClassGroup> classGroup(qsizetype i) const;

    std::optional<qsizetype> indexOf(QStringView id) const;
    bool contains(QStringView id) const { return indexOf(id).has_value(); }
    std::optional<Student> find(QStringView id) const;

    class const_iterator
    {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Student;
        using difference_type = qsizetype;
        using reference = Student;
        using pointer = void;

        const_iterator() = default;
        const_iterator(const PackedStudents* owner, qsizetype at)
            : m_owner(owner)
            , m_at(at)
        {
        }
        Student operator*() const { return m_owner->at(m_at); }
        const_iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++m_at;
            return before;
        }
        bool operator==(const const_iterator& other) const { return m_at == other.m_at; }
        bool operator!=(const const_iterator& other) const { return m_at != other.m_at; }

    private:
        const PackedStudents* m_owner = nullptr;
        qsizetype m_at = 0;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

private:
    struct Data;
    Data& detach();

    std::shared_ptr<Data> d;
};
