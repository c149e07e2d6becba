#pragma once

#include <QMap>
#include <QScrollArea>
#include <QStringList>

#include "models/join/JoinSummary.h"

// What a join or a link will do, as the teacher reads it before confirming: the
// recognised students and courses, the records sent, what stays on this computer and
// why, what the server's records replace and the links removed. It shows only the
// summary it is given; the shared keys of a blocked join are not its business.
class JoinSummaryView : public QScrollArea
{
    Q_OBJECT

public:
    explicit JoinSummaryView(const JoinSummary& summary, QWidget* parent = nullptr);

    const JoinSummary& summary() const { return m_summary; }

    // The French label of a table ("Étudiants", "Notes"...); any other name unchanged.
    static QString tableLabel(const QString& table);
    // "{label} : {number}" for each table, in ascending order of the table name.
    static QStringList countLines(const QMap<QString, int>& counts);
    // "{label} · {column}" for each link, in the summary's order.
    static QStringList linkLines(const QList<JoinLink>& links);

    // The titles of the lists and counts, in the order shown.
    static const QString& unknownStudentsTitle();
    static const QString& unknownCoursesTitle();
    static const QString& notMineTitle();
    static const QString& keptGroupsTitle();
    static const QString& sameDayTitle();
    static const QString& keptForRightsTitle();
    static const QString& byReferenceTitle();
    static const QString& droppedTitle();
    static const QString& clearedLinksTitle();

    // As tall as the content, up to 340 points; beyond, it scrolls.
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    JoinSummary m_summary;
};
