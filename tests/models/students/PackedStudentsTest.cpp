#include <gtest/gtest.h>

#include <limits>

#include "models/common/UuidBytes.h"
#include "models/students/PackedStudents.h"

namespace {

Student full()
{
    Student s;
    s.id = QStringLiteral("5f0c7d2e-1b3a-4c8d-9e6f-0a1b2c3d4e5f");
    s.internalCode = QStringLiteral("GR2601");
    s.lastName = QStringLiteral("N'DIAYE-Ôkafor");
    s.firstName = QStringLiteral("Aïssatou");
    s.chosenFirstName = QStringLiteral("  Aïssa\t");
    s.email = QStringLiteral("a.ndiaye@exemple.be");
    s.phone = QString(); // present but empty
    s.streetAddress = QStringLiteral("Rue du Marché 12");
    s.zipCode = QStringLiteral("4000");
    s.city = QStringLiteral("Liège");
    s.country = QStringLiteral("Belgique");
    s.classGroup = ClassGroup::bac1A();
    s.gender = Gender::PreferNotToSay;
    s.pronouns = QStringLiteral("elle");
    s.photoPath = QStringLiteral("photos/a.jpg");
    s.photoHash = QStringLiteral("abc");
    s.photoLocalHash = QStringLiteral("def");
    s.notes = QString(70000, QChar(u'é')); // longer than any short length field
    s.createdAt = QStringLiteral("2026-09-14T08:00:00Z");
    s.isArchived = true;
    s.branch = Branch { 3 };
    s.isErasmus = true;
    return s;
}

Student bare(const QString& id, const QString& last)
{
    Student s;
    s.id = id;
    s.lastName = last;
    return s;
}

void expectSame(const Student& a, const Student& b)
{
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.internalCode, b.internalCode);
    EXPECT_EQ(a.lastName, b.lastName);
    EXPECT_EQ(a.firstName, b.firstName);
    EXPECT_EQ(a.chosenFirstName, b.chosenFirstName);
    EXPECT_EQ(a.email, b.email);
    EXPECT_EQ(a.phone.has_value(), b.phone.has_value());
    EXPECT_EQ(a.streetAddress, b.streetAddress);
    EXPECT_EQ(a.zipCode, b.zipCode);
    EXPECT_EQ(a.city, b.city);
    EXPECT_EQ(a.country, b.country);
    EXPECT_EQ(a.classGroup, b.classGroup);
    EXPECT_EQ(a.gender, b.gender);
    EXPECT_EQ(a.pronouns, b.pronouns);
    EXPECT_EQ(a.photoPath, b.photoPath);
    EXPECT_EQ(a.photoHash, b.photoHash);
    EXPECT_EQ(a.photoLocalHash, b.photoLocalHash);
    EXPECT_EQ(a.notes, b.notes);
    EXPECT_EQ(a.createdAt, b.createdAt);
    EXPECT_EQ(a.isArchived, b.isArchived);
    EXPECT_EQ(a.branch, b.branch);
    EXPECT_EQ(a.isErasmus, b.isErasmus);
}

} // namespace

// Every field comes back as it went in: absent and empty texts apart, accents, a text
// longer than 65,535 bytes, a malformed group kept as read.
TEST(PackedStudentsTest, EveryFieldComesBackAsItWentIn)
{
    Student malformed = bare(QStringLiteral("m"), QStringLiteral("Zed"));
    malformed.classGroup = ClassGroup::parse(QStringLiteral("BAC1a"));
    ASSERT_TRUE(malformed.classGroup.has_value());
    const QList<Student> students { full(), bare(QStringLiteral("b"), QString()), malformed, full() };
    const PackedStudents packed(students);

    ASSERT_EQ(packed.size(), 4);
    for (qsizetype i = 0; i < packed.size(); ++i) {
        SCOPED_TRACE(i);
        expectSame(packed.at(i), students.at(i));
    }
    EXPECT_FALSE(packed.at(1).email.has_value());
    EXPECT_FALSE(packed.at(1).classGroup.has_value());
    EXPECT_EQ(packed.at(2).classGroup->rawValue(), QStringLiteral("BAC1a"));
    EXPECT_EQ(packed.effectiveFirstName(0), QStringLiteral("Aïssa"));
    EXPECT_EQ(packed.groups().size(), 2) << "one entry per distinct group";
    EXPECT_EQ(packed.at(0).branch, Branch { 3 });
    EXPECT_FALSE(packed.at(1).branch.has_value());
}

// Lookups by id find each student, before and after finish(), and miss what is absent;
// a copy keeps its students when the original grows.
TEST(PackedStudentsTest, LooksUpByIdAndCopiesStandApart)
{
    PackedStudents packed;
    for (int i = 0; i < 3000; ++i) {
        packed.append(bare(QStringLiteral("id-%1").arg((i * 7919) % 3000), QStringLiteral("Nom %1").arg(i)));
    }
    EXPECT_EQ(packed.indexOf(QStringLiteral("id-2999")).has_value(), true) << "found before finish()";
    packed.finish();
    for (int i = 0; i < 3000; ++i) {
        const auto at = packed.indexOf(QStringLiteral("id-%1").arg(i));
        ASSERT_TRUE(at.has_value()) << i;
        EXPECT_EQ(packed.id(*at), QStringLiteral("id-%1").arg(i));
    }
    EXPECT_FALSE(packed.contains(QStringLiteral("id-3000")));
    EXPECT_FALSE(packed.contains(QStringLiteral("id-")));

    const PackedStudents copy = packed;
    packed.append(bare(QStringLiteral("new"), QStringLiteral("Neuf")));
    EXPECT_EQ(copy.size(), 3000);
    EXPECT_FALSE(copy.contains(QStringLiteral("new")));
    EXPECT_TRUE(packed.contains(QStringLiteral("new")));
    EXPECT_EQ(copy.find(QStringLiteral("id-5"))->id, QStringLiteral("id-5"));
}

// Sorting orders by last name, first name, then id, as SQLite orders texts; a row whose
// texts are long keeps them through the sort.
TEST(PackedStudentsTest, SortsByNamesThenIdKeepingLongRows)
{
    Student longOne = bare(QStringLiteral("z-long"), QStringLiteral("Adam"));
    longOne.notes = QString(40000, QChar(u'è'));
    Student b1 = bare(QStringLiteral("b1"), QStringLiteral("Bernard"));
    b1.firstName = QStringLiteral("Anne");
    Student b2 = bare(QStringLiteral("b0"), QStringLiteral("Bernard"));
    b2.firstName = QStringLiteral("Anne");
    Student accented = bare(QStringLiteral("e"), QStringLiteral("Émile"));
    PackedStudents packed(
        QList<Student> { accented, b1, bare(QStringLiteral("c"), QStringLiteral("Bernard")), longOne, b2 });
    packed.sortByNames();
    packed.finish();

    QStringList ids;
    for (const Student& s : packed) {
        ids << s.id;
    }
    EXPECT_EQ(ids, (QStringList { "z-long", "c", "b0", "b1", "e" }))
        << "an empty first name first, bytes order puts É last";
    EXPECT_EQ(packed.find(QStringLiteral("z-long"))->notes, longOne.notes);
    EXPECT_EQ(*packed.indexOf(QStringLiteral("e")), 4);
}

namespace {

// Ids and created_at of every shape the roster tells apart, in rows of every length.
struct ShapeCase
{
    const char* name;
    QString id;
    QString createdAt;
    qsizetype notes = 0;
};

const QList<ShapeCase>& shapes()
{
    static const QList<ShapeCase> cases {
        { "UUID of the schema's form", "5f0c7d2e-1b3a-4c8d-9e6f-0a1b2c3d4e5f", "2026-12-19T11:55:07Z" },
        { "UUID with its top bits set", "ffffffff-ffff-ffff-ffff-fffffffffff0", "2026-12-19 11:55:07" },
        { "upper-case UUID", "5F0C7D2E-1B3A-4C8D-9E6F-0A1B2C3D4E5F", "2026-12-19T11:55:07.123Z" },
        { "hyphen out of place", "5f0c7d2e1-b3a-4c8d-9e6f-0a1b2c3d4e5f", "7" },
        { "not a hexadecimal digit", "5f0c7d2e-1b3a-4c8d-9e6f-0a1b2c3d4e5g", "2026-12-19T11:55:07+01:00" },
        { "one digit short", "5f0c7d2e-1b3a-4c8d-9e6f-0a1b2c3d4e5", "2026-12-19t11:55:07z" },
        { "in braces", "{5f0c7d2e-1b3a-4c8d-9e6f-0a1b2c3d4e5f}", "2026-12-19T11:55:07Zé" },
        { "empty", "", "" },
        { "plain text", "élève-42", "hier" },
        { "texts over 255 bytes", "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", "2026-12-19 11:55:07", 300 },
        { "texts over 65,535 bytes", "1b2c3d4e-5f6a-4b7c-8d9e-0f1a2b3c4d5e", "2026-12-19T11:55:07Z", 70000 },
        { "long text id", "élève-7", "2026-12-19T11:55:0", 300 },
    };
    return cases;
}

Student shaped(const ShapeCase& c)
{
    Student s = bare(c.id, QStringLiteral("Nom"));
    s.firstName = QStringLiteral("Prénom");
    s.createdAt = c.createdAt;
    s.email = QStringLiteral("eleve@exemple.be");
    if (c.notes > 0) {
        s.notes = QString(c.notes, QChar(u'é'));
    }
    return s;
}

} // namespace

// Each id and created_at comes back byte for byte, whether kept packed or as text, with
// the texts stored after them: through at(), text(), id() and a read into a buffer.
TEST(PackedStudentsTest, IdsAndDatesOfEveryShapeComeBack)
{
    QList<Student> students;
    for (const ShapeCase& c : shapes()) {
        students.append(shaped(c));
    }
    const PackedStudents packed(students);

    ASSERT_EQ(packed.size(), shapes().size());
    for (qsizetype i = 0; i < packed.size(); ++i) {
        const ShapeCase& c = shapes().at(i);
        SCOPED_TRACE(c.name);
        expectSame(packed.at(i), students.at(i));
        EXPECT_EQ(packed.id(i), c.id);
        EXPECT_EQ(packed.text(i, PackedStudents::Text::CreatedAt), c.createdAt);
        PackedStudents::TextBuffer buffer;
        EXPECT_EQ(packed.utf8(i, PackedStudents::Text::Id, buffer), c.id.toUtf8());
        EXPECT_EQ(packed.utf8(i, PackedStudents::Text::CreatedAt, buffer), c.createdAt.toUtf8());
        EXPECT_EQ(packed.utf8(i, PackedStudents::Text::Email, buffer), QByteArrayView("eleve@exemple.be"));
        EXPECT_EQ(packed.utf8(i, PackedStudents::Text::FirstName), QStringLiteral("Prénom").toUtf8());
    }
}

// The order by id and the lookups follow the ids' texts, packed and unpacked ids mixed:
// a UUID against its upper-case form, a prefix of it or a longer text, and a 16-character
// id against the UUID whose bytes it spells; before and after finish() and after the sort.
TEST(PackedStudentsTest, OrdersAndFindsMixedIdsByTheirText)
{
    // In the order of their bytes.
    const QStringList ordered { "",
        "0",
        "00000000-0000-0000-0000-000000000000",
        "09ffffff-ffff-ffff-ffff-ffffffffffff",
        "0a000000-0000-0000-0000-000000000000",
        "30313233-3435-3637-3839-616263646566",
        "5F0C7D2E-1B3A-4C8D-9E6F-0A1B2C3D4E5F",
        "5f0c7d2e-1b3a-4c8d-9e6f-0a1b2c3d4e5",
        "5f0c7d2e-1b3a-4c8d-9e6f-0a1b2c3d4e5f",
        "5f0c7d2e-1b3a-4c8d-9e6f-0a1b2c3d4e5f0",
        "5f0c7d2e-1b3a-4c8d-9e6f-0a1b2c3d4e5g",
        "5f0c7d2e-1b3a-4c8d-9e6f-0a1b2c3d4e60",
        "Z",
        "a",
        "f0000000-0000-0000-0000-000000000000",
        "fedcba9876543210",
        "ffffffff-ffff-ffff-ffff-ffffffffffff",
        "élève" };
    PackedStudents unsorted;
    QStringList shuffled;
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        shuffled << ordered.at((i * 7) % ordered.size());
    }
    for (const QString& id : std::as_const(shuffled)) {
        unsorted.append(bare(id, QStringLiteral("Nom")));
    }

    const QStringList absent { "5f0c7d2e-1b3a-4c8d-9e6f-0a1b2c3d4e5e",
        "5F0C7D2E-1B3A-4C8D-9E6F-0A1B2C3D4E60",
        "00000000-0000-0000-0000-00000000000",
        "0123456789abcdef",
        "66656463-6261-3938-3736-353433323130",
        "b" };
    const auto expectFound = [&](const PackedStudents& packed, const QStringList& order) {
        for (qsizetype i = 0; i < order.size(); ++i) {
            EXPECT_EQ(packed.indexOf(order.at(i)), std::optional<qsizetype>(i)) << qPrintable(order.at(i));
            EXPECT_EQ(packed.find(order.at(i)).value_or(Student {}).id, order.at(i));
        }
        for (const QString& id : absent) {
            EXPECT_FALSE(packed.contains(id)) << qPrintable(id);
        }
    };
    {
        SCOPED_TRACE("before finish()");
        expectFound(unsorted, shuffled);
    }
    PackedStudents sorted = unsorted;
    unsorted.finish();
    sorted.sortByNames();
    sorted.finish();
    QStringList ids;
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        ids << sorted.id(i);
    }
    EXPECT_EQ(ids, ordered);
    {
        SCOPED_TRACE("finished");
        expectFound(unsorted, shuffled);
    }
    {
        SCOPED_TRACE("sorted");
        expectFound(sorted, ordered);
    }
}

// Groups and branches come back whether they fit in the row or are kept apart: a branch
// beyond 16 bits or below zero, a group index beyond 16 bits, and more such rows than 16
// bits can count.
TEST(PackedStudentsTest, GroupsAndBranchesOfAnyNumberComeBack)
{
    const QList<std::optional<Branch>> branches { std::nullopt,
        Branch { 1 },
        Branch { 65535 },
        Branch { 65536 },
        Branch { -2 },
        Branch { std::numeric_limits<int>::max() } };
    constexpr int groupCount = 66000;
    constexpr int studentCount = 140000;
    const auto branchOf = [&branches](int i) { return branches.at(i % branches.size()); };
    const auto genderOf = [](int i) { return i % 3 == 0 ? std::nullopt : std::optional<Gender>(Gender(i % 5)); };
    QList<ClassGroup> groups;
    for (int g = 0; g < groupCount; ++g) {
        groups.append(*ClassGroup::parse(QStringLiteral("BAC1-%1").arg(g)));
    }
    PackedStudents packed;
    Student s = bare(QString(), QStringLiteral("Nom"));
    for (int i = 0; i < studentCount; ++i) {
        s.id = QString::number(i);
        s.classGroup = groups.at(i % groupCount);
        s.branch = branchOf(i);
        s.gender = genderOf(i);
        packed.append(s);
    }
    packed.finish();
    ASSERT_EQ(packed.groups(), groups);
    for (int i = 0; i < studentCount; ++i) {
        ASSERT_EQ(packed.groupIndex(i), i % groupCount) << i;
        const Student read = packed.at(i);
        ASSERT_EQ(read.classGroup, groups.at(i % groupCount)) << i;
        ASSERT_EQ(read.branch, branchOf(i)) << i;
        ASSERT_EQ(read.gender, genderOf(i)) << i;
    }
}

// Appending to a copy leaves the original as it was, its long and packed rows included.
TEST(PackedStudentsTest, ACopyAppendedToLeavesTheOriginal)
{
    QList<Student> students;
    for (const ShapeCase& c : shapes()) {
        students.append(shaped(c));
    }
    const PackedStudents original(students);
    PackedStudents copy = original;
    Student wide = shaped(shapes().last());
    wide.id = QStringLiteral("2c3d4e5f-6a7b-4c8d-9e0f-1a2b3c4d5e6f");
    wide.branch = Branch { 70000 };
    copy.append(wide);
    copy.sortByNames();
    copy.finish();

    EXPECT_EQ(copy.size(), original.size() + 1);
    EXPECT_EQ(copy.find(wide.id)->branch, wide.branch);
    ASSERT_EQ(original.size(), students.size());
    EXPECT_FALSE(original.contains(wide.id));
    for (qsizetype i = 0; i < original.size(); ++i) {
        SCOPED_TRACE(shapes().at(i).name);
        expectSame(original.at(i), students.at(i));
        EXPECT_EQ(original.indexOf(students.at(i).id), i);
    }
}

namespace {

// A student whose texts take exactly `total` bytes as the roster keeps them, the note
// taking what the others leave.
Student ofStoredBytes(qsizetype total, const QString& id)
{
    Student s = bare(id, QStringLiteral("Nom"));
    s.firstName = QStringLiteral("Prénom");
    s.email = QStringLiteral("a@b.be");
    const qsizetype idBytes = id.size() == UuidBytes::textSize ? UuidBytes::size : id.toUtf8().size();
    const qsizetype others
        = idBytes + s.lastName.toUtf8().size() + s.firstName.toUtf8().size() + s.email->toUtf8().size();
    s.notes = QString(total - others, QLatin1Char('n'));
    return s;
}

} // namespace

// The ends of a row's texts take 8 bits up to 255 bytes, 16 up to 65,535 and 32 past it:
// a row on each side of each step, and one larger than a whole buffer of texts, come back
// whole among short rows, before and after sorting.
TEST(PackedStudentsTest, RowsOnEachSideOfEveryWidthOfTheirEndsComeBack)
{
    const QString uuid = QStringLiteral("3c4d5e6f-7a8b-4c9d-8e0f-1a2b3c4d5e6f");
    const QList<std::pair<qsizetype, QString>> sizes {
        { 255, QStringLiteral("r255") },
        { 256, QStringLiteral("r256") },
        { 256, uuid },
        { 257, QStringLiteral("r257") },
        { 65535, QStringLiteral("r65535") },
        { 65536, QStringLiteral("r65536") },
        { (qsizetype(1) << 20) + 1, QStringLiteral("r1M") },
    };
    QList<Student> students;
    for (const auto& [total, id] : sizes) {
        students.append(bare(QStringLiteral("short-") + id, QStringLiteral("Court")));
        students.append(ofStoredBytes(total, id));
    }
    students.append(bare(QStringLiteral("last"), QStringLiteral("Dernier")));
    PackedStudents packed(students);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "as appended" : "sorted");
        ASSERT_EQ(packed.size(), students.size());
        for (const Student& s : students) {
            SCOPED_TRACE(s.id.toStdString());
            const auto at = packed.indexOf(s.id);
            ASSERT_TRUE(at.has_value());
            // The sizes first: a row read with ends of the wrong width gives texts of any size.
            ASSERT_EQ(packed.utf8(*at, PackedStudents::Text::Notes).size(), s.notes ? s.notes->size() : 0);
            ASSERT_EQ(packed.utf8(*at, PackedStudents::Text::Email), s.email.value_or(QString()).toUtf8());
            expectSame(packed.at(*at), s);
        }
        packed.sortByNames();
        packed.finish();
    }
}
