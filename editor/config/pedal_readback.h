#pragma once

#include "core/outcome.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

struct EditorContext;
struct ParameterTables;
class EffectLists;
class EffectLibrary;
class MainWindowView;
class PedalTimers;
class ReceivePath;
class SettingsCommands;
class ParameterPanelView;
class UsbLink;

// The editor never assumes what the pedal holds: it asks. Reads back the
// pedal's effect, effect version and firmware version, refuses firmware that
// is too old, opens the panel for the pedal's effect and applies the pedal's
// settings block to it.
class PedalReadback
{
public:
    static inline const QString NoEffectText = QStringLiteral("No effect found on pedal");
    static inline const QString UpgradeHintText =
        QStringLiteral("Go to Firmware Upgrade menu and select Firmware Upgrade Mode");

    PedalReadback(EditorContext& context, UsbLink& link, EffectLibrary& library,
                  ParameterTables& tables, MainWindowView& view, PedalTimers& timers, ReceivePath& receive,
                  EffectLists& browser, ParameterPanelView& panel, SettingsCommands& settings);

    // Reads the pedal's effect (and then its settings): NoAnswer when it did
    // not answer (or, probing quietly, answered as no pedal does); Refused
    // when its answer could not be read or its firmware is too old.
    Outcome getEffectFromPedal();
    void btnOpenEffectClick();
    bool CheckEffectReply(const QString& reply);
    bool LookUpPedalEffect();
    void receive_effect_number(std::uint16_t number);
    // False when no settings could be read (the panel keeps what it showed).
    bool RequestSettingsFromPedal();
    // The settings block of the pedal's effect, of `parameters` parameters,
    // read without touching the panel; nothing when the pedal did not answer.
    // The count is that of the effect refreshStaleEffect() leaves known.
    std::optional<QByteArray> readSettingsBlock(int parameters);
    // Asks the pedal which effect runs when an upload or a notice may have
    // changed it since it was last read; false when it still is not known.
    bool refreshStaleEffect();
    void receive_mode();

    std::int32_t pedalEffectNumber = 0;
    std::int32_t pedalEffectVersion = 0;
    // Set when a notice named another effect than the one whose version is known.
    bool pedalEffectVersionStale = false;
    std::int32_t pedalFirmwareVersion = 0;

private:
    // The catalogue's name of effect `number`, or a message and nothing.
    std::optional<QString> catalogueName(std::uint32_t number);
    // The pedal's effect becomes the selected one, with the Request button ready.
    void adoptPedalEffect(const QString& name, const QString& trace);
    // Sends the effect query and returns the pedal's answer (empty: none).
    QString queryEffect();
    // After an effect-number notice or an upload: the pedal's effect and its
    // version, read back.
    void readEffectVersion();
    // The pedal's effect is not known (no answer, an unreadable or unknown
    // one): the tables hold none, the selection is no longer the pedal's,
    // and a panel shows a preview until the pedal is asked again.
    void forgetPedalEffect();
    // The tables follow effect `number` (0: none) without a word to the user.
    void adoptEffectQuietly(std::uint32_t number);
    QString panelCaption() const;
    // The settings block just read, into the tables (and the mode and MIDI menus).
    void takeSettingsBlock();
    bool openPanelForPedalEffect();
    void refuseFirmware();

    EditorContext& m_context;
    UsbLink& m_link;
    EffectLibrary& m_library;
    ParameterTables& m_tables;
    MainWindowView& m_view;
    PedalTimers& m_timers;
    ReceivePath& m_receive;
    EffectLists& m_browser;
    ParameterPanelView& m_panel;
    SettingsCommands& m_settings;
};
