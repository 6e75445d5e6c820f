/*
 * Turns configuration files into PresetEntry records that are either loadable or carry the first
 * reason they are not. A folder scan hands each matching file to check, which reads the text,
 * parses its header, looks up the shape of the effect it names, and only then parses the whole
 * text against that shape's counts. The effect list and the shapes are filled on first use and
 * kept as long as the object lives, failures included, so results depend on what the resources
 * gave the first time.
 */
#include "preset_catalogue.h"

#include "config/config_file.h"
#include "config/configuration_commands.h"
#include "library/descriptor.h"
#include "library/effect_library.h"
#include "library/resources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <dirent.h>
#endif

// Case is ignored and one suffix goes at most: "Lead.TXT" gives "Lead", "Lead.txt.txt" gives
// "Lead.txt".
QString presetNameOf(const QString& fileName)
{
    return fileName.endsWith(PresetCatalogue::Suffix, Qt::CaseInsensitive)
               ? fileName.chopped(PresetCatalogue::Suffix.size())
               : fileName;
}

// Holds a reference, so the resources must outlive the catalogue.
PresetCatalogue::PresetCatalogue(const Resources& resources) : m_resources(resources) {}

void PresetCatalogue::readCatalogue()
{
    if (m_catalogueRead)
        return;
    // Set before the read, so a failed read is not tried again; m_catalogueProblem then answers
    // for every effect.
    m_catalogueRead = true;
    QString error;
    const auto lines = m_resources.readLines(QStringLiteral("effect_list"), &error);
    if (lines)
        m_catalogue = *lines;
    else
        m_catalogueProblem = QStringLiteral("the effect catalogue cannot be read: ") + error;
}

// The reference points into m_shapes, and inserting another effect may invalidate it, so use it up
// before asking for the next shape.
const PresetCatalogue::EffectShape& PresetCatalogue::shapeOf(std::uint32_t effectNumber)
{
    auto found = m_shapes.constFind(effectNumber);
    if (found != m_shapes.constEnd())
        return *found;

    EffectShape shape;
    readCatalogue();
    // Number 0 is the catalogue's "empty" slot: no effect a pedal runs.
    if (!m_catalogueProblem.isEmpty()) {
        shape.problem = m_catalogueProblem;
    } else if (effectNumber == 0 || effectNumber >= std::uint32_t(m_catalogue.size())) {
        // The number is an index into the list: with 3 entries, 1 and 2 pass and 3 is refused,
        // which keeps the access below in bounds.
        shape.problem = QStringLiteral("line 1: effect number %1 is not in this editor's catalogue")
                            .arg(effectNumber);
    } else {
        shape.name = EffectLibrary::effectListName(m_catalogue[qsizetype(effectNumber)]);
        QString reason;
        const auto descriptor = effectDescriptor(m_resources, shape.name, &reason);
        if (descriptor) {
            shape.parameters = descriptor->numParameters;
            shape.readbacks = descriptor->numReadbacks;
        } else {
            shape.problem =
                QStringLiteral("the controls of \"%1\" cannot be read: %2").arg(shape.name, reason);
        }
    }
    // A shape with a problem is stored too, so later files of that effect get the same answer
    // without another read.
    return *m_shapes.insert(effectNumber, shape);
}

PresetEntry PresetCatalogue::check(const QString& path)
{
    const QFileInfo info(path);
    PresetEntry entry;
    entry.path = info.absoluteFilePath();
    entry.fileName = info.fileName();
    entry.modified = info.lastModified();

    QString error;
    const QString text = ConfigurationCommands::readConfigurationFile(path, &error);
    if (!error.isEmpty()) {
        entry.damage = error;
        return entry;
    }
    ConfigurationError fault;
    // Captures the fault by reference, so it words whatever the latest parser call left there.
    const auto lineAndReason = [&fault] {
        return QStringLiteral("line %1: %2").arg(fault.line).arg(fault.reason);
    };
    const auto header = readConfigurationHeader(text, fault);
    if (!header) {
        entry.damage = lineAndReason();
        return entry;
    }
    // The digits are hexadecimal, "1A" being 26. Text that does not convert gives 0, which shapeOf
    // refuses.
    entry.effectNumber = header->effectNumber.toUInt(nullptr, 16);
    const EffectShape& shape = shapeOf(entry.effectNumber);
    if (!shape.problem.isEmpty()) {
        entry.damage = shape.problem;
        return entry;
    }
    entry.effectName = shape.name;
    // Compared before the full parse, so that the message can name both counts and the effect.
    const int count = int(header->parameterCount.toUInt(nullptr, 16));
    if (count != shape.parameters) {
        entry.damage = QStringLiteral("line 3: %1: the file holds %2, \"%3\" has %4")
                           .arg(ConfigurationCommands::WrongCountText)
                           .arg(count)
                           .arg(shape.name)
                           .arg(shape.parameters);
        return entry;
    }
    if (!readConfiguration(text, shape.parameters, shape.readbacks, fault))
        entry.damage = lineAndReason();
    return entry;
}

namespace {

// Why `folder`'s entries cannot be listed; empty when they can, or when there
// is no folder at all.
QString whyUnreadable(const QString& folder)
{
#ifdef Q_OS_UNIX
    DIR* entries = ::opendir(QFile::encodeName(folder).constData());
    if (entries) {
        ::closedir(entries);
        return {};
    }
    // errno has to be read before another call can change it. A missing folder counts as no
    // problem here, and scan then returns an empty list for it.
    return errno == ENOENT ? QString() : QString::fromLocal8Bit(std::strerror(errno));
#else
    const QDir dir(folder);
    return !dir.exists() || dir.isReadable() ? QString() : QStringLiteral("it is not readable");
#endif
}

} // namespace

QList<PresetEntry> PresetCatalogue::scan(const QString& folder, QString* unreadable)
{
    QList<PresetEntry> entries;
    const QDir dir(folder);
    if (const QString why = whyUnreadable(folder); !why.isEmpty()) {
        if (unreadable)
            *unreadable = why;
        return entries;
    }
    if (!dir.exists())
        return entries;
    // Without QDir::CaseSensitive the pattern also matches "LEAD.TXT". Hidden and System bring in
    // dot files and, on Unix, pipes, so these go through check as well instead of being passed
    // over.
    const QFileInfoList files =
        dir.entryInfoList({QLatin1Char('*') + Suffix}, QDir::Files | QDir::Hidden | QDir::System,
                          QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : files)
        entries << check(file.filePath());
    return entries;
}
