/*
 * Flattens proposals grouped by kind into one list in which a row with a heading text is a section
 * title and a row with an empty one is a proposal. show() is the only way the rows change: it
 * refreshes them in place when the ids and their layout match, and resets the model otherwise.
 * data() serves display texts and state through roles. setData() checks an edit and passes it on
 * as a signal without touching the rows, so the new value appears only at the next show().
 */
#include "views/students/PromotionListModel.h"

#include <QColor>

#include "views/style/Colours.h"
#include "views/widgets/TestId.h"

namespace {

// "A" for a lettered group, else its short name ("BAC 2").
QString promotionSegmentText(const ClassGroup& group)
{
    return group.letter() ? QString(*group.letter()) : group.shortName();
}

// Walks the groups and the existing rows side by side, expecting a heading and then the same ids
// in the same order. Groups of 3 and 1 proposals need 1 + 3 + 1 + 1 = 6 rows. Heading texts and
// other values are not compared, since a refresh in place updates them anyway.
bool samePromotionRows(const QList<std::pair<PromotionKind, QList<PromotionProposal>>>& byKind, const auto& rows)
{
    qsizetype at = 0;
    for (const auto& [kind, proposals] : byKind) {
        if (at >= rows.size() || rows.at(at).heading.isEmpty()) {
            return false;
        }
        ++at;
        for (const PromotionProposal& p : proposals) {
            if (at >= rows.size() || !rows.at(at).heading.isEmpty() || rows.at(at).proposal.id != p.id) {
                return false;
            }
            ++at;
        }
    }
    // Rows left over after the last group mean that the old list was longer, so it is not the
    // same.
    return at == rows.size();
}

} // namespace

// Only a reference to the settings is kept, so they must outlive the model.
PromotionListModel::PromotionListModel(const Settings& settings, QObject* parent)
    : QAbstractListModel(parent)
    , m_settings(settings)
{
}

void PromotionListModel::show(const QList<std::pair<PromotionKind, QList<PromotionProposal>>>& byKind)
{
    // Compared before m_rows is replaced below, as the old rows are needed for it.
    const bool same = samePromotionRows(byKind, m_rows);
    QList<Row> rows;
    for (const auto& [kind, proposals] : byKind) {
        // The count in brackets ensures that a heading is never empty, which would make the row
        // pass for a proposal.
        rows.append(Row { PromotionKinds::sectionTitle(kind) + QStringLiteral(" (") + QString::number(proposals.size())
                + QLatin1Char(')'),
            {} });
        for (const PromotionProposal& p : proposals) {
            rows.append(Row { QString(), p });
        }
    }
    if (same) {
        m_rows = std::move(rows);
        // With no rows the last index would be -1, so there is nothing to announce.
        if (!m_rows.isEmpty()) {
            Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
        }
        return;
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

QModelIndex PromotionListModel::rowOfStudent(const QString& studentId) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        // Heading rows carry a default proposal, so they are ruled out before the student ids are
        // compared.
        if (m_rows.at(i).heading.isEmpty() && m_rows.at(i).proposal.studentId == studentId) {
            return index(int(i));
        }
    }
    return {};
}

int PromotionListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PromotionListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) {
        return {};
    }
    const Row& row = m_rows.at(index.row());
    const PromotionProposal& p = row.proposal;
    // Headings answer only for their text and HeadingRole, so that the default proposal they carry
    // never reaches the view.
    if (!row.heading.isEmpty()) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return row.heading;
        case HeadingRole:
            return true;
        default:
            return {};
        }
    }
    switch (role) {
    case Qt::DisplayRole:
        return p.displayName;
    case Qt::AccessibleTextRole: {
        // The name is followed by ", déjà inscrit" for an enrolled student, or by group and
        // choice, as in ", BAC1A, inclus". With neither enrolment nor target group, the name
        // stands alone.
        QString text = p.displayName;
        if (p.alreadyEnrolled) {
            text += QStringLiteral(", déjà inscrit");
        } else if (p.targetGroup) {
            text += QStringLiteral(", ") + p.targetGroup->shortName();
        }
        if (p.targetGroup && !p.alreadyEnrolled) {
            text += p.isSelected ? QStringLiteral(", inclus") : QStringLiteral(", exclu");
        }
        return text;
    }
    case HeadingRole:
        return false;
    case ProposalIdRole:
        return p.id;
    case StudentIdRole:
        return p.studentId;
    case SwitchShownRole:
        // The same condition under which setData() accepts SelectedRole, so a switch is shown
        // exactly where it can be used.
        return p.targetGroup.has_value() && !p.alreadyEnrolled;
    case SelectedRole:
        return p.isSelected;
    case AlreadyEnrolledRole:
        return p.alreadyEnrolled;
    case NeedsGroupChoiceRole:
        return p.needsGroupChoice;
    case ChoiceLabelsRole: {
        QStringList labels;
        for (const ClassGroup& g : p.targetChoices) {
            labels.append(promotionSegmentText(g));
        }
        return labels;
    }
    case ChoiceIndexRole:
        // Also -1 when the target group is not among the choices, as indexOf() returns that for a
        // missing value.
        return p.targetGroup ? int(p.targetChoices.indexOf(*p.targetGroup)) : -1;
    case WasTextRole:
        return QStringLiteral("(était ") + (p.sourceGroup ? p.sourceGroup->shortName() : QStringLiteral("—"))
            + QLatin1Char(')');
    case BadgeTextRole:
        return p.targetGroup ? p.targetGroup->shortName() : QString();
    case BadgeColourRole:
        // Uses the palette last given to setPalette(), which emits no change by itself. Without a
        // target group the colour is invalid.
        return p.targetGroup ? Colours::badgeColor(p.targetGroup->rawValue(), m_settings, m_palette) : QColor();
    case IncludeIdRole:
        return TestId::id({ QStringLiteral("students.promotion.include"), p.studentId });
    case GroupIdRole:
        return TestId::id({ QStringLiteral("students.promotion.group"), p.studentId });
    default:
        return {};
    }
}

// Returns true once an edit has been handed on, not once a value has changed, and emits no
// dataChanged. Headings and roles other than the two below are refused.
bool PromotionListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= m_rows.size() || !m_rows.at(index.row()).heading.isEmpty()) {
        return false;
    }
    const PromotionProposal& p = m_rows.at(index.row()).proposal;
    if (role == SelectedRole) {
        if (!p.targetGroup || p.alreadyEnrolled) {
            return false;
        }
        Q_EMIT selectionEdited(p.id, value.toBool());
        return true;
    }
    if (role == ChoiceIndexRole) {
        const int choice = value.toInt();
        // With choices "A" and "B", 0 and 1 are accepted, while -1 and 2 are refused before they
        // could index the list.
        if (p.alreadyEnrolled || !p.needsGroupChoice || choice < 0 || choice >= p.targetChoices.size()) {
            return false;
        }
        Q_EMIT groupEdited(p.id, p.targetChoices.at(choice));
        return true;
    }
    return false;
}

Qt::ItemFlags PromotionListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || !m_rows.at(index.row()).heading.isEmpty()) {
        // Without flags a heading can be neither selected nor acted on.
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
