/*
 * Reads the text that describes an effect's controls and checks it before a panel is built from
 * it. A counts line says how many lines of each kind follow, and a parameter's place among them
 * decides how its line is parsed. The effectDescriptor functions work from the resources and only
 * hand back a reason, while readControlDescriptor and readParameterAddresses go through the
 * library, write to the log and show messages. Those two share the library's resourceLines, which
 * each read refills, and its selected effect, which must stay the same from one call to the next.
 */
#include "descriptor.h"

#include "core/debug_log.h"
#include "core/dialogs.h"
#include "effect_library.h"
#include "resources.h"

namespace {

constexpr int AddressStart = 6; // 0-based: character 7 of the image text
constexpr int AddressLength = 4;

// "Bright:Off:On" gives the name "Bright" and the states "Off" and "On". With a single colon, as
// in "Boost:Press", both states read "Press". Only the first two colons separate, so later ones
// stay in the on text. An "@" anywhere makes the line a button and is not removed from the texts.
ParameterLine parseSwitch(const QString& line)
{
    ParameterLine p;
    p.kind =
        line.contains(QLatin1Char('@')) ? ParameterLine::Kind::Button : ParameterLine::Kind::Switch;
    const qsizetype first = line.indexOf(QLatin1Char(':'));
    if (first < 0) {
        // No ":" at all: the whole line names the switch and both its states.
        p.name = p.offText = p.onText = line;
        return p;
    }
    p.name = line.left(first);
    const qsizetype second = line.indexOf(QLatin1Char(':'), first + 1);
    if (second < 0) {
        p.offText = p.onText = line.mid(first + 1);
    } else {
        p.offText = line.mid(first + 1, second - first - 1);
        p.onText = line.mid(second + 1);
    }
    return p;
}

// "Mode;Hall;Room" gives the name "Mode" and the positions "Hall" and "Room". split() returns at
// least one part, so first() is valid even for an empty line.
ParameterLine parseMultiSwitch(const QString& line)
{
    ParameterLine p;
    p.kind = ParameterLine::Kind::MultiSwitch;
    const QStringList parts = line.split(QLatin1Char(';'));
    p.name = parts.first();
    p.positions = parts.mid(1);
    return p;
}

} // namespace

// Lower-case letters are not in the digit list and give nothing, as does text that is not exactly
// one character long.
std::optional<int> hexDigitValue(const QString& text)
{
    static const QString digits = QStringLiteral("0123456789ABCDEF");
    if (text.size() != 1)
        return std::nullopt;
    const qsizetype value = digits.indexOf(text[0]);
    return value < 0 ? std::nullopt : std::optional<int>(int(value));
}

std::optional<ControlDescriptor> parseControlDescriptor(const QStringList& lines, QString* reason)
{
    // The reason is optional for the caller, so the pointer is tested before it is written.
    auto refuse = [reason](const QString& why) -> std::optional<ControlDescriptor> {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    ControlDescriptor d;
    if (lines.isEmpty() || lines.first().size() < 3)
        return refuse(QStringLiteral("its counts line is shorter than three characters"));
    const QString& counts = lines.first();
    // Starting from zeros leaves the read-backs at 0 when the counts line has no fourth digit.
    std::array<int, 4> values{};
    // A fourth digit counts only when the line is exactly four characters long; of a longer line
    // just the first three are read.
    const int countChars = counts.size() == 4 ? 4 : 3;
    for (int i = 0; i < countChars; ++i) {
        const auto value = hexDigitValue(counts.mid(i, 1));
        if (!value)
            return refuse(
                QStringLiteral("\"%1\" in its counts line is no hex digit").arg(counts[i]));
        values[size_t(i)] = *value;
    }
    d.numPots = values[0];
    d.numSwitches = values[1];
    d.numMultiSwitches = values[2];
    d.numReadbacks = values[3];
    d.numParameters = d.numPots + d.numSwitches + d.numMultiSwitches;

    if (d.numParameters == 0)
        return refuse(QStringLiteral("it announces no parameter"));
    // Three hex digits can add up to 45, so this limit, like the one for read-backs below, must
    // come before the loops that fill the fixed-size arrays.
    if (d.numParameters > ParameterSlots)
        return refuse(QStringLiteral("it announces %1 parameters, more than %2")
                          .arg(d.numParameters)
                          .arg(ParameterSlots));
    if (d.numReadbacks > ReadbackSlots)
        return refuse(QStringLiteral("it announces %1 read-backs, more than %2")
                          .arg(d.numReadbacks)
                          .arg(ReadbackSlots));
    // The counts line itself is the 1. "3211" announces 3 pots, 2 switches, 1 multi-switch and 1
    // read-back, so 1 + 6 + 1 = 8 lines are needed. Extra lines are accepted and ignored.
    const int needed = 1 + d.numParameters + d.numReadbacks;
    if (lines.size() < needed)
        return refuse(QStringLiteral("it has %1 lines where its counts announce %2")
                          .arg(lines.size())
                          .arg(needed));

    for (int i = 0; i < d.numParameters; ++i)
        d.parameterLines[size_t(i)] = lines[1 + i];
    for (int k = 0; k < d.numReadbacks; ++k)
        d.readbackNames[size_t(k)] = lines[1 + d.numParameters + k];
    // Multi-switches come last among the parameters. Checking for ";" here means that
    // parseMultiSwitch finds at least one position in every line of an accepted descriptor.
    for (int i = d.numPots + d.numSwitches; i < d.numParameters; ++i) {
        if (!d.parameterLines[size_t(i)].contains(QLatin1Char(';')))
            return refuse(QStringLiteral("its multi-switch \"%1\" has no positions")
                              .arg(d.parameterLines[size_t(i)]));
    }
    return d;
}

// All the slots are read, however many parameters the effect uses. The text is cut by position
// only and not checked for being hex: slot 2 takes the four characters from offset 6 + 4 * 2 = 14.
std::optional<std::array<QString, ParameterSlots>> parseParameterAddresses(const QString& imageLine)
{
    if (imageLine.size() < AddressStart + ParameterSlots * AddressLength)
        return std::nullopt;
    std::array<QString, ParameterSlots> addresses;
    for (int i = 0; i < ParameterSlots; ++i)
        addresses[size_t(i)] = imageLine.mid(AddressStart + AddressLength * i, AddressLength);
    return addresses;
}

// With 5 pots, 2 switches and 1 multi-switch, indexes 0 to 4 are pots, 5 and 6 switches, and 7 the
// multi-switch. The index must be below numParameters, since nothing further up is checked here.
ParameterLine parseParameterLine(const ControlDescriptor& d, int index)
{
    const QString& line = d.parameterLines[size_t(index)];
    if (index < d.numPots) {
        ParameterLine p;
        p.name = line;
        return p;
    }
    if (index < d.numPots + d.numSwitches)
        return parseSwitch(line);
    return parseMultiSwitch(line);
}

std::optional<ControlDescriptor> effectDescriptor(const Resources& resources,
                                                  const QString& displayName, QString* reason)
{
    // The descriptor is kept under the effect's resource name with "_ctrls" added; the image has
    // the name alone.
    const auto lines = resources.readLines(
        EffectLibrary::format_resource_name(displayName) + QStringLiteral("_ctrls"), reason);
    return lines ? parseControlDescriptor(*lines, reason) : std::nullopt;
}

std::optional<ControlDescriptor> effectDescriptorWithAddresses(const Resources& resources,
                                                               const QString& displayName,
                                                               QString* reason)
{
    auto descriptor = effectDescriptor(resources, displayName, reason);
    if (!descriptor)
        return std::nullopt;
    const auto image =
        resources.readLines(EffectLibrary::format_resource_name(displayName), reason);
    // value(0) gives an empty string when the image has no lines, which is then refused as too
    // short instead of reading past the list.
    const auto addresses = image ? parseParameterAddresses(image->value(0)) : std::nullopt;
    if (!addresses) {
        // The reason is set only when the image was read but is too short; otherwise it would
        // replace the one passed to readLines.
        if (reason && image)
            *reason = QStringLiteral("its image is too short to hold the parameter addresses");
        return std::nullopt;
    }
    descriptor->parameterAddresses = *addresses;
    return descriptor;
}

std::optional<ControlDescriptor> readControlDescriptor(EffectLibrary& library, DebugLog& log,
                                                       Dialogs& dialogs)
{
    const QString effect = library.selectedEffectName;
    const QString name = EffectLibrary::format_resource_name(effect);
    // Writes the reason to the log and also shows it to the user, with the effect's display name
    // rather than its resource name.
    auto refuse = [&](const QString& why) {
        log.write(QStringLiteral("control descriptor refused: ") + why);
        dialogs.showMessage(
            QStringLiteral("The controls of \"%1\" cannot be shown: %2.").arg(effect, why));
        return std::nullopt;
    };

    if (!library.read_file_from_stream(name + QStringLiteral("_ctrls")))
        return std::nullopt; // the reader has said why
    QString reason;
    auto descriptor = parseControlDescriptor(library.resourceLines, &reason);
    if (!descriptor)
        return refuse(reason);
    log.write(QStringLiteral("num of pots: %1").arg(descriptor->numPots));
    log.write(QStringLiteral("num of switches: %1").arg(descriptor->numSwitches));
    log.write(QStringLiteral("num of multi switch: %1").arg(descriptor->numMultiSwitches));
    // first() is valid here because parseControlDescriptor refuses an empty list. The count is
    // logged only when the line really has a fourth digit.
    if (library.resourceLines.first().size() == 4)
        log.write(QStringLiteral("num of readbacks: %1").arg(descriptor->numReadbacks));
    for (int i = 0; i < descriptor->numParameters; ++i)
        log.write(descriptor->parameterLines[size_t(i)]);
    for (int k = 0; k < descriptor->numReadbacks; ++k)
        log.write(descriptor->readbackNames[size_t(k)]);
    return descriptor;
}

// The descriptor is changed only on success, so after a false return its addresses are what they
// were before.
bool readParameterAddresses(EffectLibrary& library, DebugLog& log, Dialogs& dialogs,
                            ControlDescriptor& descriptor)
{
    const QString name = EffectLibrary::format_resource_name(library.selectedEffectName);
    log.write(QStringLiteral("resource name: ") + name);
    if (!library.read_file_from_stream(name))
        return false;
    const QString image = library.resourceLines.value(0);
    log.write(QStringLiteral("content: ") + image);
    // Two hex characters make one byte, so the size in bytes is half the text's length.
    log.write(QStringLiteral("file content size: %1").arg(image.size() / 2));
    const auto addresses = parseParameterAddresses(image);
    if (!addresses) {
        dialogs.showMessage(QStringLiteral("The controls of \"%1\" cannot be shown: its image is "
                                           "too short to hold the parameter addresses.")
                                .arg(library.selectedEffectName));
        return false;
    }
    descriptor.parameterAddresses = *addresses;
    for (const QString& address : *addresses)
        log.write(QStringLiteral("parameter address: ") + address);
    return true;
}
