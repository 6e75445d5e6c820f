#pragma once

#include "fake_usb_backend.h"

#include "library/descriptor.h"
#include "library/effect_library.h"
#include "protocol/settings_block.h"

// Teaches a scripted bus what a pedal running the catalogue's effect 1 with
// firmware 5 answers the read-back that follows a link: its effect, then
// settings that are all zero. Returns the settings request it answers.
inline QByteArray answerTheReadBack(FakeUsbBackend& bus)
{
    bus.replies[QByteArray::fromHex("0600")] = "1\r\n1\r\n1\r\n5\r\n";
    const Resources data;
    const QString name =
        EffectLibrary::format_resource_name(data.readLines("effect_list")->at(1).section(':', 1));
    const int n = parseControlDescriptor(*data.readLines(name + "_ctrls"))->numParameters;
    QByteArray settings;
    for (int i = 0; i < SettingsBlockLayout(n).size(); ++i)
        settings += "0\r\n";
    const QByteArray request = QByteArray(1, char(0x02)) + char(n);
    bus.replies[request] = settings;
    return request;
}
