#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QSet>
#include <QString>

#include "db/Database.h"
#include "models/programme/ClassGroup.h"
#include "models/programme/OptionFilter.h"
#include "services/alerts/OtherSignals.h"
#include "services/core/QueueSource.h"

class Settings;

// The basis of the other signals read for a year, options and class group, with where
// the file stood when it was read: it answers a later opening of the alerts screen as
// long as nothing was written since (the stamp of the queue's connection unchanged).
// After writes through the queue's connection that changed only grades, attendance
// records, notes or alert events, only what they change is read again.
struct PreparedSignals
{
    struct Key
    {
        QString yearId;
        OptionFilter filter;
        std::optional<QString> group; // the exact class group of the settings' filter, or every one
        friend bool operator==(const Key&, const Key&) = default;
    };

    Key key;
    DataStamp stamp;
    qint64 journal = 0; // where the connection's journal of written rows stood
    QSet<ClassGroup> presentGroups;
    std::shared_ptr<const OtherSignalsBasis> basis;

    // The key of `yearId` under `filter` and the class-group filter of the settings.
    static Key keyFor(const Settings& settings, const QString& yearId, const OptionFilter& filter);

    // On the queue's connection, in one job: `kept` when it was read for `key` and
    // nothing was written since; `kept` brought up to date when what was written allows
    // it; else the year's present groups and basis, read now.
    static std::shared_ptr<const PreparedSignals> read(
        Database& db, const Key& key, const std::shared_ptr<const PreparedSignals>& kept);

    // The same, holding the queue only for two reads of its stamp: `kept` when it still
    // answers or can be brought up to date there, else read beside the queue (DatabaseQueue::readBeside), and read again on
    // the queue when a write went through meanwhile (the parts may then have read
    // different rows). A failure passes on.
    static QCoro::Task<std::shared_ptr<const PreparedSignals>> load(
        QueueSource queue, Key key, std::shared_ptr<const PreparedSignals> kept);
};
