#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

class Resources;

// The name the user sees and types: the file name without ".txt".
QString presetNameOf(const QString& fileName);

// One configuration file of a preset or backup folder, checked as Load
// Configuration checks it before it touches the pedal (all but the running
// effect and its version, which only a linked pedal knows).
struct PresetEntry
{
    QString path;
    QString fileName;
    QDateTime modified;
    std::uint32_t effectNumber = 0;
    // The catalogue's display name; empty when the file names no known effect.
    QString effectName;
    // Why the file cannot be loaded; empty when it can.
    QString damage;

    bool isDamaged() const { return !damage.isEmpty(); }
    QString presetName() const { return presetNameOf(fileName); }
};

// Reads and checks configuration files against the built-in catalogue and
// control descriptors; each effect's descriptor is read once.
class PresetCatalogue
{
public:
    // Configuration files end in ".txt", as Save Configuration writes them.
    static inline const QString Suffix = QStringLiteral(".txt");

    explicit PresetCatalogue(const Resources& resources);

    PresetEntry check(const QString& path);
    // Every ".txt" file of `folder`, by name; none when the folder does not
    // exist. A folder that cannot be read gives none either, and `unreadable`
    // (when given) receives why, in the system's words ("Permission denied").
    QList<PresetEntry> scan(const QString& folder, QString* unreadable = nullptr);

private:
    struct EffectShape
    {
        QString name;
        int parameters = 0;
        int readbacks = 0;
        QString problem;
    };
    const EffectShape& shapeOf(std::uint32_t effectNumber);
    void readCatalogue();

    const Resources& m_resources;
    bool m_catalogueRead = false;
    QString m_catalogueProblem;
    QStringList m_catalogue;
    QHash<std::uint32_t, EffectShape> m_shapes;
};
