#pragma once

#include <QString>

class Dialogs;
class PresetCatalogue;

// Rename, move to the trash, import and export of configuration files. Each
// asks or tells the user through the dialogs; none overwrites or deletes a
// file the user did not name for it.
class PresetFileCommands
{
public:
    // `presetFolder` receives imported files.
    PresetFileCommands(Dialogs& dialogs, PresetCatalogue& catalogue, QString presetFolder);

    // The file name for a name the user typed, ".txt" added when missing;
    // empty, with the reason, when it is no plain file name of one folder.
    static QString fileNameFor(const QString& typed, QString* reason);

    // Renames within the file's folder; never over an existing file. The new
    // path, or empty when the name was refused or the rename failed.
    QString rename(const QString& path, const QString& typed);
    // After a Yes, to the desktop's trash; deleted only after a second Yes
    // when the trash would not take it. Whether the file is gone.
    bool moveToTrash(const QString& path);
    // Copies a chosen file in once it passes the checks of Load; the new path,
    // or empty.
    QString importFile();
    // Copies the file to a place the user chooses.
    bool exportFile(const QString& path);

private:
    Dialogs& m_dialogs;
    PresetCatalogue& m_catalogue;
    QString m_presetFolder;
};
