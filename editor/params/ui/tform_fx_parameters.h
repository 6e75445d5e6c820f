#pragma once

#include "ab_compare.h"
#include "panel_history.h"
#include "params/parameter_panel_view.h"
#include "params/parameter_tables.h"

#include "protocol/pedal_slots.h"

#include <QStringList>
#include <QWidget>

#include "library/descriptor.h"

#include <array>

struct EditorContext;
struct ParameterTables;
class EffectLibrary;
class MainWindowView;
class UsbLink;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;
class SwitchButton;

// The parameter panel: generated from the effect's control descriptor each
// time it is shown and emptied when it closes. It shows the parameter tables
// while its effect is the pedal's, and sends the user's changes; an effect the
// pedal does not run is a preview that shows and sends nothing of the pedal's. One row per parameter (name,
// control, assignment selector, reverse check box), then the bypass toggle,
// preset change (bank select) and one row per read-back with its LED.
// Layout in tform_fx_parameters.cpp, the parameter messages in
// parameter_messages.cpp, the assignments in assignments.cpp.
class TformFXParameters : public QWidget, public ParameterPanelView
{
    Q_OBJECT

public:
    static constexpr int rowTop = 10;
    static constexpr int rowHeight = 25;
    static constexpr int Width = 420;
    // The least a panel is shortened to on a low screen: a few rows and its scroll bar.
    static constexpr int MinimumHeight = 160;
    static inline const QStringList assignItems =
        ParameterTables::ParameterCodeNames + QStringList{"--"};
    static inline const QStringList switchAssignItems{"FS", "FL", "RMT", "--"};
    static inline const QStringList readbackItems =
        ParameterTables::LedCodeNames + QStringList{"--"};
    static constexpr int AssignNone = 12;
    static constexpr int SwitchAssignNone = 3;
    static constexpr int ReadbackNone = 4;
    static constexpr int SwitchAssignBase = 8; // "FS" is assignment code 8
    // What Page Up and Page Down move a pot by: a sixteenth of its travel.
    static constexpr int PotPageStep = 64;

    TformFXParameters(EditorContext& context, UsbLink& link, EffectLibrary& library,
                      ParameterTables& tables, MainWindowView& mainWindow,
                      QWidget* parent = nullptr);
    ~TformFXParameters() override;

    // What an opener does: (re)build the panel for the selected effect beside
    // the main window, with `caption`. False when the effect's descriptor
    // cannot be used (the user has been told why).
    bool open(const QRect& mainWindowFrame, const QString& caption) override;
    bool isOpen() const override { return isVisible(); }
    void closePanel() override { close(); }
    void setCaption(const QString& caption) override { setWindowTitle(caption); }
    bool controlsEnabled() const override { return isEnabled(); }
    // The effect whose panel is open; empty while closed.
    QString shownEffect;
    // "Bank Select" or "Preset Change", as the pedal's mode is now.
    void showPresetOrBankLabel() override;

    // Whether the controls of an effect are built (the panel was opened and not closed since).
    bool hasControls() const { return m_built; }
    // Whether the panel shows the effect the pedal runs (not a preview).
    bool showsPedalEffect() const override;
    // The shown effect's descriptor.
    const ControlDescriptor& descriptor() const { return m_descriptor; }
    void EnableDisableControls(bool enable) override;
    // Enabled only while it shows the pedal's effect with its settings known;
    // a preview and a panel still waiting for the pedal's values stay disabled.
    void setAllControlsEnabled(bool enable);
    void showSwitchState(int index);
    // Shows what the tables hold of the pedal's effect, sending nothing, and
    // enables the panel; a preview is left as it is.
    void showTables() override;

    // Parameter messages and pedal-side changes.
    void sendPot(int index);
    void sendSwitch(int index);
    void sendButton(int index);
    void sendMultiSwitch(int index);
    void setItems();
    // A control moved on the pedal: the tables follow, and the panel when it shows them.
    void applyPedalParameterChange(const QByteArray& bytes) override;

    // Assignments, reverse, read-back LEDs, bypass.
    void assignChanged(int index);
    void switchAssignChanged(bool bypassToggle);
    void readbackAssignChanged(int readback);
    void ReverseCheckBoxOnClick(int index);
    void EnableRevCheckBoxes() override;
    void DisableBypassAndPresetAssignInBankMode();
    void setParameterAssignments();
    void setReverseParameters();
    void setReadbackLEDs();

    // Undo and redo of the user's edits, and the A/B compare; both act only
    // while the panel shows the effect of a linked pedal (false otherwise).
    bool undoEdit();
    bool redoEdit();
    bool switchComparedSides();
    PanelHistory history;
    AbCompare compare{*this};

    // Controls of the panel now shown, by parameter index (null where none).
    std::array<QSlider*, ParameterSlots> potBars{};
    std::array<SwitchButton*, ParameterSlots> switchControls{};
    std::array<QPushButton*, ParameterSlots> buttonControls{};
    std::array<QComboBox*, ParameterSlots> multiSwitchBoxes{};
    std::array<QLabel*, ParameterSlots> nameLabels{};
    std::array<QLabel*, ParameterSlots> stateLabels{};
    std::array<QComboBox*, ParameterSlots> assignBoxes{};
    std::array<QCheckBox*, ParameterSlots> reverseCheckBoxes{};
    std::array<QLabel*, ReadbackSlots> readbackLabels{};
    std::array<QComboBox*, ReadbackSlots> readbackBoxes{};
    QLabel* bypassAssignLabel = nullptr;
    QComboBox* bypassAssignBox = nullptr;
    QLabel* presetAssignLabel = nullptr;
    QComboBox* presetAssignBox = nullptr;
    QFrame* separatorLine = nullptr;

    std::array<QString, ParameterSlots> switchOffTexts;
    std::array<QString, ParameterSlots> switchOnTexts;
    std::array<int, ParameterSlots> multiSwitchPositions{};
    std::array<std::uint8_t, ParameterSlots> isButton{};

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnShow();
    void OnClose();
    void createPots();
    void createSwitches();
    void createButton(int index, const QString& name);
    void createMultiSwitches();
    void createAssignBoxes();
    void createSeparatorLine();
    void createBypassAndPresetBoxes();
    void createReadbackBoxes();
    void createReverseCheckBoxes();
    // Tab goes down the rows, then through the assignments, bypass and preset,
    // read-backs and reverse boxes (panel_tab_order.cpp).
    void setTabOrderInReadingOrder();
    void destroyControls();
    QLabel* label(int row, int x, int width, const QString& text);
    // The name its row shows: what its assignment and reverse boxes are named after.
    QString parameterName(int index) const;
    void sendParameter(int index, int value, const char* kind);
    bool handlersHeldBack() const;
    // Sets controls from the tables without their handlers sending anything.
    template <typename Show> void showQuietly(Show show);
    // Whether a control set now sends its value to the pedal's running effect.
    bool editsReachThePedal() const;
    void trackEdits();

    EditorContext& m_context;
    UsbLink& m_link;
    EffectLibrary& m_library;
    ParameterTables& m_tables;
    MainWindowView& m_mainWindow;
    ControlDescriptor m_descriptor;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_rows = nullptr; // holds every control of the panel
    bool m_built = false;
    bool m_showingTables = false;
};
