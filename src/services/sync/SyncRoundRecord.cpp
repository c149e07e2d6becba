/*
 * Accumulates the outcome of a synchronisation round and turns it into French warning lines.
 * noteApplied() can run several times in a round and adds each result to what is already there,
 * while the summary methods only read the totals and return nothing when there is nothing to tell.
 * warnings() puts those summaries first, then the lines that were already complete when they were
 * gathered.
 */
#include "services/sync/SyncRoundRecord.h"

#include "services/sync/SyncExchange.h"

// To be called once per result: the skip counts are added, so passing the same result again would
// double them.
void SyncRoundRecord::noteApplied(const SyncExchange::ApplyResult& result)
{
    for (auto it = result.skips.begin(); it != result.skips.end(); ++it) {
        // A table not seen yet starts at 0, so 2 rows skipped in one write and 3 in the next give
        // 5.
        importSkips[it.key()] += it.value();
    }
    report.merge(result.report);
    for (const QString& notice : result.notices) {
        // Several writes of a round can raise the same notice; it is kept once, at the place where
        // it first appeared.
        if (!applyNotices.contains(notice)) {
            applyNotices.append(notice);
        }
    }
}

std::optional<QString> SyncRoundRecord::quarantineSummary() const
{
    if (pushQuarantined < 1) {
        return std::nullopt;
    }
    return QString::number(pushQuarantined)
        + QStringLiteral(" enregistrement(s) refusé(s) par le serveur — voir synclog.php");
}

std::optional<QString> SyncRoundRecord::rejectedSummary() const
{
    if (pushRejected < 1) {
        return std::nullopt;
    }
    return QString::number(pushRejected) + QStringLiteral(" modification(s) refusée(s) (droits insuffisants)");
}

std::optional<QString> SyncRoundRecord::importSkipSummary() const
{
    if (importSkips.isEmpty()) {
        return std::nullopt;
    }
    QList<std::pair<QString, qint64>> items;
    qint64 total = 0;
    for (auto it = importSkips.begin(); it != importSkips.end(); ++it) {
        items.append({ it.key(), it.value() });
        total += it.value();
    }
    // Largest count first. With 2 for students and 5 for courses the line reads "7 ligne(s)
    // ignorée(s) — courses : 5, students : 2". Tables with equal counts stay in the order of the
    // hash, which is not fixed.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    QStringList parts;
    for (const auto& [table, count] : items) {
        parts.append(table + QStringLiteral(" : ") + QString::number(count));
    }
    return QString::number(total) + QStringLiteral(" ligne(s) ignorée(s) — ") + parts.join(QStringLiteral(", "));
}

// Each kind of portrait trouble adds its own part, so one line can hold several, separated by a
// middle dot.
std::optional<QString> SyncRoundRecord::portraitSummary() const
{
    QStringList parts;
    const QString retry = QStringLiteral(" — réessai à la prochaine synchronisation");
    // French keeps the singular below 2, hence n < 2. The words are read as UTF-8 because they
    // carry accents.
    auto count = [](qsizetype n, const char* one, const char* many) {
        return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(n < 2 ? one : many);
    };
    if (!portraitUploadFailed.isEmpty()) {
        parts.append(count(portraitUploadFailed.size(), "portrait non envoyé", "portraits non envoyés") + retry);
    }
    if (const qsizetype n = portraitMissing.size()) {
        parts.append(QString::number(n)
            + (n > 1 ? QStringLiteral(" portraits introuvables ou illisibles sur cet ordinateur — choisissez de "
                                      "nouvelles photos ou supprimez-les")
                     : QStringLiteral(" portrait introuvable ou illisible sur cet ordinateur — choisissez une "
                                      "nouvelle photo ou supprimez-la")));
    }
    if (!portraitDownloadFailed.isEmpty()) {
        parts.append(count(portraitDownloadFailed.size(), "portrait non reçu", "portraits non reçus") + retry);
    }
    if (!portraitUndoFailed.isEmpty()) {
        parts.append(count(portraitUndoFailed.size(), "portrait refusé non retiré", "portraits refusés non retirés")
            + QStringLiteral(" de cet ordinateur"));
    }
    // A scope of everyone has no list of persons to count, so its sentence gives no number.
    if (portraitReconcileWaiting.kind == PortraitSync::ReconcileScope::Kind::everyone) {
        parts.append(QStringLiteral("Portraits en attente — la prochaine synchronisation les rapprochera du serveur"));
    } else if (portraitReconcileWaiting.kind == PortraitSync::ReconcileScope::Kind::only) {
        const qsizetype n = portraitReconcileWaiting.persons.size();
        parts.append(QString::number(n) + QLatin1Char(' ')
            + (n < 2 ? QStringLiteral("portrait en attente — la prochaine synchronisation le rapprochera du serveur")
                     : QStringLiteral(
                         "portraits en attente — la prochaine synchronisation les rapprochera du serveur")));
    }
    // The bare count is a fallback: when the server sent its own warnings, warnings() appends
    // them, and the count would tell the same trouble twice.
    if (pushPortraitFailed > 0 && serverPortraitWarnings.isEmpty()) {
        parts.append(count(pushPortraitFailed, "portrait non installé", "portraits non installés")
            + QStringLiteral(" sur le serveur"));
    }
    if (parts.isEmpty()) {
        return std::nullopt;
    }
    return parts.join(QStringLiteral(" · "));
}

QStringList SyncRoundRecord::warnings() const
{
    QStringList out;
    // The order here is the order of the lines shown; a summary without a value leaves no blank
    // line.
    for (const auto& line : { quarantineSummary(), rejectedSummary(), importSkipSummary(), portraitSummary() }) {
        if (line) {
            out.append(*line);
        }
    }
    out.append(serverPortraitWarnings);
    out.append(applyNotices);
    return out;
}
