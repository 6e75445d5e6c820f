/*
 * Fills the category and effect lists and turns a choice in them into the library's selection
 * state and the enabled state of the main window's controls. A category's resource is read into
 * the library's resourceLines, and the effect list is built from those lines, so a row in one
 * matches an index in the other. Choosing an effect records its name, compares it with the pedal's
 * effect and then calls the panel and information callbacks. Moving the highlight from code runs
 * neither click handler, which is why selectEffect calls both itself.
 */
#include "effect_browser.h"

#include "choice_list.h"
#include "core/dialogs.h"
#include "core/editor_context.h"
#include "core/main_window_view.h"
#include "library/effect_library.h"

#include <QKeyEvent>

EffectBrowser::EffectBrowser(EditorContext& context, EffectLibrary& library, MainWindowView& view,
                             ChoiceList* categories, ChoiceList* effects)
    : m_context(context), m_library(library), m_view(view), m_categories(categories),
      m_effects(effects)
{
    // Mouse clicks and keyboard choices share one handler for each list, so both have the same
    // effect. The event filter takes the arrow keys of the effect list before the list sees them.
    auto chooseCategory = [this](QListWidgetItem* item) { categoryClick(m_categories->row(item)); };
    connect(m_categories, &QListWidget::itemClicked, this, chooseCategory);
    connect(m_categories, &ChoiceList::itemChosen, this, chooseCategory);
    m_categories->setChoosesWhereItMoves(true);
    connect(m_effects, &QListWidget::itemClicked, this, &EffectBrowser::effetto_cliccato);
    connect(m_effects, &ChoiceList::itemChosen, this, &EffectBrowser::effetto_cliccato);
    m_effects->installEventFilter(this);
}

// The rows must keep the order of the Categories table, because categoryClick uses the row as an
// index into it.
void EffectBrowser::create_categories()
{
    for (const Category& category : EffectLibrary::Categories)
        m_categories->addItem(QString::fromLatin1(category.displayName));
}

// `index` must be a valid row of the Categories table; it is not checked here, so -1 for "no row"
// must not be passed.
void EffectBrowser::categoryClick(int index)
{
    const Category& category = EffectLibrary::Categories[size_t(index)];
    m_effects->clear();
    m_library.read_file_from_stream(QString::fromLatin1(category.listResource));
    get_effects_name();
    m_library.currentCategory = QString::fromLatin1(category.displayName);
    if (index == EffectLibrary::ImpulseResponseCategory)
        m_context.dialogs.showMessage(HowToLoadImpulseResponse);
    else
        m_view.setControlEnabled(MainControl::GetFxStored, true);
}

void EffectBrowser::get_effects_name()
{
    // The size test reads images into imageLines, so the list being shown stays.
    const QStringList names = m_library.resourceLines;
    // Constructing an item with the list as its parent appends it, and the list then owns it;
    // clear() deletes it.
    for (const QString& name : names)
        new QListWidgetItem(name, m_effects);
    markEffectsTooLargeForABank();
}

void EffectBrowser::effetto_cliccato(QListWidgetItem* item)
{
    if (!item)
        return;
    EditorState& state = m_context.state;
    // Live mode is ended before anything else, so this happens even when the chosen effect is then
    // refused as too large for a bank.
    if (state.liveOn && state.pedalLinked) {
        if (sendLiveOff)
            sendLiveOff();
        m_view.setLiveSwitch(false);
    }
    m_view.setControlEnabled(MainControl::LiveLabel, false);

    // A greyed effect is turned away before selectedEffectName is written, so the earlier
    // selection stays in the library. selectEffect relies on this to see that its choice was
    // refused.
    if (state.bankMode && !(item->flags() & Qt::ItemIsEnabled)) {
        if (closeParameterPanel)
            closeParameterPanel();
        m_context.dialogs.showMessage(NotInBankMode);
        m_view.setControlEnabled(MainControl::UploadSelectedEffect, false);
        m_view.setControlEnabled(MainControl::StoreSettings, false);
        return;
    }

    m_context.log.write(QStringLiteral("efx index :%1").arg(m_effects->row(item)));
    m_library.selectedEffectName = item->text();
    m_context.log.write(QStringLiteral("selected effect name: ") + m_library.selectedEffectName);
    if (!m_library.selectedEffectName.isEmpty())
        m_view.setControlEnabled(MainControl::GetFxInfo, true);

    // Settings can be requested only while the chosen effect is the one the pedal holds. With
    // another effect chosen, assigning and storing are disabled too.
    state.effectMatchesPedal = m_library.selectedEffectName == m_library.pedalEffectName;
    if (state.effectMatchesPedal) {
        m_view.setControlEnabled(MainControl::RequestSettings, true);
    } else {
        m_view.setControlEnabled(MainControl::RequestSettings, false);
        m_view.setControlEnabled(MainControl::Assign, false);
        m_view.setControlEnabled(MainControl::StoreSettings, false);
    }

    // The callbacks come after the selection and effectMatchesPedal are set, so they see the new
    // state. Each may be left unset.
    if (openParameterPanel)
        openParameterPanel();
    m_view.setControlEnabled(MainControl::LoadIR,
                             m_library.currentCategory == EffectLibrary::ImpulseResponse);
    m_view.setControlEnabled(MainControl::GetFxStored, true);
    m_view.setControlEnabled(MainControl::UploadSelectedEffect, true);
    if (refreshInformation)
        refreshInformation();
}

// The highlight stops at both ends of the list and does not wrap. With no current row (-1), Down
// goes to row 0 if the list has entries, and Up does nothing.
void EffectBrowser::move_up_or_down(int key)
{
    const int row = m_effects->currentRow();
    if (key == Qt::Key_Up) {
        m_context.log.write(QStringLiteral("arrow up pressed"));
        if (row > 0)
            m_effects->setCurrentRow(row - 1);
    } else if (key == Qt::Key_Down) {
        m_context.log.write(QStringLiteral("arrow down pressed"));
        if (row < m_effects->count() - 1)
            m_effects->setCurrentRow(row + 1);
    }
}

bool EffectBrowser::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_effects && event->type() == QEvent::KeyPress) {
        // Returning true ends the handling of the key here, so the list does not move the
        // highlight a second time. Other keys, Enter and Space among them, go on to ChoiceList.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            move_up_or_down(key);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Searches resourceLines, not the list widget, so the caller must have read the category's
// resource first. The effect row can be set only if the widget is already filled.
bool EffectBrowser::search_effect_name(int categoryIndex)
{
    const qsizetype k = m_library.resourceLines.indexOf(m_library.pedalEffectName);
    if (k < 0)
        return false;
    m_categories->setCurrentRow(categoryIndex);
    m_effects->setCurrentRow(int(k));
    return true;
}

bool EffectBrowser::LocatePedalEffect()
{
    for (int c = 0; c < int(EffectLibrary::Categories.size()); ++c) {
        m_effects->clear();
        // The display name leads to the list here: "Impulse Response" becomes "Impulse_Response",
        // which matches "impulse_response" because resource names ignore case.
        const QString list = EffectLibrary::format_resource_name(
            QString::fromLatin1(EffectLibrary::Categories[size_t(c)].displayName));
        m_library.read_file_from_stream(list);
        if (search_effect_name(c)) {
            m_library.read_file_from_stream(list);
            get_effects_name();
            // The row is set again because the effect list was still empty during the search.
            // Filling it reads images into imageLines only, so the index in resourceLines still
            // fits the rows.
            const qsizetype k = m_library.resourceLines.indexOf(m_library.pedalEffectName);
            m_effects->setCurrentRow(int(k));
            return true;
        }
    }
    // No category lists it: none stays highlighted over the empty effect list.
    m_categories->setCurrentRow(-1);
    m_categories->clearSelection();
    return false;
}

bool EffectBrowser::selectEffect(const QString& name)
{
    for (int c = 0; c < int(EffectLibrary::Categories.size()); ++c) {
        // Each category tried is really opened, with all that its click does, until one lists the
        // name. If none does, the last category stays listed.
        categoryClick(c);
        const QList<QListWidgetItem*> items = m_effects->findItems(name, Qt::MatchExactly);
        if (items.isEmpty())
            continue;
        m_effects->setCurrentItem(items.first());
        effetto_cliccato(items.first());
        // The handler gives no result, so the recorded name is compared: it differs when the
        // effect was refused.
        return m_library.selectedEffectName == name;
    }
    return false;
}

void EffectBrowser::clearSelection()
{
    m_categories->setCurrentRow(-1);
    m_categories->clearSelection();
    m_effects->clear();
    m_library.selectedEffectName.clear();
    m_view.setControlEnabled(MainControl::UploadSelectedEffect, false); // nothing to upload
}

void EffectBrowser::markEffectsTooLargeForABank()
{
    for (int row = 0; row < m_effects->count(); ++row) {
        QListWidgetItem* item = m_effects->item(row);
        // In preset mode the first test settles it and no image is read. In bank mode the limit
        // itself still fits: 5440 bytes pass, 5441 do not.
        const bool fits = !m_context.state.bankMode ||
                          m_library.get_effect_size(item->text()) <= EffectLibrary::BankImageLimit;
        if (!fits)
            m_context.log.write(QStringLiteral("size of %1 exceeds 5440 bytes").arg(item->text()));
        const Qt::ItemFlags usable = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // Both flags are set or cleared together and the item's other flags are kept.
        // effetto_cliccato tests the enabled flag to refuse an effect in bank mode.
        item->setFlags(fits ? item->flags() | usable : item->flags() & ~usable);
    }
}
