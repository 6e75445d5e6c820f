#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>

// What the units that read, load and set the pedal's settings may do to the
// parameter panel. The panel's window implements it; without windows (the
// command line) nothing is shown, and the parameter tables alone carry what
// the pedal holds.
class ParameterPanelView
{
public:
    virtual ~ParameterPanelView() = default;

    // (Re)builds the panel for the selected effect beside `mainWindowFrame`,
    // with `caption`. False when the effect's descriptor cannot be used (the
    // user has been told why).
    virtual bool open(const QRect& mainWindowFrame, const QString& caption) = 0;
    virtual bool isOpen() const = 0;
    virtual void closePanel() = 0;
    virtual void setCaption(const QString& caption) = 0;
    // Whether the panel shows the effect the pedal runs, not a preview of another.
    virtual bool showsPedalEffect() const = 0;
    virtual bool controlsEnabled() const = 0;
    virtual void EnableDisableControls(bool enable) = 0;
    // Shows what the tables hold of the pedal's effect, sending nothing.
    virtual void showTables() = 0;
    virtual void EnableRevCheckBoxes() = 0;
    // "Bank Select" or "Preset Change", as the pedal's mode is now.
    virtual void showPresetOrBankLabel() = 0;
    // A control moved on the pedal: the tables follow, and the panel when it shows them.
    virtual void applyPedalParameterChange(const QByteArray& bytes) = 0;
};
