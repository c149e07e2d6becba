#include "services/alerts/PreparedSignals.h"

#include "db/DatabaseQueue.h"
#include "models/alerts/AlertSettings.h"

namespace {

std::shared_ptr<const PreparedSignals> readNow(Database& db, const PreparedSignals::Key& key, DataStamp stamp)
{
    auto read = std::make_shared<PreparedSignals>();
    read->key = key;
    read->stamp = stamp;
    read->presentGroups = OtherSignals::presentGroups(db, key.yearId);
    read->basis
        = std::make_shared<const OtherSignalsBasis>(OtherSignals::readBasis(db, key.yearId, key.filter, key.group));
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
    const DataStamp stamp = db.stamp();
    if (kept && kept->key == key && kept->stamp == stamp) {
        return kept;
    }
    return readNow(db, key, stamp);
}

QCoro::Task<std::shared_ptr<const PreparedSignals>> PreparedSignals::load(
    QueueSource queue, Key key, std::shared_ptr<const PreparedSignals> kept)
{
    const auto stampOf = [](Database& db) { return db.stamp(); };
    const DataStamp start = co_await queue().read(stampOf);
    if (kept && kept->key == key && kept->stamp == start) {
        co_return kept;
    }
    std::shared_ptr<const PreparedSignals> read
        = co_await queue().readBeside([key, start](Database& db) { return readNow(db, key, start); });
    // Every write goes through the queue's connection, and another connection's
    // commit changes its stamp too: the same stamp after the read means that every
    // part read the rows as they stood at the first one.
    if (co_await queue().read(stampOf) == start) {
        co_return read;
    }
    co_return co_await queue().read([key, kept](Database& db) { return PreparedSignals::read(db, key, kept); });
}
