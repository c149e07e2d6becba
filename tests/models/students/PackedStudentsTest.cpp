#include <gtest/gtest.h>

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
    PackedStudents packed(QList<Student> { accented, b1, bare(QStringLiteral("c"), QStringLiteral("Bernard")), longOne, b2 });
    packed.sortByNames();
    packed.finish();

    QStringList ids;
    for (const Student& s : packed) {
        ids << s.id;
    }
    EXPECT_EQ(ids, (QStringList { "z-long", "c", "b0", "b1", "e" })) << "an empty first name first, bytes order puts É last";
    EXPECT_EQ(packed.find(QStringLiteral("z-long"))->notes, longOne.notes);
    EXPECT_EQ(*packed.indexOf(QStringLiteral("e")), 4);
}
