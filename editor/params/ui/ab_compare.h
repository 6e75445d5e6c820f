#pragma once

#include <QList>

#include <optional>

class TformFXParameters;

// Two settings of the panel to compare, A and B. Switching keeps the panel's
// values as the side it leaves and puts the other side's values into the
// controls, which send only what differs: the guitarist hears one setting,
// then the other. The first switch starts B as a copy of A.
class AbCompare
{
public:
    explicit AbCompare(TformFXParameters& panel) : m_panel(panel) {}

    char side() const { return m_side; }
    void switchSides();
    // Another effect's controls: back to A alone.
    void clear();

private:
    // One value per parameter slot: a pot's position, a switch 0/1, a
    // multi-switch's index; -1 where the slot has no such control (buttons).
    QList<int> panelValues() const;
    void apply(const QList<int>& values);

    TformFXParameters& m_panel;
    std::optional<QList<int>> m_other;
    char m_side = 'A';
};
