#pragma once

#include "library/effect_lists.h"

#include <QObject>

#include <functional>

struct EditorContext;
class ChoiceList;
class EffectLibrary;
class MainWindowView;
class QListWidgetItem;

// The main window's effect browser: the category list and the effect list,
// what a click in either does, and the look-up that puts the pedal's own
// effect back into the lists after a read-back. The keyboard chooses as a
// click does: in the category list every move of the highlight chooses the
// category it lands on, so the effects listed are always the highlighted
// category's; in the effect list the arrows only move the highlight (choosing
// an effect opens its panel and turns Live off) and Enter or Space chooses.
class EffectBrowser : public QObject, public EffectLists
{
    Q_OBJECT

public:
    static inline const QString HowToLoadImpulseResponse =
        QStringLiteral("How to load an impulse response:\r\n"
                       "1) Select an IR load algorithm in Impulse Response category\r\n"
                       "2) Go to File and click Load IR, choose the desired WAV file\r\n"
                       "3) Click UPLOAD SELECTED EFFECT button\r\n"
                       "Works best with 48kHz sampling rate at a bitrate of 24 or 32 bit");

    EffectBrowser(EditorContext& context, EffectLibrary& library, MainWindowView& view,
                  ChoiceList* categories, ChoiceList* effects);

    void create_categories();
    void categoryClick(int index);

    // Fills the effect list from resourceLines, greying in bank mode every
    // effect whose image a bank cannot hold.
    void get_effects_name();
    void effetto_cliccato(QListWidgetItem* item);
    void move_up_or_down(int key);
    bool search_effect_name(int categoryIndex);
    bool LocatePedalEffect() override;
    // Effect `name` chosen as a click in its category's list chooses it; false
    // when no list holds it or it cannot be chosen (too large for a bank).
    bool selectEffect(const QString& name) override;
    // Nothing selected, no effect listed (FX Bank Mode chosen by the user).
    void clearSelection() override;
    // Greys the listed effects too large for a bank while the pedal is in
    // bank mode, and ungreys them in preset mode.
    void markEffectsTooLargeForABank() override;

    // The live message with live off (SendLiveMode), sent when another effect
    // is clicked while the pedal plays live.
    std::function<void()> sendLiveOff;
    // The parameter panel and the information window, owned elsewhere.
    std::function<void()> openParameterPanel;
    std::function<void()> closeParameterPanel;
    std::function<void()> refreshInformation;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    EditorContext& m_context;
    EffectLibrary& m_library;
    MainWindowView& m_view;
    ChoiceList* m_categories;
    ChoiceList* m_effects;
};
