#pragma once

#include "config_file.h"

#include <QByteArray>
#include <QString>

#include <chrono>

struct EditorContext;
struct ParameterTables;
class ConfigurationCommands;
class Resources;
class PedalReadback;
class UsbLink;

// Before the editor overwrites what the pedal holds (Erase Settings, a
// firmware upgrade, an upload, a configuration loaded), it reads the running
// effect's settings and keeps them as a configuration file in the Backups
// folder beside the presets, named by effect and time (BackupFiles). The
// newest Kept backups stay; older ones the editor wrote go. A backup that
// fails asks whether to go on.
class PedalBackups
{
public:
    static constexpr int Kept = 50;
    static inline const QString FailedQuestion =
        QStringLiteral("The settings the pedal holds could not be backed up before %1: %2\n"
                       "Go on without a backup?");

    PedalBackups(EditorContext& context, UsbLink& link, const Resources& resources,
                 const ParameterTables& tables, PedalReadback& readback,
                 const ConfigurationCommands& configurations);

    QString folder() const;
    // Backs up the pedal's settings before `action` (named in the question if
    // it fails); true when the action may go on. A pedal that is not linked,
    // or runs no effect the editor knows, has nothing to back up.
    bool backUpBefore(const QString& action);

    // Backs the pedal's settings up into `folder` (the Backups folder by
    // default); the error, or empty when the backup was written or there was
    // nothing to back up (lastBackup tells which).
    QString backUp(const QString& folder = {});
    // The file the last backup went to.
    QString lastBackup;

private:
    EditorContext& m_context;
    UsbLink& m_link;
    const Resources& m_resources;
    const ParameterTables& m_tables;
    PedalReadback& m_readback;
    const ConfigurationCommands& m_configurations;
};
