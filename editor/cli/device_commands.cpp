// `korvo devices` and `korvo effects`: what is plugged in, and what the
// catalogue offers. Neither sends anything to a pedal.

#include "commands.h"
#include "exit_codes.h"

#include "library/effect_library.h"
#include "protocol/pedal_linker.h"
#include "usb/port_holders.h"

#include <QJsonArray>
#include <QTextStream>

namespace {

// Lists what is plugged in and what can be uploaded, writing each entry twice in one loop: a line
// of text to run.out and an object for the JSON result. Neither command calls run.link(), so a
// pedal that another program holds can still be listed. DevicesCommand asks the session for the
// devices and their ports, while EffectsCommand walks the library's categories, each read
// replacing the library's current lines. The classes are local to their namespace and are reached
// through the make functions at the end.
class DevicesCommand : public Command
{
public:
    QString name() const override { return QStringLiteral("devices"); }
    QString summary() const override
    {
        return QStringLiteral("The pedals found, with their serial numbers, and which program "
                              "holds each one another program has open.");
    }
    int run(CommandRun& run) override
    {
        QJsonArray list;
        const QList<UsbDeviceInfo> devices = run.session.devices();
        for (const UsbDeviceInfo& device : devices) {
            // The path may be empty; the text then shows "-" and the JSON null, so the columns
            // stay in place.
            const QString path = run.session.portPath(device);
            const QList<PortHolder> holders = portHolders(path);
            QJsonArray heldBy;
            for (const PortHolder& holder : holders)
                heldBy.append(QJsonObject{{"pid", holder.pid}, {"program", holder.program}});
            const QString serial = QString::fromLocal8Bit(device.serialNumber);
            const QString description = QString::fromLocal8Bit(device.description);
            // Devices with another description are listed too, with "pedal" false. The exit code
            // looks only at whether the list is empty.
            list.append(QJsonObject{
                {"serial", serial},
                {"description", description},
                {"port", path.isEmpty() ? QJsonValue() : QJsonValue(path)},
                {"pedal", device.description == PedalLinker::PedalBridgeDescription},
                {"heldBy", heldBy}});
            run.out << serial << '\t' << (path.isEmpty() ? QStringLiteral("-") : path)
                    << '\t' << description;
            if (!holders.isEmpty())
                run.out << "\theld by " << describeHolders(holders);
            run.out << '\n';
        }
        // Stored before the empty check, so a NoPedal result still carries an empty "devices"
        // array.
        run.result.insert("devices", list);
        if (devices.isEmpty()) {
            run.session.dialogs.say(QStringLiteral("No pedal found."));
            return ExitCode::NoPedal;
        }
        return ExitCode::Ok;
    }
};

class EffectsCommand : public Command
{
public:
    QString name() const override { return QStringLiteral("effects"); }
    QString summary() const override
    {
        return QStringLiteral("The catalogue's effects by name, as upload and load-ir take them.");
    }
    int run(CommandRun& run) override
    {
        EffectLibrary& library = run.session.units.library;
        QJsonArray list;
        for (const Category& category : EffectLibrary::Categories) {
            const QString categoryName = QString::fromLatin1(category.displayName);
            // On a failed read the names already printed stay in the text, but the result gets no
            // "effects" entry.
            if (!library.read_file_from_stream(QString::fromLatin1(category.listResource)))
                return ExitCode::FileError;
            // A copy, so the loop does not depend on resourceLines staying unchanged while the
            // same library is asked for sizes.
            const QStringList names = library.resourceLines;
            for (const QString& name : names) {
                // The limit is inclusive: an image of exactly BankImageLimit still fits.
                const bool fitsABank =
                    library.get_effect_size(name) <= EffectLibrary::BankImageLimit;
                list.append(QJsonObject{{"name", name},
                                        {"category", categoryName},
                                        {"fitsABank", fitsABank},
                                        {"impulseResponse",
                                         categoryName == EffectLibrary::ImpulseResponse}});
                run.out << name << '\n';
            }
        }
        run.result.insert("effects", list);
        return ExitCode::Ok;
    }
};

} // namespace

std::unique_ptr<Command> makeDevicesCommand()
{
    return std::make_unique<DevicesCommand>();
}

std::unique_ptr<Command> makeEffectsCommand()
{
    return std::make_unique<EffectsCommand>();
}
