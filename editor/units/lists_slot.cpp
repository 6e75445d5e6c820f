/*
 * Forwards each request about the effect lists to the attached object or, with none attached,
 * works directly on the library's category listings and selection fields.
 */
#include "lists_slot.h"

#include "core/dialogs.h"
#include "core/editor_context.h"
#include "library/effect_library.h"

ListsSlot::ListsSlot(EditorContext& context, EffectLibrary& library)
    : m_context(context), m_library(library)
{
}

bool ListsSlot::findCategoryOf(const QString& name)
{
    // Categories are tried in order and the first listing that holds the name wins; one that
    // cannot be read is skipped. With no match, currentCategory keeps its old value.
    for (const Category& category : EffectLibrary::Categories) {
        if (!m_library.read_file_from_stream(QString::fromLatin1(category.listResource)))
            continue;
        if (m_library.resourceLines.contains(name)) {
            m_library.currentCategory = QString::fromLatin1(category.displayName);
            return true;
        }
    }
    return false;
}

bool ListsSlot::LocatePedalEffect()
{
    if (m_lists)
        return m_lists->LocatePedalEffect();
    return findCategoryOf(m_library.pedalEffectName);
}

bool ListsSlot::selectEffect(const QString& name)
{
    if (m_lists)
        return m_lists->selectEffect(name);
    if (!findCategoryOf(name))
        return false;
    // The size counts only in bank mode, and an effect of exactly BankImageLimit still passes. A
    // refusal returns before selectedEffectName changes, so the earlier selection stands.
    if (m_context.state.bankMode &&
        m_library.get_effect_size(name) > EffectLibrary::BankImageLimit) {
        m_context.dialogs.showMessage(NotInBankMode);
        return false;
    }
    m_library.selectedEffectName = name;
    m_context.log.write(QStringLiteral("selected effect name: ") + name);
    m_context.state.effectMatchesPedal = name == m_library.pedalEffectName;
    return true;
}

void ListsSlot::clearSelection()
{
    if (m_lists)
        m_lists->clearSelection();
    else
        m_library.selectedEffectName.clear();
}

void ListsSlot::markEffectsTooLargeForABank()
{
    if (m_lists)
        m_lists->markEffectsTooLargeForABank();
}
