#pragma once

#include "params/parameter_panel_view.h"

struct EditorContext;
struct ParameterTables;

// Where the units find the parameter panel. The windows attach theirs; with
// none attached (the command line) nothing is shown and nothing previews
// another effect, so the tables alone follow the pedal.
class PanelSlot : public ParameterPanelView
{
public:
    PanelSlot(EditorContext& context, ParameterTables& tables);

    void attach(ParameterPanelView* panel) { m_panel = panel; }

    bool open(const QRect& mainWindowFrame, const QString& caption) override;
    bool isOpen() const override;
    void closePanel() override;
    void setCaption(const QString& caption) override;
    bool showsPedalEffect() const override;
    bool controlsEnabled() const override;
    void EnableDisableControls(bool enable) override;
    void showTables() override;
    void EnableRevCheckBoxes() override;
    void showPresetOrBankLabel() override;
    void applyPedalParameterChange(const QByteArray& bytes) override;

private:
    EditorContext& m_context;
    ParameterTables& m_tables;
    ParameterPanelView* m_panel = nullptr;
};
