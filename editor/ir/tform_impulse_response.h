#pragma once

#include <QList>
#include <QWidget>

#include <functional>

struct EditorContext;
class EffectLibrary;
class QLabel;

// "Load IR": reads a WAV file into the selected impulse-response effect's
// image, and shows the response that went into the pedal's slot.
class TformImpulseResponse : public QWidget
{
    Q_OBJECT

public:
    static inline const QString NotAnIrEffectText = QStringLiteral(
        "Load IR works with the effects of the Impulse Response category: select one of them "
        "first.");
    static constexpr int PedalSampleRate = 48000;
    // Far more than any impulse response needs (ten seconds of 96 kHz stereo
    // in 32-bit floats); a larger file is refused before it is read.
    static constexpr qint64 MaxWavFileSize = 8 * 1024 * 1024;
    // How much of a WAV file the debug log shows.
    static constexpr qsizetype TracedWavBytes = 256;

    TformImpulseResponse(EditorContext& context, EffectLibrary& library, QWidget* parent = nullptr);

    // Returns whether a response was loaded into irEffectImage.
    bool LoadImpulseResponse();
    void menuLoadIRClick() { LoadImpulseResponse(); }

    // The frame of the window this one opens below (set by the wiring: the main window).
    std::function<QRect()> openingBelow;

    QLabel* lblLength = nullptr;
    QLabel* lblWarning = nullptr;
    QWidget* waveform = nullptr;

private:
    void showResponse(const QList<qint32>& samples, int sampleRate);

    EditorContext& m_context;
    EffectLibrary& m_library;
};
