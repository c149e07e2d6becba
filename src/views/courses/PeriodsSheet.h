#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QAbstractListModel>
#include <QDialog>
#include <QPointer>
#include <QStyledItemDelegate>

#include "models/courses/PeriodDraft.h"
#include "models/programme/AcademicPeriod.h"

class CoursesViewModel;
class FailureAlert;
class PeriodFormDialog;
class QCheckBox;
class QComboBox;
class DateField;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;

// The periods of the viewed year, one row each.
class PeriodListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TestIdRole, // "courses.periods.row.<id>"
        TypeRole, // "Q1" or "Q2"
        DatesRole, // "16 sept. 2025 → 31 janv. 2026"
        ActiveRole,
    };

    using QAbstractListModel::QAbstractListModel;
    void setPeriods(QList<AcademicPeriod> periods);
    const QList<AcademicPeriod>& periods() const { return m_periods; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // A stored day in the French medium style, or as stored when it does not read.
    static QString mediumDate(const QString& day);

private:
    QList<AcademicPeriod> m_periods;
};

// Draws a period: its type badge, name, dates and the dot of an active period.
class PeriodRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The sheet over the courses list where the periods of the year are listed, added,
// edited and deleted, each change under the edit rights of "academic_periods".
class PeriodsSheet : public QDialog
{
    Q_OBJECT

public:
    PeriodsSheet(CoursesViewModel& store, QWidget* parent = nullptr);

    PeriodFormDialog* form() const { return m_form; }
    FailureAlert* failureAlert() const { return m_failure; }
    void openForm(const std::optional<AcademicPeriod>& period);
    // Deletes the periods of these rows that may be edited; the others are skipped.
    void deleteRows(const QList<int>& rows);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    QCoro::Task<> deleteOne(AcademicPeriod period);
    QCoro::Task<> save(std::optional<AcademicPeriod> period, PeriodDraft draft);
    bool canEdit(const std::optional<QString>& id) const;

    CoursesViewModel& m_store;
    PeriodListModel* m_model;
    QListView* m_list;
    QStackedWidget* m_content;
    QWidget* m_addHolder;
    QPushButton* m_add = nullptr;
    QWidget* m_adminNote = nullptr;
    FailureAlert* m_failure;
    QPointer<PeriodFormDialog> m_form;
};

// The form of one period; it hands its draft back and never saves.
class PeriodFormDialog : public QDialog
{
    Q_OBJECT

public:
    PeriodFormDialog(const std::optional<AcademicPeriod>& period, QWidget* parent = nullptr);

    PeriodDraft draft() const;
    const std::optional<AcademicPeriod>& period() const { return m_period; }
    void setRefused(bool refused);
    void setSaving(bool saving);

Q_SIGNALS:
    void submitted(const PeriodDraft& draft);

private:
    void refresh();

    std::optional<AcademicPeriod> m_period;
    PeriodDraft m_draft;
    bool m_saving = false;
    QLabel* m_refused;
    QLineEdit* m_name;
    QComboBox* m_type;
    DateField* m_start;
    DateField* m_end;
    QLabel* m_dateError;
    QCheckBox* m_active;
    QPushButton* m_save;
};
