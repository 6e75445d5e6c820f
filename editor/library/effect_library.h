#pragma once

#include "resources.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

class DebugLog;
class Dialogs;

// One entry of the category table: the name the user sees and its list.
struct Category
{
    const char* displayName;
    const char* listResource;
};

// The effect library: the catalogue and category lists built into the editor,
// the naming rule that leads from a display name to an effect's data, and the
// selection state that the panel, upload, read-back and IR loading share.
class EffectLibrary
{
public:
    static constexpr std::array<Category, 7> Categories{{
        {"Gain", "gain"},
        {"Modulation", "modulation"},
        {"Synthesis", "synthesis"},
        {"Filter", "filter"},
        {"Dynamic", "dynamic"},
        {"Impulse Response", "impulse_response"},
        {"Other", "other"},
    }};
    static constexpr int ImpulseResponseCategory = 5;
    static inline const QString ImpulseResponse = QStringLiteral("Impulse Response");
    // The largest image a bank of the pedal holds.
    static constexpr int BankImageLimit = 5440;

    EffectLibrary(Resources resources, DebugLog& log, Dialogs& dialogs);

    // Display name to resource name: blank and "-" become "_", "+" becomes
    // "plus", an upper-case "X" becomes "mult".
    static QString format_resource_name(const QString& displayName);
    // The display name in a line of the effect list ("<number>:<name>").
    static QString effectListName(const QString& line)
    {
        return line.mid(line.indexOf(QLatin1Char(':')) + 1);
    }

    // Read a text resource into resourceLines / imageLines. On failure the
    // message is shown and the lines keep what they held; the result says so.
    bool read_file_from_stream(const QString& name);
    bool read_file_from_stream2(const QString& name);
    // The byte size of an effect's image (half its hex text).
    std::uint16_t get_effect_size(const QString& displayName);

    const Resources& resources() const { return m_resources; }
    // The catalogue's display name of effect `number`; empty when it has none.
    QString catalogueEffectName(std::uint32_t number) const;

    QStringList resourceLines;
    QStringList imageLines;
    QString selectedEffectName;
    QString pedalEffectName;
    QString currentCategory;
    // The selected IR effect's image with a loaded impulse response in its slot.
    QString irEffectImage;
    // The effect irEffectImage was built for: it is uploaded for that one only.
    QString irImageEffect;

private:
    bool readInto(const QString& name, QStringList& lines);

    Resources m_resources;
    DebugLog& m_log;
    Dialogs& m_dialogs;
};
