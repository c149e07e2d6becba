#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include <QBuffer>
#include <QTemporaryFile>

#include "models/transfer/CsvImportFile.h"
#include "models/transfer/ImportError.h"

namespace {

const QByteArray kStudents = "internal_code,last_name,first_name\nE1,Dubois,Léa\nE2,,Tom\nE3,Roy,Tom\n";

// A device that cannot tell its size ahead, as a pipe.
class Pipe : public QIODevice
{
public:
    explicit Pipe(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 most) override
    {
        const qint64 n = std::min<qint64>(most, m_bytes.size() - m_at);
        std::memcpy(data, m_bytes.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_at = 0;
};

// A file whose size, asked once when the reading starts, says less than it then holds:
// it grew in between.
class GrownFile : public QBuffer
{
public:
    using QBuffer::QBuffer;
    qint64 size() const override { return m_asked++ == 0 ? QBuffer::size() - 10 : QBuffer::size(); }

private:
    mutable int m_asked = 0;
};

} // namespace

// The import takes the file's bytes, all of them, whatever the device says of its size,
// and the preview counts the records of its kind: the skipped lines are not among them.
TEST(CsvImportFileTest, TakesEveryByteOfTheDeviceAndCountsItsRecords)
{
    QTemporaryFile onDisk;
    ASSERT_TRUE(onDisk.open());
    onDisk.write(kStudents);
    onDisk.seek(0);
    Pipe pipe(kStudents);
    QByteArray grown = kStudents;
    GrownFile grownFile(&grown);
    ASSERT_TRUE(grownFile.open(QIODevice::ReadOnly));
    for (const auto& [name, device] : {
             std::pair<const char*, QIODevice*> { "a file", &onDisk },
             std::pair<const char*, QIODevice*> { "a pipe", &pipe },
             std::pair<const char*, QIODevice*> { "a file that grew", &grownFile },
         }) {
        SCOPED_TRACE(name);
        std::optional<CsvImportFile> file;
        EXPECT_NO_THROW(file = CsvImportFile::fromFile(*device));
        if (!file) {
            continue;
        }
        EXPECT_EQ(file->bytes, kStudents);
        EXPECT_EQ(file->records(), 2);
        EXPECT_EQ(file->survey.skippedLines, QList<qsizetype> { 3 });
    }
    Pipe nothing { QByteArray() };
    EXPECT_THROW(CsvImportFile::fromFile(nothing), ImportError);
}
