#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include "platform/Uuid.h"

namespace {

// The text every identifier of this program takes: 36 lower-case characters, as
// peers and stored files hold them.
bool isUuidText(const QString& id)
{
    static const QRegularExpression form(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return form.match(id).hasMatch() && !QUuid::fromString(id).isNull();
}

// Many more ids than a millisecond's counter holds, made as fast as possible: each is
// a version 7 UUID in the usual text, all differ, and each sorts after the one made
// before it, also when several threads make them at once.
TEST(UuidOrdered, SortsInTheOrderMadeAcrossThreads)
{
    constexpr int perThread = 20000;
    std::vector<QStringList> made(3);
    std::vector<std::thread> threads;
    for (QStringList& ids : made) {
        threads.emplace_back([&ids]() {
            ids.reserve(perThread);
            for (int i = 0; i < perThread; ++i) {
                ids.append(Uuid::generateOrdered());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    QSet<QString> all;
    for (const QStringList& ids : made) {
        for (int i = 0; i < ids.size(); ++i) {
            const QString& id = ids.at(i);
            ASSERT_TRUE(isUuidText(id)) << id.toStdString();
            // Qt names no version above 5: the version is the first digit of the third group.
            EXPECT_EQ(id.at(14), u'7') << id.toStdString();
            EXPECT_EQ(QUuid::fromString(id).variant(), QUuid::DCE) << id.toStdString();
            if (i > 0) {
                ASSERT_LT(ids.at(i - 1), id) << "id " << i;
            }
            all.insert(id);
        }
    }
    EXPECT_EQ(all.size(), 3 * perThread);
    // The first characters give the time: an id made now sorts after one of 2020.
    EXPECT_LT(QStringLiteral("016f5e66-e800-7000-8000-000000000000"), Uuid::generateOrdered());
}

// The random ids keep their form too; ordered and random ones mix in one table.
TEST(UuidRandom, KeepsTheUsualText)
{
    for (int i = 0; i < 100; ++i) {
        const QString id = Uuid::generate();
        EXPECT_TRUE(isUuidText(id)) << id.toStdString();
        EXPECT_EQ(QUuid::fromString(id).version(), QUuid::Random);
    }
}

} // namespace
