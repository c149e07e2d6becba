#pragma once

#include <optional>

#include <QAbstractListModel>
#include <QList>
#include <QStyledItemDelegate>

#include "models/teachers/Teacher.h"
#include "views/widgets/PortraitCache.h"

class Settings;

// The rows of the teachers list: the store's visible teachers, in its order.
class TeachersListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        InitialsRole,
        PhotoPathRole, // the stored "photos/…" path, or an invalid value
        InactiveRole,
        InactiveLineRole, // "inactif depuis le 15/09/2025", or empty
        PersonalRole, // this computer's own teacher
        TestIdRole, // "teachers.list.row.<id>"
    };

    explicit TeachersListModel(Settings& settings, QObject* parent = nullptr);

    void setRows(const QList<Teacher>& rows, const std::optional<QString>& personalId);
    const QList<Teacher>& rows() const { return m_rows; }
    int rowOf(const QString& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    Settings& m_settings;
    QList<Teacher> m_rows;
    std::optional<QString> m_personalId;
};

// Draws one teacher row: avatar, name, inactivity line and the "Mon profil" badge;
// an inactive teacher at 45 % opacity.
class TeacherRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    PortraitCache m_portraits;
};
