#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QGroupBox>

#include "models/programme/BranchInfo.h"
#include "models/programme/StudyLevel.h"
#include "views/preferences/PreferencesServices.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QVBoxLayout;

// "Groupes par niveau": for one academic year at a time, into how many class groups
// each level of each option is divided. Lowering a number tells what stays in the
// groups that no longer exist; nothing is moved.
class LevelGroupsSection : public QGroupBox
{
    Q_OBJECT

public:
    explicit LevelGroupsSection(const PreferencesServices& services, QWidget* parent = nullptr);

    // "Non divisé" for 1 or less, else "<n> groupes".
    static QString countText(int count);

    const QString& yearId() const { return m_yearId; }
    void setYearId(const QString& yearId);
    const std::optional<QString>& notice() const { return m_notice; }
    // The options listed: every option not archived, and an archived one whose
    // numbers for the year differ from the defaults.
    QList<BranchInfo> rows() const;
    bool editable() const;

    QCoro::Task<> setLevelGroupCount(int count, int branch, StudyLevel level);

Q_SIGNALS:
    // A change ended (tests).
    void changeSettled();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildYears();
    void rebuildGrid();
    void showNotice();

    PreferencesServices m_services;
    QString m_yearId;
    std::optional<QString> m_notice;
    bool m_applying = false;
    QComboBox* m_year = nullptr;
    QWidget* m_gridBox = nullptr;
    QGridLayout* m_grid = nullptr;
    QWidget* m_lockNote = nullptr;
    QWidget* m_noticeRow = nullptr;
    QLabel* m_noticeLabel = nullptr;
};
