/*
 * Forwards every call to the attached panel and, with none attached, gives a fixed answer or does
 * nothing, except that parameter changes from the pedal still reach the tables.
 */
#include "panel_slot.h"

#include "core/editor_context.h"
#include "params/parameter_tables.h"

PanelSlot::PanelSlot(EditorContext& context, ParameterTables& tables)
    : m_context(context), m_tables(tables)
{
}

// Without a panel this reports success, so a caller that stops on a failed open carries on;
// isOpen() still answers false afterwards.
bool PanelSlot::open(const QRect& mainWindowFrame, const QString& caption)
{
    return !m_panel || m_panel->open(mainWindowFrame, caption);
}

bool PanelSlot::isOpen() const
{
    return m_panel && m_panel->isOpen();
}

void PanelSlot::closePanel()
{
    if (m_panel)
        m_panel->closePanel();
}

void PanelSlot::setCaption(const QString& caption)
{
    if (m_panel)
        m_panel->setCaption(caption);
}

bool PanelSlot::showsPedalEffect() const
{
    return !m_panel || m_panel->showsPedalEffect();
}

bool PanelSlot::controlsEnabled() const
{
    return m_panel && m_panel->controlsEnabled();
}

void PanelSlot::EnableDisableControls(bool enable)
{
    if (m_panel)
        m_panel->EnableDisableControls(enable);
}

void PanelSlot::showTables()
{
    if (m_panel)
        m_panel->showTables();
}

void PanelSlot::EnableRevCheckBoxes()
{
    if (m_panel)
        m_panel->EnableRevCheckBoxes();
}

void PanelSlot::showPresetOrBankLabel()
{
    if (m_panel)
        m_panel->showPresetOrBankLabel();
}

void PanelSlot::applyPedalParameterChange(const QByteArray& bytes)
{
    // With a panel the bytes go to it alone, and this slot does not touch the tables itself.
    if (m_panel) {
        m_panel->applyPedalParameterChange(bytes);
        return;
    }
    QString ignored;
    m_tables.takePedalChange(bytes, &ignored);
    if (!ignored.isEmpty())
        m_context.log.write(ignored);
}
