#pragma once

#include "ir/impulse_response_load.h"

#include <QList>
#include <QWidget>

#include <functional>

struct EditorContext;
class EffectLibrary;
class QLabel;

// "Load IR": asks for a WAV file, has ImpulseResponseLoad put it into the
// selected impulse-response effect's image, and shows the response that went
// into the pedal's slot.
class TformImpulseResponse : public QWidget
{
    Q_OBJECT

public:
    // The texts and figures by the names the window has always given them.
    static inline const QString& NotAnIrEffectText = ImpulseResponseLoad::NotAnIrEffectText;
    static constexpr int PedalSampleRate = ImpulseResponseLoad::PedalSampleRate;

    TformImpulseResponse(EditorContext& context, ImpulseResponseLoad& loader,
                         const EffectLibrary& library, QWidget* parent = nullptr);

    // Returns whether a response was loaded into irEffectImage.
    bool LoadImpulseResponse();
    void menuLoadIRClick() { LoadImpulseResponse(); }

    // The frame of the window this one opens below (set by the wiring: the main window).
    std::function<QRect()> openingBelow;

    QLabel* lblLength = nullptr;
    QLabel* lblWarning = nullptr;
    QWidget* waveform = nullptr;

private:
    void showResponse(const QString& effectName, const QList<qint32>& samples, int sampleRate);

    EditorContext& m_context;
    ImpulseResponseLoad& m_loader;
    const EffectLibrary& m_library;
};
