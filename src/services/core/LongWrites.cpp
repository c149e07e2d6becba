/*
 * Keeps the list of stop functions of running long writes, and one note file for each that should
 * be reported if the run dies. A Hold adds its stop and note when built and removes both when
 * destroyed, so a note still on disk at the next start means its Hold never ended. takeNotes then
 * reads and deletes those files. Leaving is separate: it only moves a process-wide counter.
 */
#include "services/core/LongWrites.h"

#include <atomic>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUuid>

#include "platform/PrivateFiles.h"

namespace {

const QString kNotesPrefix = QStringLiteral("unfinished-");
std::atomic<int> s_leaving { 0 };
// Zero-padded in the note's name (7 becomes 00000007), so that notes left within the same
// millisecond still sort in order.
std::atomic<quint64> s_notes { 0 };

} // namespace

LongWrites::Leaving::Leaving()
{
    ++s_leaving;
}

LongWrites::Leaving::~Leaving()
{
    --s_leaving;
}

int LongWrites::leavingCount()
{
    return s_leaving.load();
}

LongWrites& LongWrites::shared()
{
    static LongWrites* writes = new LongWrites;
    return *writes;
}

LongWrites::LongWrites(QObject* parent)
    : QObject(parent)
{
}

// The signal marks only the change from idle to running: a second overlapping hold makes the size
// 2 and emits nothing.
LongWrites::Hold::Hold(LongWrites& writes, std::function<void()> stop, const QString& unfinished)
    : m_writes(&writes)
    , m_stop(std::make_shared<std::function<void()>>(std::move(stop)))
    , m_note(writes.writeNote(unfinished))
{
    writes.m_stops.append(m_stop);
    if (writes.m_stops.size() == 1) {
        Q_EMIT writes.runningChanged(true);
    }
}

LongWrites::Hold::~Hold()
{
    if (!m_note.isEmpty()) {
        QFile::remove(m_note);
    }
    // Compares pointers, so each hold removes its own entry even when two were given the same
    // function.
    if (m_writes->m_stops.removeOne(m_stop) && m_writes->m_stops.isEmpty()) {
        Q_EMIT m_writes->runningChanged(false);
    }
}

void LongWrites::stopAll()
{
    // Iterates over a copy because a stop may end its write at once, and the Hold's destructor
    // then changes m_stops. The copied pointers also keep each function alive while it runs.
    const QList<std::shared_ptr<std::function<void()>>> stops = m_stops;
    for (const auto& stop : stops) {
        if (*stop) {
            (*stop)();
        }
    }
}

// Returns the path written, or an empty string when no note was made, which tells the Hold's
// destructor that there is nothing to remove.
QString LongWrites::writeNote(const QString& line) const
{
    if (m_notesFolder.isEmpty() || line.isEmpty() || !PrivateFiles::makeFolder(m_notesFolder)) {
        return QString();
    }
    // Named by the time it was left, so that the notes read back in order.
    const QString name = kNotesPrefix + QString::number(QDateTime::currentMSecsSinceEpoch()) + QLatin1Char('-')
        + QStringLiteral("%1").arg(++s_notes, 8, 10, QLatin1Char('0')) + QLatin1Char('-')
        + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".txt");
    const QString path = QDir(m_notesFolder).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(line.toUtf8()) < 0 || !file.flush()) {
        return QString();
    }
    return path;
}

void LongWrites::noteUnfinished(const QString& line)
{
    writeNote(line);
}

QStringList LongWrites::takeNotes(const QString& folder)
{
    QStringList lines;
    const QDir dir(folder);
    const QStringList names = dir.entryList({ kNotesPrefix + QStringLiteral("*.txt") }, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly)) {
            const QString line = QString::fromUtf8(file.read(4096)).trimmed();
            // Identical lines are reported once, though each of their files is removed.
            if (!line.isEmpty() && !lines.contains(line)) {
                lines.append(line);
            }
        }
        file.close();
        QFile::remove(dir.filePath(name));
    }
    return lines;
}
