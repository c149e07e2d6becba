#pragma once

#include <optional>

#include <QColor>
#include <QWidget>

#include "models/programme/ClassGroup.h"
#include "models/students/Student.h"
#include "views/lists/BulkActionPresentation.h"

class DroppedImageReceiver;
class QBoxLayout;
class QMenu;
class PersonAvatarView;

// The band at the top of the student record: portrait, name, code, class group of the
// shown year, local and archived marks, the annual path of the shown year, and the
// record actions. It only reports what the user asks for. In a narrow column the
// portrait gets smaller and the actions go under the texts.
class StudentHeader : public QWidget
{
    Q_OBJECT

public:
    struct PathCounts
    {
        int total = 0;
        int retakes = 0;
        int advances = 0;
    };

    struct Inputs
    {
        Student student;
        QString displayName;
        bool canEdit = false;
        std::optional<ClassGroup> group; // in the shown year
        QColor groupColour;
        QString groupHelp;
        bool localOnly = false;
        // Opens the sheet that links this local-only student to the server (none: no link button).
        BulkActionPresentation::LinkSheetFactory linkSheet;
        bool hasPath = false; // an annual path in the shown year
        QColor pathTint;
        PathCounts counts;
    };

    explicit StudentHeader(const Inputs& inputs, QWidget* parent = nullptr);

    // The portrait's menu (choose, and remove when a photo is stored); none without the edit right.
    QMenu* photoMenu() const { return m_menu; }

    // "Parcours annuel (PAE) — cet étudiant suit un programme individuel." by gender.
    // The line's tooltip; with the edit right it ends with " Cliquer pour modifier.".
    static QString pathHelp(const std::optional<Gender>& gender, bool editable = false);

Q_SIGNALS:
    void archiveRequested();
    void unarchiveRequested();
    void editRequested();
    void deleteRequested();
    void choosePhotoRequested();
    void removePhotoRequested();
    void photoDropped(const QString& file);
    // The annual-path line was clicked (or pressed with Space or Return).
    void pathEditRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followWidth();

    QWidget* buildPathLine(const Inputs& inputs);
    QWidget* m_pathLine = nullptr;
    QWidget* buildActions(const Inputs& inputs);

    PersonAvatarView* m_avatar = nullptr;
    QBoxLayout* m_row = nullptr;
    QBoxLayout* m_below = nullptr;
    QWidget* m_side = nullptr; // the actions, or the note saying they are the administration's
    int m_sideWidth = 0;
    bool m_narrow = false;
    QMenu* m_menu = nullptr;
    DroppedImageReceiver* m_drops = nullptr;
    bool m_canEdit = false;
};
