#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QList>
#include <QPointer>

#include "models/courses/Course.h"
#include "models/programme/AcademicPeriod.h"
#include "models/timetable/ScheduleSlot.h"
#include "models/timetable/SlotGenerationPreview.h"
#include "views/timetable/TimetableContext.h"

class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;
class SessionWriter;

// The sheet that turns one course's weekly slots of one period into attendance
// sessions ("Générer les séances"): a preview per slot and in total, then "Générer",
// then the number created. After a failed generation the preview is computed again
// before "Générer" can be pressed, so that it never offers the dates already made.
class GenerateSessionsSheet : public QDialog
{
    Q_OBJECT

public:
    // `writer` creates the sessions; a generation keeps it alive until it ends.
    GenerateSessionsSheet(const TimetableContext& context,
        std::shared_ptr<SessionWriter> writer,
        Course course,
        AcademicPeriod period,
        QList<ScheduleSlot> periodSlots,
        std::function<void()> onGenerated = {},
        QWidget* parent = nullptr);

    const QList<SlotGenerationPreview>& previews() const { return m_previews; }
    bool isLoading() const { return m_loading; }
    bool isGenerating() const { return m_generating; }
    bool isRefreshing() const { return m_refreshing; }
    const std::optional<int>& generated() const { return m_generated; }
    const std::optional<QString>& error() const { return m_error; }
    int totalToCreate() const;
    bool canGenerate() const;

    void generate();

    static QString totalText(int total);
    static QString resultText(int created);
    // "Lundi  08:00–10:00".
    static QString slotTitle(const ScheduleSlot& slot);
    // "1 déjà existante", "3 exceptions"... ; empty for 0.
    static QString existingText(int count);
    static QString exceptionText(int count);

    // Opens the sheet over `parent`, writing through the context's attendance store;
    // it deletes itself when closed.
    static GenerateSessionsSheet* open(const TimetableContext& context,
        Course course,
        AcademicPeriod period,
        QList<ScheduleSlot> periodSlots,
        QWidget* parent);

private:
    void build();
    void refresh();
    void rebuildRows();
    void loadPreview();
    static QCoro::Task<> preview(QPointer<GenerateSessionsSheet> sheet,
        ScheduleViewModel* store,
        QList<ScheduleSlot> slots,
        AcademicPeriod period,
        QString courseId);
    static QCoro::Task<> run(QPointer<GenerateSessionsSheet> sheet,
        ScheduleViewModel* store,
        std::shared_ptr<SessionWriter> writer,
        QList<SlotGenerationPreview> previews,
        std::function<void()> onGenerated);

    TimetableContext m_context;
    std::shared_ptr<SessionWriter> m_writer;
    Course m_course;
    AcademicPeriod m_period;
    QList<ScheduleSlot> m_slots;
    std::function<void()> m_onGenerated;
    QList<SlotGenerationPreview> m_previews;
    bool m_loading = true;
    bool m_generating = false;
    bool m_refreshing = false; // the preview is computed again after a failure
    std::optional<int> m_generated;
    std::optional<QString> m_error;
    QStackedLayout* m_pages = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_result = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
};
