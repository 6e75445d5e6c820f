#pragma once

#include "step.h"

#include <QString>

// The explorer's child process: one walk or one replay on a fresh editor.
// Each step is written to `logPath` (and flushed) before it runs, so that a
// crash leaves the steps that led to it. Returns 0 when every invariant held,
// 1 at the first breach (printed as "explorer-breach <kind>: <detail>"); a
// step that does not return within the hang bound ends the process with 4.
struct WalkOptions
{
    // A random walk of `steps` steps from `seed`...
    std::uint32_t seed = 0;
    int steps = 0;
    // ...or the replay of these steps.
    QList<Step> replay;
    bool replaying = false;
    QString logPath;
};

int runWalk(const WalkOptions& options);

// The bridge's latency a walk from `seed` runs at: 1 ms and 16 ms in turn.
int latencyForSeed(std::uint32_t seed);
