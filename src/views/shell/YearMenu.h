#pragma once

#include <functional>

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include "models/programme/AcademicYear.h"
#include "models/programme/PromotionTarget.h"

class EditAccess;
class FailureAlert;
class QMenu;
class QWidget;
class YearService;

// The toolbar's year menu: the years to look at, and creating or deleting a year or
// promoting its students into another as the edit rights allow. Its dialogs and alerts open over the host; a failed
// change is said in the host's failure alert. After a change the stores reload.
class YearMenu : public QObject
{
    Q_OBJECT

public:
    YearMenu(QWidget* host,
        QMenu* menu,
        YearService& years,
        EditAccess& access,
        FailureAlert& failure,
        std::function<QCoro::Task<>()> reload);

    // Opens the promotion sheet over the host; none offers no promotion.
    void setPromotionOpener(std::function<void(const PromotionTarget&)> open);

    // Fills the menu again (before it opens).
    void refresh();
    void chooseYear(const QString& yearId);
    // Opens the promotion of the year on screen into the target year.
    void promoteInto(const QString& targetYearId);
    QCoro::Task<> createYear(QString label);
    QCoro::Task<> askToDeleteYear(AcademicYear year);
    QCoro::Task<> deleteYear(AcademicYear year);
    // The dialogue of "Nouvelle année académique…", as the menu's entry opens it.
    void openCreateDialog();

private:
    QWidget* m_host;
    QMenu* m_menu;
    YearService& m_years;
    EditAccess& m_access;
    FailureAlert& m_failure;
    std::function<QCoro::Task<>()> m_reload;
    std::function<void(const PromotionTarget&)> m_openPromotion;
    QMenu* m_promoteMenu = nullptr; // filled again with the menu
};
