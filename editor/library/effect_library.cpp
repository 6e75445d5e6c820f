/*
 * Maps display names to resource names and reads text resources into two lists that callers share.
 * An image read for its size goes into a list of its own, so measuring an effect leaves the other
 * list as it was.
 */
#include "effect_library.h"

#include "core/debug_log.h"
#include "core/dialogs.h"

EffectLibrary::EffectLibrary(Resources resources, DebugLog& log, Dialogs& dialogs)
    : m_resources(std::move(resources)), m_log(log), m_dialogs(dialogs)
{
}

QString EffectLibrary::format_resource_name(const QString& displayName)
{
    // For example, "Big-X Fuzz+" becomes "Big_mult_Fuzzplus"; a lower-case "x" stays.
    QString name = displayName;
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    name.replace(QLatin1Char('+'), QLatin1String("plus"));
    name.replace(QLatin1Char('X'), QLatin1String("mult"), Qt::CaseSensitive);
    return name;
}

bool EffectLibrary::readInto(const QString& name, QStringList& lines)
{
    QString error;
    const auto read = m_resources.readLines(name, &error);
    if (!read) {
        m_dialogs.showMessage(QStringLiteral("Error loading resource: ") + error);
        return false;
    }
    lines = *read;
    return true;
}

bool EffectLibrary::read_file_from_stream(const QString& name)
{
    return readInto(name, resourceLines);
}

bool EffectLibrary::read_file_from_stream2(const QString& name)
{
    return readInto(name, imageLines);
}

std::uint16_t EffectLibrary::get_effect_size(const QString& displayName)
{
    const QString name = format_resource_name(displayName);
    m_log.write(QStringLiteral("resource name: ") + name);
    if (!read_file_from_stream2(name) || imageLines.isEmpty())
        return 0;
    // Two hex digits make one byte, so a first line of 10880 characters gives 5440.
    return std::uint16_t(imageLines.first().size() / 2);
}

QString EffectLibrary::catalogueEffectName(std::uint32_t number) const
{
    const auto list = m_resources.readLines(QStringLiteral("effect_list"));
    // The number is used directly as the line index: of three lines, 1 and 2 can be asked for,
    // while 0 and 3 give an empty name.
    if (!list || number == 0 || number >= std::uint32_t(list->size()))
        return {};
    return effectListName((*list)[qsizetype(number)]);
}
