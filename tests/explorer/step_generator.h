#pragma once

#include "step.h"

#include <QRandomGenerator>

class ExplorerWorld;

// Draws the next step of a random walk from what a user can reach now (menu
// items, controls of the open windows, keys, closing a window) and from what
// the pedal and the world do (knob turns, bank changes, notices, the cable,
// silence, refused bootloader commands), with waits in between. The same seed
// on the same windows draws the same walk.
class StepGenerator
{
public:
    StepGenerator(std::uint32_t seed, ExplorerWorld& world) : m_random(seed), m_world(world) {}

    Step next();

private:
    Step userStep();
    Step controlStep(const QString& window);
    Step pedalStep();
    Step waitStep();
    Step make(const QString& verb, QStringList args);
    int pick(int bound) { return int(m_random.bounded(bound)); }
    template <typename List> auto pickFrom(const List& list) { return list.at(pick(int(list.size()))); }

    QRandomGenerator m_random;
    ExplorerWorld& m_world;
    bool m_waitNext = false;
};
