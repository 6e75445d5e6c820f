#pragma once

#include "presets/preset_catalogue.h"
#include "presets/preset_file_commands.h"
#include "presets/preset_folder_watcher.h"

#include <QWidget>

#include <functional>

struct EditorContext;
class ConfigurationCommands;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// "Preset Library": the configuration files of the preset folder and the
// automatic backups beside it, grouped by the effect each file names, with
// the damaged ones apart and the reason they cannot load. The list follows
// the folders as they change. Activating a file loads it through Load
// Configuration's checks; the buttons rename, trash, import and export.
class TformPresetLibrary : public QWidget
{
    Q_OBJECT

public:
    static inline const QString PresetsGroup = QStringLiteral("Presets");
    static inline const QString BackupsGroup = QStringLiteral("Backups");
    static inline const QString DamagedGroup = QStringLiteral("Damaged");
    // Shown in a group's row when its folder's files cannot be listed.
    static inline const QString UnreadableFolderText =
        QStringLiteral("The %1 folder %2 cannot be read: %3");
    enum Column { NameColumn, EffectColumn, ModifiedColumn, ProblemColumn };
    // A file item's path.
    static constexpr int PathRole = Qt::UserRole;

    TformPresetLibrary(EditorContext& context, const Resources& resources,
                       ConfigurationCommands& configurations, QWidget* parent = nullptr);

    // Shows the window with the folders as they are now.
    void open();
    // Reads both folders again and rebuilds the list, keeping the selection.
    // While a name is being edited the list waits for the edit to end.
    void rescan();
    // The selected file, or empty when a group or nothing is selected.
    QString selectedPath() const;
    void selectPath(const QString& path);

    void loadSelected();
    void renameSelected();
    void deleteSelected();
    void importFile();
    void exportSelected();

    // The frame of the window this one opens below (set by the wiring: the main window).
    std::function<QRect()> openingBelow;

    QLineEdit* edtSearch = nullptr;
    QTreeWidget* treePresets = nullptr;
    QPushButton* btnLoad = nullptr;
    QPushButton* btnRename = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnExport = nullptr;

private:
    // One group: the files of `folder` (`kind`: "preset" or "backup").
    void fill(QTreeWidgetItem* group, const QString& kind, const QString& folder);
    void applySearch();
    void selectionChanged();
    void nameEdited(QTreeWidgetItem* item, int column);
    // True while the user types a new name into the list.
    bool editingName() const;

    EditorContext& m_context;
    ConfigurationCommands& m_configurations;
    PresetCatalogue m_catalogue;
    PresetFileCommands m_files;
    PresetFolderWatcher m_watcher;
    bool m_rescanAfterEdit = false;
};
