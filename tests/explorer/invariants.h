#pragma once

#include <QString>

#include <optional>

class ExplorerWorld;

// A broken invariant: its kind (the shrinking keeps a sequence only while it
// breaks the same kind) and what was seen.
struct Breach
{
    QString kind;
    QString detail;
};

// What must hold after every step, whatever the user and the pedal did:
// - violation: the pedal received nothing it should not have;
// - panel:     once the line is quiet, a panel shown as live (linked, showing
//              the pedal's effect, enabled) shows what the pedal holds;
// - disabled:  no control stays disabled after its exchange ended;
// - text:      every message box shows a text the editor knows;
// - memory:    the process stays within its memory bound.
// (That the process lives and every step returns is watched from outside.)
class Invariants
{
public:
    explicit Invariants(ExplorerWorld& world) : m_world(world) {}

    std::optional<Breach> check();

private:
    std::optional<Breach> violations();
    std::optional<Breach> texts();
    std::optional<Breach> memory();
    // Both look only while the line is quiet, and give the editor a moment to
    // take in what just arrived before they call a difference a breach.
    std::optional<Breach> panelShowsThePedal();
    std::optional<Breach> controlsEnabled();
    bool panelIsLive();
    std::optional<QString> panelDifference();

    ExplorerWorld& m_world;
    qsizetype m_textsChecked = 0;
};
