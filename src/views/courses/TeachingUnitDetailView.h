#pragma once

#include <functional>

#include <qcoro/qcorotask.h>

#include <QWidget>

#include "models/courses/TeachingUnit.h"

class CoursesViewModel;
class FailureAlert;
class QVBoxLayout;

// The page of one teaching unit: its facts, credits and courses, with its edit and
// delete actions for those who may change it. Everything is read from the store.
class TeachingUnitDetailView : public QWidget
{
    Q_OBJECT

public:
    TeachingUnitDetailView(CoursesViewModel& store,
        QString unitId,
        std::function<void()> onDeleted = {},
        std::function<void(const QString&)> navigateToCourse = {},
        QWidget* parent = nullptr);

    void askDelete();
    FailureAlert* failureAlert() const { return m_failure; }

private:
    void rebuild();
    QCoro::Task<> remove(TeachingUnit unit);

    CoursesViewModel& m_store;
    QString m_unitId;
    std::function<void()> m_onDeleted;
    std::function<void(const QString&)> m_navigateToCourse;
    FailureAlert* m_failure;
    QVBoxLayout* m_column;
    QWidget* m_page = nullptr;
};
