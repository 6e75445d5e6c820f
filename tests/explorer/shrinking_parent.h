#pragma once

#include <QString>

// The explorer's parent: walks fresh seeds, each in a child process, until
// its time budget is spent, then the regression seeds; a failing walk is
// shortened (steps dropped while it still fails the same way) and printed
// with the command that replays it.
struct ExplorationPlan
{
    int budgetSeconds = 240;    // KORVO_EXPLORE_SECONDS
    int stepsPerWalk = 60;      // KORVO_EXPLORE_STEPS
    int shrinkSeconds = 300;    // KORVO_SHRINK_SECONDS
    QString regressionFile;     // one seed or one recorded sequence a line
    QString program;            // this program, started as the child
};

int explore(const ExplorationPlan& plan);
