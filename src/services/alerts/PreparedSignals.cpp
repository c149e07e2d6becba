#include "services/alerts/PreparedSignals.h"

#include "db/DatabaseQueue.h"
#include "models/alerts/AlertSettings.h"
#include "services/alerts/WrittenRows.h"

namespace {

std::shared_ptr<const PreparedSignals> readNow(
    Database& db, const PreparedSignals::Key& key, DataStamp stamp, qint64 journal)
{
    auto read = std::make_shared<PreparedSignals>();
    read->key = key;
    read->stamp = stamp;
    read->journal = journal;
    read->presentGroups = OtherSignals::presentGroups(db, key.yearId);
    read->basis
        = std::make_shared<const OtherSignalsBasis>(OtherSignals::readBasis(db, key.yearId, key.filter, key.group));
    return read;
}

// On the queue's connection: `kept` when nothing was written since, or brought up to
// date when only rows it follows were written; none otherwise.
std::shared_ptr<const PreparedSignals> keptOrUpdated(
    Database& db, const PreparedSignals::Key& key, const std::shared_ptr<const PreparedSignals>& kept)
{
    db.journalTables(WrittenRows::followedTables());
    if (!kept || !(kept->key == key)) {
        return nullptr;
    }
    const DataStamp stamp = db.stamp();
    if (kept->stamp == stamp) {
        return kept;
    }
    const std::optional<QList<RowChange>> written = WrittenRows::since(db, kept->stamp, kept->journal);
    if (!written || !kept->basis) {
        return nullptr;
    }
    std::optional<OtherSignalsBasis> basis
        = OtherSignals::readChanged(db, *kept->basis, key.yearId, key.filter, *written);
    if (!basis) {
        return nullptr;
    }
    auto read = std::make_shared<PreparedSignals>(*kept);
    read->stamp = stamp;
    read->journal = db.journalPosition();
    read->basis = std::make_shared<const OtherSignalsBasis>(std::move(*basis));
    return read;
}

} // namespace

PreparedSignals::Key PreparedSignals::keyFor(
    const Settings& settings, const QString& yearId, const OptionFilter& filter)
{
    std::optional<QString> group;
    if (const std::optional<ClassGroup> parsed = ClassGroup::parse(AlertSettings::groupFilterText(settings))) {
        group = parsed->rawValue();
    }
    return Key { yearId, filter, group };
}

std::shared_ptr<const PreparedSignals> PreparedSignals::read(
    Database& db, const Key& key, const std::shared_ptr<const PreparedSignals>& kept)
{
    // Nothing else runs in a job of the queue: the stamp holds for the whole read.
    if (std::shared_ptr<const PreparedSignals> answer = keptOrUpdated(db, key, kept)) {
        return answer;
    }
    return readNow(db, key, db.stamp(), db.journalPosition());
}

QCoro::Task<std::shared_ptr<const PreparedSignals>> PreparedSignals::load(
    QueueSource queue, Key key, std::shared_ptr<const PreparedSignals> kept)
{
    const auto stampOf = [](Database& db) { return db.stamp(); };
    struct Start
    {
        DataStamp stamp;
        qint64 journal = 0;
        std::shared_ptr<const PreparedSignals> answer;
    };
    const Start start = co_await queue().read([key, kept](Database& db) {
        std::shared_ptr<const PreparedSignals> answer = keptOrUpdated(db, key, kept);
        return Start { db.stamp(), db.journalPosition(), std::move(answer) };
    });
    if (start.answer) {
        co_return start.answer;
    }
    // What was kept can no longer answer, later still less: let go of it before the year
    // is read, so that a large year's basis is not held twice.
    kept.reset();
    // The journal's position on the queue's connection at the stamp the parts read.
    const qint64 journal = start.journal;
    std::shared_ptr<const PreparedSignals> read = co_await queue().readBeside(
        [key, stamp = start.stamp, journal](Database& db) { return readNow(db, key, stamp, journal); });
    // Every write goes through the queue's connection, and another connection's
    // commit changes its stamp too: the same stamp after the read means that every
    // part read the rows as they stood at the first one.
    if (co_await queue().read(stampOf) == start.stamp) {
        co_return read;
    }
    // Not kept while the year is read again: a large year's basis would be held twice.
    read.reset();
    co_return co_await queue().read([key](Database& db) { return PreparedSignals::read(db, key, nullptr); });
}
