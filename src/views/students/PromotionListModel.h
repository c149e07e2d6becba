#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QPalette>

#include "models/programme/PromotionPlanner.h"

class Settings;

// The rows of the promotion sheet: one heading per kind that has proposals ("Redoublants
// (3)"), followed by that kind's proposals in the store's order. Edits made through
// setData are handed on as signals; the rows change when the sheet shows the store's
// next proposals.
class PromotionListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        HeadingRole = Qt::UserRole + 1, // bool: a section heading
        ProposalIdRole, // QString
        StudentIdRole, // QString
        SwitchShownRole, // bool: a target group and not yet enrolled
        SelectedRole, // bool, settable
        AlreadyEnrolledRole, // bool
        NeedsGroupChoiceRole, // bool
        ChoiceLabelsRole, // QStringList: "A", "B" or a short name for a group without a letter
        ChoiceIndexRole, // int: the target group among the choices, -1 when unset; settable
        WasTextRole, // QString: "(était BAC1A)"
        BadgeTextRole, // QString: the target group's short name
        BadgeColourRole, // QColor
        IncludeIdRole, // QString: "students.promotion.include.<student id>"
        GroupIdRole, // QString: "students.promotion.group.<student id>"
    };

    PromotionListModel(const Settings& settings, QObject* parent = nullptr);

    // The proposals grouped as the store gives them. The same proposals in the same
    // order only change the rows' values, so the current row stays where it was.
    void show(const QList<std::pair<PromotionKind, QList<PromotionProposal>>>& byKind);
    void setPalette(const QPalette& palette) { m_palette = palette; }

    // The row of a student's proposal, or an invalid index.
    QModelIndex rowOfStudent(const QString& studentId) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    void selectionEdited(const QString& proposalId, bool selected);
    void groupEdited(const QString& proposalId, const ClassGroup& group);

private:
    struct Row
    {
        QString heading; // empty for a proposal
        PromotionProposal proposal;
    };

    QList<Row> m_rows;
    const Settings& m_settings;
    QPalette m_palette;
};
