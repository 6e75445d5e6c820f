#include "pedal_violations.h"

#include "virtual_pedal.h"

namespace {

// The parameters of the effect a message met: their number and addresses.
struct RunningEffect
{
    int number = 0;
    int parameters = 0;
    QList<std::uint16_t> addresses;

    static RunningEffect of(const EffectSlot& slot)
    {
        RunningEffect effect{slot.effectNumber, slot.numParameters, {}};
        for (int i = 0; i < slot.numParameters; ++i)
            effect.addresses.append(slot.parameterAddress(i));
        return effect;
    }
    // The effect an upload message carries, as the pedal takes it.
    static RunningEffect uploaded(const QByteArray& image)
    {
        EffectSlot slot;
        slot.image = image;
        slot.effectNumber = std::uint8_t(image.at(PedalProtocol::ImageEffectNumberOffset));
        slot.numParameters = std::min<int>(std::uint8_t(image.at(PedalProtocol::ImageParameterCountOffset)),
                                           PedalProtocol::MaxParameters);
        return of(slot);
    }
};

std::optional<QString> breach(const QByteArray& message, const RunningEffect& running)
{
    const auto code = std::uint8_t(message.at(0));
    const QString bytes = QString::fromLatin1(message.toHex(' '));
    if (code == PedalProtocol::ParameterValue && message.size() >= 3) {
        const auto address =
            std::uint16_t(std::uint8_t(message[1]) << 8 | std::uint8_t(message[2]));
        if (!running.addresses.contains(address))
            return QStringLiteral("a parameter message for address %1, which is no parameter of "
                                  "the running effect %2: %3")
                .arg(address, 4, 16, QLatin1Char('0'))
                .arg(running.number)
                .arg(bytes);
    } else if ((code == PedalProtocol::SettingsRequest || code == PedalProtocol::StoreSettings) &&
               message.size() >= 2 && std::uint8_t(message[1]) != running.parameters) {
        return QStringLiteral("a settings %1 for %2 parameters, but the running effect %3 has "
                              "%4: %5")
            .arg(code == PedalProtocol::SettingsRequest ? "request" : "store")
            .arg(std::uint8_t(message[1]))
            .arg(running.number)
            .arg(running.parameters)
            .arg(bytes);
    }
    return std::nullopt;
}

} // namespace

QStringList pedalViolations(VirtualPedal& pedal)
{
    // The effect that ran when the last look ended: what the messages before
    // an upload met.
    static RunningEffect before;
    const QList<QByteArray>& received = pedal.application().receivedMessages();
    const bool anyUpload = std::any_of(received.begin(), received.end(), [](const QByteArray& m) {
        return PedalProtocol::isUpload(std::uint8_t(m.at(0)));
    });
    RunningEffect running = anyUpload ? before : RunningEffect::of(pedal.state().active());
    QStringList found;
    for (const QByteArray& message : received) {
        if (PedalProtocol::isUpload(std::uint8_t(message.at(0)))) {
            if (message.size() > PedalProtocol::ImageHeaderSize)
                running = RunningEffect::uploaded(message);
            continue;
        }
        if (const auto text = breach(message, running))
            found.append(*text);
    }
    pedal.forgetWhatWasReceived();
    before = RunningEffect::of(pedal.state().active());
    return found;
}
