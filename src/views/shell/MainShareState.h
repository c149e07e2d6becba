#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QString>

#include "services/core/ShareCenter.h"
#include "views/shell/NavigationModel.h"
#include "views/shell/SidebarItem.h"
#include "views/shell/StudentExportChoice.h"

// What the main window's share provider is built from: the section on screen, the
// lists' selections and search, the student record's pane and the counts loaded for
// the panel's texts.
struct MainShareState
{
    std::optional<SidebarItem> section;
    NavSelections selections;
    QString searchText;
    // The record's pane when the students section shows the record of its one
    // selected student; none otherwise.
    std::optional<StudentExportChoice::Pane> openStudentPane;
    // The comment key of the record whose grades carry comments.
    std::optional<QString> commentedKey;
    // Students of each session selected so far.
    QHash<QString, int> rosterCounts;
};

// Announces that something a provider is built from changed in the stores (the
// application connects the stores' signals to `changed`).
class ShareInputs : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void changed();
};

// The main window's share wiring, handed down by its owner. Without a provider
// function the window offers nothing to the share centre.
struct NavigationShare
{
    ShareCenter* center = nullptr;
    std::function<ShareProvider(const MainShareState& state)> provider;
    ShareInputs* inputs = nullptr;
    // Whether the record's grade sheet of that pane carries a comment (false when
    // the read fails).
    std::function<QCoro::Task<bool>(StudentExportChoice::Pane pane)> paneHasComments;
    // The number of students of a session; none when the session is not known.
    std::function<QCoro::Task<std::optional<int>>(QString sessionId)> sessionRosterCount;
    // Reads again whether an evaluation carries comments (the grades store's presence
    // set, which the evaluation's provider reads).
    std::function<QCoro::Task<>(QString evaluationId)> refreshEvaluationComments;
};
