/*
 * Shows a searchable tree of files, in levels of folder group, effect and file, with buttons that
 * act on the selected file. The path stored under PathRole in a row's name cell marks it as a
 * file; heading rows have none, so the handlers test for an empty path before acting. open()
 * starts the folder watch and calls rescan(), which rebuilds the tree through fill(), then
 * restores the selection and the search filter. The watcher, a rename, a deletion or an import
 * leads to the next rescan. Loading goes through ConfigurationCommands, the other file operations
 * through PresetFileCommands.
 */
#include "tform_preset_library.h"

#include "config/configuration_commands.h"
#include "core/editor_context.h"
#include "core/plain_text.h"
#include "placement/screen_placement.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// `parent` owns the button; `row` only places it.
QPushButton* button(QWidget* parent, QLayout* row, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    row->addWidget(b);
    return b;
}

// Leaves out Qt::ItemIsEditable, so F2 cannot rename a heading, and sets no path, so
// selectedPath() is empty while one is selected.
QTreeWidgetItem* groupItem(QTreeWidgetItem* parent, const QString& text)
{
    auto* item = new QTreeWidgetItem(parent, {text});
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}
} // namespace

// m_files is built from m_catalogue, so the class has to keep declaring the catalogue before it:
// members are initialised in declaration order.
TformPresetLibrary::TformPresetLibrary(EditorContext& context, const Resources& resources,
                                       ConfigurationCommands& configurations, QWidget* parent)
    : QWidget(parent), m_context(context), m_configurations(configurations), m_catalogue(resources),
      m_files(context.dialogs, m_catalogue, configurations.configurationFolder())
{
    setObjectName(QStringLiteral("formPresetLibrary"));
    setWindowTitle(QStringLiteral("Preset Library"));
    resize(640, 480);

    edtSearch = new QLineEdit(this);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setPlaceholderText(QStringLiteral("Search by name or effect"));
    edtSearch->setAccessibleName(QStringLiteral("Search"));
    edtSearch->setClearButtonEnabled(true);

    treePresets = new QTreeWidget(this);
    treePresets->setObjectName(QStringLiteral("treePresets"));
    treePresets->setAccessibleName(QStringLiteral("Presets"));
    treePresets->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Effect"),
                                  QStringLiteral("Modified"), QStringLiteral("Problem")});
    // selectedPath() and renameSelected() look only at the first selected item, which relies on
    // single selection.
    treePresets->setSelectionMode(QAbstractItemView::SingleSelection);
    // Double-click and Enter load; F2 or Rename edits the name.
    treePresets->setEditTriggers(QAbstractItemView::EditKeyPressed);
    // Whole names (a backup's carries its date); the problem takes what is left.
    treePresets->header()->setSectionResizeMode(NameColumn, QHeaderView::ResizeToContents);

    auto* buttons = new QHBoxLayout;
    btnLoad = button(this, buttons, "btnLoad", QStringLiteral("Load"));
    btnRename = button(this, buttons, "btnRename", QStringLiteral("Rename"));
    btnDelete = button(this, buttons, "btnDelete", QStringLiteral("Move to Trash"));
    buttons->addStretch();
    btnImport = button(this, buttons, "btnImport", QStringLiteral("Import..."));
    btnExport = button(this, buttons, "btnExport", QStringLiteral("Export..."));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(edtSearch);
    layout->addWidget(treePresets);
    layout->addLayout(buttons);

    connect(edtSearch, &QLineEdit::textChanged, this, &TformPresetLibrary::applySearch);
    connect(treePresets, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        if (!item->data(NameColumn, PathRole).toString().isEmpty())
            loadSelected();
    });
    connect(treePresets, &QTreeWidget::itemSelectionChanged, this,
            &TformPresetLibrary::selectionChanged);
    // itemChanged also fires when code sets a text or the path, so rescan() and nameEdited() block
    // the tree's signals while they write to items.
    connect(treePresets, &QTreeWidget::itemChanged, this, &TformPresetLibrary::nameEdited);
    // A change seen while a name was edited is shown once the edit has ended.
    connect(treePresets->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
        // Queued so that the view can finish closing the editor first; a direct call could still
        // find it in place and put the rescan off again.
        if (m_rescanAfterEdit)
            QMetaObject::invokeMethod(this, &TformPresetLibrary::rescan, Qt::QueuedConnection);
    });
    connect(btnLoad, &QPushButton::clicked, this, &TformPresetLibrary::loadSelected);
    connect(btnRename, &QPushButton::clicked, this, &TformPresetLibrary::renameSelected);
    connect(btnDelete, &QPushButton::clicked, this, &TformPresetLibrary::deleteSelected);
    connect(btnImport, &QPushButton::clicked, this, &TformPresetLibrary::importFile);
    connect(btnExport, &QPushButton::clicked, this, &TformPresetLibrary::exportSelected);
    connect(&m_watcher, &PresetFolderWatcher::changed, this, [this] {
        // A hidden window skips the work, since open() scans again anyway.
        if (isVisible())
            rescan();
    });
    selectionChanged();
}

void TformPresetLibrary::open()
{
    // Created first so that the watcher can watch the folder itself. The backup folder is not
    // created here; while it is missing the watcher falls back to its parent.
    QDir().mkpath(m_configurations.configurationFolder());
    m_watcher.watch({m_configurations.configurationFolder(), m_configurations.backupFolder()});
    rescan();
    // A window that is already visible stays where the user put it. openingBelow may be unset, and
    // calling an empty std::function would throw.
    if (!isVisible() && openingBelow)
        ScreenPlacement::openBeside(*this, openingBelow(), WindowPlacement::Side::Below);
    show();
    raise();
    activateWindow();
}

bool TformPresetLibrary::editingName() const
{
    // While a name is typed its editor stands in the item's place.
    const QModelIndex current = treePresets->currentIndex();
    // The current cell can lie in any column, so the lookup moves to the name cell of the same
    // row.
    return current.isValid() && treePresets->indexWidget(current.siblingAtColumn(NameColumn));
}

void TformPresetLibrary::rescan()
{
    // Rebuilding would drop the editor of a rename under way, and the letters
    // typed next would pick another preset, which Enter would load.
    if (editingName()) {
        m_rescanAfterEdit = true;
        return;
    }
    m_rescanAfterEdit = false;
    // Taken before clear() deletes the items. The path, unlike an item pointer, can be looked up
    // again in the new tree.
    const QString selected = selectedPath();
    {
        // Without this, each text set by fill() would reach nameEdited() as if the user had typed
        // it.
        const QSignalBlocker quiet(treePresets);
        treePresets->clear();
        fill(groupItem(treePresets->invisibleRootItem(), PresetsGroup), QStringLiteral("preset"),
             m_configurations.configurationFolder());
        fill(groupItem(treePresets->invisibleRootItem(), BackupsGroup), QStringLiteral("backup"),
             m_configurations.backupFolder());
        treePresets->expandAll();
    }
    for (int column : {EffectColumn, ModifiedColumn})
        treePresets->resizeColumnToContents(column);
    selectPath(selected);
    // The new rows all start visible, so the text still in the search box has to be applied again.
    applySearch();
    selectionChanged();
}

// Works in two passes: the first collects the effect names and creates their headings in sorted
// order, the second hangs each file under its heading. Files of effects Reverb and Chorus plus a
// damaged one give Chorus, Reverb, Damaged, whatever order the scan returned.
void TformPresetLibrary::fill(QTreeWidgetItem* group, const QString& kind, const QString& folder)
{
    QString unreadable;
    const QList<PresetEntry> entries = m_catalogue.scan(folder, &unreadable);
    if (!unreadable.isEmpty()) {
        const QString text =
            UnreadableFolderText.arg(kind, QDir::toNativeSeparators(folder), unreadable);
        group->setText(ProblemColumn, text);
        group->setToolTip(ProblemColumn, plainToolTip(text));
        return;
    }
    // Effects by name, the damaged files after them: listed, never left out.
    QMap<QString, QTreeWidgetItem*> effects;
    QTreeWidgetItem* damaged = nullptr;
    for (const PresetEntry& entry : entries) {
        // Only the key matters here; the headings are made afterwards, when the map has all names
        // in order.
        if (!entry.isDamaged() && !effects.contains(entry.effectName))
            effects.insert(entry.effectName, nullptr);
    }
    for (auto it = effects.begin(); it != effects.end(); ++it)
        it.value() = groupItem(group, it.key());
    for (const PresetEntry& entry : entries) {
        QTreeWidgetItem* parent = nullptr;
        if (entry.isDamaged()) {
            // Created at the first damaged file, so the heading appears only when needed and comes
            // after the effects, which all exist by now.
            if (!damaged)
                damaged = groupItem(group, DamagedGroup);
            parent = damaged;
        } else {
            parent = effects.value(entry.effectName);
        }
        auto* item = new QTreeWidgetItem(parent);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        item->setText(NameColumn, entry.presetName());
        item->setData(NameColumn, PathRole, entry.path);
        // Names and contents are the files' own: their tooltips never read markup.
        item->setToolTip(NameColumn, plainToolTip(entry.path));
        item->setText(EffectColumn, entry.effectName);
        item->setText(ModifiedColumn, entry.modified.toString(QStringLiteral("yyyy-MM-dd hh:mm")));
        item->setText(ProblemColumn, entry.damage);
        item->setToolTip(ProblemColumn, plainToolTip(entry.damage));
    }
    // An unreadable folder has returned above, so "(none)" stands only for a scan that reported no
    // error and found nothing.
    group->setText(EffectColumn, entries.isEmpty() ? QStringLiteral("(none)") : QString());
}

// Matches name or effect, ignoring case: "rev" keeps a file named Hall whose effect is Reverb. An
// empty box shows everything, because every string contains the empty one. The two top groups are
// never hidden.
void TformPresetLibrary::applySearch()
{
    const QString wanted = edtSearch->text().trimmed();
    const auto matches = [&wanted](const QTreeWidgetItem* file) {
        return file->text(NameColumn).contains(wanted, Qt::CaseInsensitive) ||
               file->text(EffectColumn).contains(wanted, Qt::CaseInsensitive);
    };
    for (int g = 0; g < treePresets->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = treePresets->topLevelItem(g);
        for (int e = 0; e < group->childCount(); ++e) {
            QTreeWidgetItem* effect = group->child(e);
            bool any = false;
            for (int f = 0; f < effect->childCount(); ++f) {
                const bool shown = matches(effect->child(f));
                effect->child(f)->setHidden(!shown);
                any = any || shown;
            }
            // A heading goes when none of its files is shown.
            effect->setHidden(!any);
        }
    }
    // Hiding a row does not deselect it, so the buttons are brought up to date here.
    selectionChanged();
}

QString TformPresetLibrary::selectedPath() const
{
    const QList<QTreeWidgetItem*> items = treePresets->selectedItems();
    // A file hidden by the search counts as not selected, so no button can act on a row the user
    // cannot see.
    if (items.isEmpty() || items.first()->isHidden())
        return {};
    return items.first()->data(NameColumn, PathRole).toString();
}

void TformPresetLibrary::selectPath(const QString& path)
{
    for (QTreeWidgetItemIterator it(treePresets); *it; ++it) {
        // Headings have an empty path too; without the first test an empty `path` would select the
        // first group.
        if (!path.isEmpty() && (*it)->data(NameColumn, PathRole).toString() == path) {
            treePresets->setCurrentItem(*it);
            return;
        }
    }
    treePresets->clearSelection();
}

// Import is left out because it needs no selected file.
void TformPresetLibrary::selectionChanged()
{
    const bool file = !selectedPath().isEmpty();
    for (QPushButton* b : {btnLoad, btnRename, btnDelete, btnExport})
        b->setEnabled(file);
}

void TformPresetLibrary::loadSelected()
{
    const QString path = selectedPath();
    if (!path.isEmpty())
        m_configurations.loadConfigurationFile(path);
}

// Only opens the editor in the list; the file is renamed in nameEdited() when the new text is
// committed. A non-empty selectedPath() also guarantees that items.first() exists.
void TformPresetLibrary::renameSelected()
{
    const QList<QTreeWidgetItem*> items = treePresets->selectedItems();
    if (!selectedPath().isEmpty())
        treePresets->editItem(items.first(), NameColumn);
}

// Runs for any changed cell, so other columns and headings are turned away first. The stored path
// still names the file as it is on disk, and the old name is derived from it.
void TformPresetLibrary::nameEdited(QTreeWidgetItem* item, int column)
{
    const QString path = item->data(NameColumn, PathRole).toString();
    if (column != NameColumn || path.isEmpty())
        return;
    const QString typed = item->text(NameColumn);
    const QString before = presetNameOf(QFileInfo(path).fileName());
    if (typed == before)
        return;
    const QString renamed = m_files.rename(path, typed);
    {
        // Writing the text or path back would otherwise emit itemChanged and enter this method
        // again.
        const QSignalBlocker quiet(treePresets);
        if (renamed.isEmpty()) {
            item->setText(NameColumn, before);
            return;
        }
        // Stored before the rescan, which reads the selected path from the item and so finds the
        // renamed file again.
        item->setData(NameColumn, PathRole, renamed);
    }
    // Rebuilt once this signal has returned: the item is still in use now.
    QMetaObject::invokeMethod(this, &TformPresetLibrary::rescan, Qt::QueuedConnection);
}

void TformPresetLibrary::deleteSelected()
{
    const QString path = selectedPath();
    if (!path.isEmpty() && m_files.moveToTrash(path))
        rescan();
}

void TformPresetLibrary::importFile()
{
    const QString imported = m_files.importFile();
    if (imported.isEmpty())
        return;
    // The new row must exist before it can be selected. selectPath() compares whole strings, hence
    // the absolute path.
    rescan();
    selectPath(QFileInfo(imported).absoluteFilePath());
}

void TformPresetLibrary::exportSelected()
{
    const QString path = selectedPath();
    if (!path.isEmpty())
        m_files.exportFile(path);
}
