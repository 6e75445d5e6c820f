/*
 * Checks the editor and the virtual pedal after a step and reports the first breach found. Pedal
 * violations, message texts and memory are judged at once from what has been recorded. The panel
 * and the enabled state of controls are sampled repeatedly while the editor runs on, and count as
 * broken only if the fault is there in each sample. The one thing remembered between calls is how
 * many message texts have been accepted.
 */
#include "invariants.h"

#include "explorer_world.h"
#include "known_texts.h"
#include "pedal_violations.h"
#include "process_figures.h"

#include "params/ui/switch_button.h"
#include "params/value_scale.h"

#include <QComboBox>
#include <QSlider>

#include <cstdlib>

namespace {

// Resident memory a run may reach (the sanitizers' shadow memory included)
// and the editor's heap; a leak of every step's windows passes either within
// a few hundred steps.
double residentLimitMiB()
{
    // A value that is not a number reads as 0, which makes the memory check fail at once.
    return qEnvironmentVariableIsSet("KORVO_EXPLORE_MAX_MIB")
               ? qEnvironmentVariableIntValue("KORVO_EXPLORE_MAX_MIB")
               : 2048;
}
constexpr double HeapLimitMiB = 512;

// How long the checks give the editor to take in what just arrived.
constexpr int SettleMs = 1500;
// The loops below include both ends, 0 to 1500 in steps of 50, so a lasting fault is sampled 31
// times before it is reported.
constexpr int SettleSliceMs = 50;

} // namespace

std::optional<Breach> Invariants::check()
{
    // The last two checks may let the editor run. A message box that appears meanwhile is read by
    // the next check(), since texts() has already passed.
    for (auto look : {&Invariants::violations, &Invariants::texts, &Invariants::memory,
                      &Invariants::panelShowsThePedal, &Invariants::controlsEnabled}) {
        if (auto breach = (this->*look)())
            return breach;
    }
    return std::nullopt;
}

std::optional<Breach> Invariants::violations()
{
    const QStringList found = pedalViolations(m_world.pedal());
    if (found.isEmpty())
        return std::nullopt;
    return Breach{QStringLiteral("violation"), found.join(QLatin1String("; "))};
}

std::optional<Breach> Invariants::texts()
{
    const QStringList& shown = m_world.dialogs.shown;
    // Resumes where the last call stopped: with 3 of 5 texts accepted it looks at indexes 3 and 4.
    // This relies on the list only growing. An unknown text is not counted as checked, so a
    // further call would report it again.
    for (; m_textsChecked < shown.size(); ++m_textsChecked) {
        if (!isKnownText(shown.at(m_textsChecked)))
            return Breach{QStringLiteral("text"),
                          QStringLiteral("a message box the editor does not know: \"%1\"")
                              .arg(shown.at(m_textsChecked))};
    }
    return std::nullopt;
}

std::optional<Breach> Invariants::memory()
{
    const double resident = residentMiB();
    const double heap = heapInUseMiB();
    if (resident <= residentLimitMiB() && heap <= HeapLimitMiB)
        return std::nullopt;
    return Breach{QStringLiteral("memory"),
                  QStringLiteral("resident %1 MiB (limit %2), heap %3 MiB (limit %4)")
                      .arg(resident, 0, 'f', 1)
                      .arg(residentLimitMiB())
                      .arg(heap, 0, 'f', 1)
                      .arg(HeapLimitMiB)};
}

bool Invariants::panelIsLive()
{
    EditorRig& rig = *m_world.rig;
    TformFXParameters& panel = rig.panel();
    VirtualPedal& pedal = m_world.pedal();
    // Outside this state the panel may rightly differ from the pedal, for example when another
    // effect is shown or the pedal has been made silent.
    return rig.linked() && rig.context.state.effectMatchesPedal &&
           !rig.context.state.firmwareUpgradeMode && panel.isVisible() && panel.hasControls() &&
           pedal.connected() && !pedal.inBootloader() && !pedal.faults.silent;
}

std::optional<QString> Invariants::panelDifference()
{
    TformFXParameters& panel = m_world.rig->panel();
    const EffectSlot& slot = m_world.pedal().state().active();
    for (int i = 0; i < std::min<int>(slot.numParameters, ParameterSlots); ++i) {
        const std::uint32_t word = slot.parameterWords[size_t(i)];
        const int value = ValueScale::fromWord(word);
        QString shown, held = QString::number(value);
        // A slider may be off by one step: if the pedal holds 50, then 49 and 51 pass and 52 is
        // reported. Disabled controls are passed over here, as controlsEnabled() deals with them.
        if (QSlider* pot = panel.potBars[size_t(i)]; pot && pot->isEnabled() &&
                                                     std::abs(pot->value() - value) > 1)
            shown = QString::number(pot->value());
        else if (SwitchButton* sw = panel.switchControls[size_t(i)];
                 sw && sw->isEnabled() && sw->isChecked() != (word != 0))
            shown = sw->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
        else if (QComboBox* box = panel.multiSwitchBoxes[size_t(i)]; box && box->isEnabled()) {
            // A multi-position switch is compared by position, not by value, so values that map to
            // the same position agree.
            const int position = ValueScale::multiSwitchPosition(
                value, panel.multiSwitchPositions[size_t(i)]);
            if (box->currentIndex() != position) {
                shown = QStringLiteral("position %1").arg(box->currentIndex());
                held += QStringLiteral(" (position %1)").arg(position);
            }
        }
        // Stops at the first differing parameter; the others are not listed.
        if (!shown.isEmpty())
            return QStringLiteral("parameter %1 of %2 shows %3, the pedal holds %4")
                .arg(i)
                .arg(panel.shownEffect, shown, held);
    }
    return std::nullopt;
}

std::optional<Breach> Invariants::panelShowsThePedal()
{
    std::optional<QString> difference;
    for (int waited = 0; waited <= SettleMs; waited += SettleSliceMs) {
        // One agreeing sample ends the wait without a breach, as does a line that becomes busy or
        // a panel that is no longer live. The comparison comes last so that it runs only on a
        // quiet line with a live panel.
        if (!m_world.quiet() || !panelIsLive() || !(difference = panelDifference()))
            return std::nullopt;
        ExplorerWorld::letTimePass(SettleSliceMs);
    }
    // Reached only when the last sample still differed, so the optional holds a value.
    return Breach{QStringLiteral("panel"), *difference};
}

std::optional<Breach> Invariants::controlsEnabled()
{
    EditorRig& rig = *m_world.rig;
    const auto stuck = [&]() -> std::optional<QString> {
        // During an exchange or a firmware upgrade controls may be disabled for good reason, so
        // neither state is judged.
        if (!m_world.quiet() || rig.context.state.firmwareUpgradeMode)
            return std::nullopt;
        const bool linked = rig.linked();
        if (linked && !rig.find<QAction>("menuDisconnect")->isEnabled())
            return QStringLiteral("linked, but Unlink is disabled");
        if (!linked && !rig.find<QAction>("menuScan")->isEnabled())
            return QStringLiteral("not linked, but Scan and Link is disabled");
        if (!panelIsLive())
            return std::nullopt;
        TformFXParameters& panel = rig.panel();
        for (int i = 0; i < ParameterSlots; ++i) {
            // The casts give the three pointer types a common one for the list. A slot need not
            // have each kind of control, hence the null test below.
            for (QWidget* control : {static_cast<QWidget*>(panel.potBars[size_t(i)]),
                                     static_cast<QWidget*>(panel.switchControls[size_t(i)]),
                                     static_cast<QWidget*>(panel.multiSwitchBoxes[size_t(i)])}) {
                if (control && !control->isEnabled())
                    return QStringLiteral("the panel shows the pedal's effect %1, linked and "
                                          "quiet, but the control of parameter %2 is disabled")
                        .arg(panel.shownEffect)
                        .arg(i);
            }
        }
        return std::nullopt;
    };
    std::optional<QString> found;
    for (int waited = 0; waited <= SettleMs; waited += SettleSliceMs) {
        // As with the panel, a single good sample clears the check, so a control that is enabled
        // again a moment late is not reported.
        if (!(found = stuck()))
            return std::nullopt;
        ExplorerWorld::letTimePass(SettleSliceMs);
    }
    return Breach{QStringLiteral("disabled"), *found};
}
