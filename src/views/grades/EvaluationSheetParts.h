#pragma once

class EvaluationSheetFacts;
class EvaluationSheetReloads;
class GradeGridModel;
class GradeGridView;
class GradesViewModel;
class SheetTaskCounter;
struct EvaluationSheetState;

// What every part of the evaluation sheet works on: its store, what it knows of its
// evaluation, its state, its grid, its running tasks and its reloads. The sheet owns
// them all and outlives its parts.
struct EvaluationSheetParts
{
    GradesViewModel& store;
    const EvaluationSheetFacts& facts;
    EvaluationSheetState& state;
    GradeGridModel& model;
    GradeGridView& grid;
    SheetTaskCounter& tasks;
    EvaluationSheetReloads& reloads;
};
