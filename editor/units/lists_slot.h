#pragma once

#include "library/effect_lists.h"

struct EditorContext;
class EffectLibrary;

// Where the units find the effect lists. The main window attaches its
// browser; with none attached (the command line) an effect is chosen by its
// name in the catalogue's categories, with the same rules: the pedal's bank
// mode refuses an effect too large for a bank.
class ListsSlot : public EffectLists
{
public:
    ListsSlot(EditorContext& context, EffectLibrary& library);

    void attach(EffectLists* lists) { m_lists = lists; }

    bool LocatePedalEffect() override;
    bool selectEffect(const QString& name) override;
    void clearSelection() override;
    void markEffectsTooLargeForABank() override;

private:
    // The category that lists effect `name` becomes the library's current
    // one; false when none does.
    bool findCategoryOf(const QString& name);

    EditorContext& m_context;
    EffectLibrary& m_library;
    EffectLists* m_lists = nullptr;
};
