# Sources compiled on their own rather than in the unity batches of their library.

# A using-directive at file scope would reach every file after it in the batch.
set(QB_UNITY_SKIP_USING
    views/attendance/RollCallGonePage.cpp
    views/attendance/RollCallPanel.cpp
    views/attendance/RollCallSummaryPage.cpp
    views/courses/CourseDetailView.cpp
    views/courses/CourseFactsSection.cpp
    views/courses/CoursePrerequisitesSection.cpp
    views/courses/CourseSlotsSection.cpp
    views/courses/CourseTeamSection.cpp
    views/grades/EvaluationDetailView.cpp
    views/grades/EvaluationGroupsSection.cpp
    views/grades/EvaluationScoreEntry.cpp
    views/grades/GradeGridModel.cpp
    views/students/StudentContactSection.cpp
    views/students/StudentFormDialog.cpp
    views/teachers/TeacherCoursesTab.cpp
    views/teachers/TeacherEvaluationsTab.cpp
    views/teachers/TeacherStudentsTab.cpp
)

# File-local helpers named like a file-local helper of another file of the library (in one
# batch they would clash or, worse, overload each other); the name is given after each file.
set(QB_UNITY_SKIP_NAMES
    app/share/CoursesShareProvider.cpp                   # copyTable, makeExport, selectedOf
    app/share/EvaluationShareProvider.cpp                # copyTable, makeExport
    app/share/MainShareContext.cpp                       # describe
    app/share/MainShareRouting.cpp                       # provider
    app/share/SessionShareProvider.cpp                   # copyTable, makeExport
    app/share/StudentsShareProvider.cpp                  # copyTable, makeExport, displayName
    app/share/TeachersShareProvider.cpp                  # copyTable, makeExport, selectedOf
    models/classlists/ClassListMatching.cpp              # key, sameGroup
    models/classlists/SecretariatList.cpp                # groups, heading, isLineBreak, row, trimmed
    models/programme/BranchCatalog.cpp                   # builtIn
    models/students/StudentDraft.cpp                     # noneWhenEmpty
    services/attendance/AttendanceViewModel.cpp          # filled, kRecordsTable, kSessionsTable
    services/classlists/ClassListImportStore.cpp         # optionalText, sameGroup
    services/classlists/ListTextRecognizer.cpp           # isBlank, isLineBreak, splitLines
    services/classlists/PdfText.cpp                      # checked
    services/classlists/TextRecognizer.cpp               # resolutionOf
    services/courses/CourseShareReads.cpp                # readRoom, readSlots, readTeams
    services/exports/StudentGradeSheet.cpp               # optionalText
    services/grades/GradesViewModel.cpp                  # filled
    services/migrations/MigrationsV31ToV48.cpp           # columnList, executeAll, run, text, without
    services/sync/PortraitSync.cpp                       # text
    services/sync/SyncExchange.cpp                       # stateValue
    services/sync/SyncServerLink.cpp                     # enabledKey, serverURLKey
    services/sync/SyncService.cpp                        # enabledKey, serverURLKey
    services/teachers/TeacherPortraits.cpp               # photosFolder
    services/teachers/TeachersViewModel.cpp              # completed
    services/timetable/ScheduleGridReads.cpp             # isNull, optionalText
    services/timetable/ScheduleViewModel.cpp             # readSlots
    services/timetable/TeacherShareReads.cpp             # load
    services/updates/UpdateService.cpp                   # pendingSharedDependencies, sharedCreated
    views/attendance/AttendanceView.cpp                  # deleteSession, kSessionsTable
    views/attendance/PortraitCardDelegate.cpp            # captionFont, grey, kSpacing, nameFont
    views/attendance/RollCallWidgets.cpp                 # kAvatar, kPadding
    views/attendance/SessionDetailView.cpp               # Page, kRecordsTable, kSessionsTable
    views/auth/SetupPasswordView.cpp                     # kFieldWidth, secureField
    views/courses/PeriodsSheet.cpp                       # typeColour
    views/courses/TeachingUnitsSection.cpp               # unitsTable
    views/courses/TeachingUnitsView.cpp                  # branchKey, expandedKey, mineKey, unitsTable
    views/grades/EvaluationRowView.cpp                   # pill
    views/grades/GradeCommentBubble.cpp                  # kIconSize, kPadding, scaled
    views/grades/GradeGridDelegate.cpp                   # scaled
    views/grades/GradesView.cpp                          # Page, evaluationsTable, juryTable
    views/grades/JurySessionFormView.cpp                 # chosen, saveSession
    views/lists/CalendarRecordList.cpp                   # divider, scaled
    views/lists/CollapsibleGroupHeader.cpp               # caption, headline
    views/shell/MainWindowShare.cpp                      # presenceRun, rosterRun
    views/shell/SharePanel.cpp                           # caption, describe, plainButton
    views/shell/ShareToolbarButton.cpp                   # PopoverWatcher
    views/students/NoteCard.cpp                          # footerLabel
    views/students/StudentBulkMenu.cpp                   # addEntry, chosen
    views/students/StudentExistingBanner.cpp             # plainLabel
    views/students/StudentGradesTab.cpp                  # captionFont, colour, plainLabel
    views/students/StudentInfoTab.cpp                    # caption, section
    views/students/StudentRowDelegate.cpp                # kAvatar, kHeaderHeight, kRowHeight
    views/sync/SyncReportView.cpp                        # colour, divider, plainLabel
    views/timetable/ScheduleShareProvider.cpp            # outputOf
    views/widgets/Dates.cpp                              # french
    views/widgets/GradeCommentLine.cpp                   # caption, scaled, setTextColour
    views/widgets/HoverRevealButton.cpp                  # kIconSize, kPadding, kSpacing
)

function(qb_unity_build target)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    foreach(file ${QB_UNITY_SKIP_USING} ${QB_UNITY_SKIP_NAMES})
        set_source_files_properties(${PROJECT_SOURCE_DIR}/src/${file} TARGET_DIRECTORY ${target}
            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endforeach()
endfunction()
