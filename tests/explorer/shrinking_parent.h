#pragma once

#include <QList>
#include <QString>

#include <cstdint>

// The explorer's parent. It runs each walk in a child process, either as a
// check that answers the same for the same code (the fixed seeds, then the
// regression list) or as a search (fresh seeds from the clock until its time
// budget is spent). A failing walk is shortened (steps dropped while it still
// fails the same way) and printed with its seed and the command that replays it.
struct ExplorationPlan
{
    // A search with fresh seeds instead of the fixed seeds and the regressions.
    bool fresh = false;
    QList<std::uint32_t> fixedSeeds;
    int budgetSeconds = 240;    // KORVO_EXPLORE_SECONDS, for a search
    int stepsPerWalk = 60;      // KORVO_EXPLORE_STEPS
    int shrinkSeconds = 300;    // KORVO_SHRINK_SECONDS
    QString regressionFile;     // one seed or one recorded sequence a line
    QString program;            // this program, started as the child
};

int explore(const ExplorationPlan& plan);
