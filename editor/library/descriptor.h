#pragma once

#include "protocol/pedal_slots.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class EffectLibrary;
class DebugLog;

// What an effect's control descriptor says: how many pots, switch lines
// (switches and buttons) and multi-switches it has, in that order, their
// lines, its read-backs, and from its image each parameter's pedal address.
struct ControlDescriptor
{
    int numPots = 0;
    int numSwitches = 0;
    int numMultiSwitches = 0;
    int numParameters = 0;
    int numReadbacks = 0;
    std::array<QString, ParameterSlots> parameterLines;
    std::array<QString, ReadbackSlots> readbackNames;
    // Four hex characters each, exactly as they stand in the image.
    std::array<QString, ParameterSlots> parameterAddresses;
};

// One parameter line taken apart.
struct ParameterLine
{
    enum class Kind { Pot, Switch, Button, MultiSwitch };

    Kind kind = Kind::Pot;
    QString name;
    QString offText;       // switches
    QString onText;        // switches
    QStringList positions; // multi-switches
};

// The value 0..15 of "0".."9" or "A".."F", compared as whole strings.
std::optional<int> hexDigitValue(const QString& text);

// Reads the counts and lines; refuses (with the reason) what the panel cannot
// show: no parameters, more than 16, more than 4 read-backs, a counts line
// shorter than three characters or with a character that is no upper-case hex
// digit, fewer lines than announced, a multi-switch without positions.
std::optional<ControlDescriptor> parseControlDescriptor(const QStringList& lines,
                                                        QString* reason = nullptr);
// The 16 addresses at characters 7..70 of the image's hex text.
std::optional<std::array<QString, ParameterSlots>>
parseParameterAddresses(const QString& imageLine);
// The line of parameter `index` taken apart by its place in the descriptor.
ParameterLine parseParameterLine(const ControlDescriptor& descriptor, int index);

class Dialogs;
class Resources;

// The descriptor of effect `displayName` straight from the built-in data,
// without tracing or telling anyone: for checks made beside the panel (a
// backup, the preset library). Nothing, with the reason, when it cannot be used.
std::optional<ControlDescriptor> effectDescriptor(const Resources& resources,
                                                  const QString& displayName, QString* reason);
// The same with the parameter addresses from the effect's image: all the
// editor needs to speak to the pedal about that effect.
std::optional<ControlDescriptor> effectDescriptorWithAddresses(const Resources& resources,
                                                               const QString& displayName,
                                                               QString* reason);

// Reads the selected effect's descriptor through the library, tracing each
// value; a refused descriptor is explained to the user by effect name.
// Returns nothing when the panel cannot be built.
std::optional<ControlDescriptor> readControlDescriptor(EffectLibrary& library, DebugLog& log,
                                                       Dialogs& dialogs);
// Then the parameter addresses from the selected effect's image.
bool readParameterAddresses(EffectLibrary& library, DebugLog& log, Dialogs& dialogs,
                            ControlDescriptor& descriptor);
