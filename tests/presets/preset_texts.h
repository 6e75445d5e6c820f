#pragma once

// Configuration texts for the library's tests: a good file of a catalogue
// effect, shaped by its built-in control descriptor, and ways to damage one.

#include "config/config_file.h"
#include "library/descriptor.h"
#include "library/effect_library.h"
#include "library/resources.h"

#include <QFile>
#include <QTest>

namespace PresetTexts {

inline const QByteArray ByteOrderMark = "\xEF\xBB\xBF";

// A configuration of catalogue effect `number` ("Tape Echo" is 2, "Brass Fuzz" 1)
// with every value at `value`, as Save Configuration writes it.
inline QString good(std::uint32_t number, std::uint32_t value = 100)
{
    const Resources resources;
    const QStringList catalogue = resources.readLines("effect_list").value();
    const QString line = catalogue.value(qsizetype(number));
    const QString name = line.mid(line.indexOf(':') + 1);
    const auto descriptor = parseControlDescriptor(
        resources.readLines(EffectLibrary::format_resource_name(name) + "_ctrls").value());
    Configuration c;
    c.effectNumber = number;
    c.effectVersion = 1;
    for (int i = 0; i < descriptor->numParameters; ++i) {
        c.words << (value << 13);
        c.assignments << 0xFF;
        c.reverse << QLatin1Char('0');
    }
    for (int j = 0; j < descriptor->numReadbacks; ++j)
        c.leds << 0xFF;
    return configurationText(c);
}

// The text with its line `index` (0-based) replaced.
inline QString withLine(const QString& text, int index, const QString& line)
{
    QStringList lines = text.split('\r');
    lines[index] = line;
    return lines.join('\r');
}

inline bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
inline bool write(const QString& path, const QString& text)
{
    return write(path, ByteOrderMark + text.toUtf8());
}

} // namespace PresetTexts
