#pragma once

// The kinds of record the main window shows in its detail column and opens from a
// record's page, in their stored order.
enum class RecordKind {
    teacher,
    course,
    unit,
    student,
    session,
    evaluation,
    jurySession,
};
