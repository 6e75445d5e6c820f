#pragma once

#include "wav_ir.h"

#include <QString>

struct EditorContext;
class EffectLibrary;

// How a load ended.
enum class IrLoadOutcome {
    Done,      // irEffectImage holds the effect's image with the response in its slot
    Refused,   // the effect has no impulse-response slot; no file was opened
    FileError, // the file cannot be read or used, or the effect's image could not be read
};

struct IrLoadResult
{
    IrLoadOutcome outcome = IrLoadOutcome::Done;
    // The text for the user: what was shown last through Dialogs, or the
    // reason where nothing was shown (an empty built-in image).
    QString message;
    // The response that went into the slot (Done only), for showing it.
    ImpulseResponse response;

    bool done() const { return outcome == IrLoadOutcome::Done; }
};

// "Load IR" without its window: reads a WAV file, decodes the samples the
// effect's slot takes, and builds irEffectImage in the effect library: the
// effect's built-in image with those words in its slot. Everything goes to
// the debug log; what the user is told goes through the context's Dialogs.
// A failed load leaves irEffectImage as it was.
//
// Nothing is sent to the pedal here. The upload stays with the caller:
// EffectUpload sends irEffectImage for the selected effect while the
// Impulse Response category is the current one and the image was built for
// that effect (irImageEffect), so the command line selects the effect it
// loaded into and uploads it as Upload Selected Effect does. The load itself
// is one read of at most MaxWavFileSize bytes and a decode: nothing waits
// and there is no progress to report.
class ImpulseResponseLoad
{
public:
    static inline const QString NotAnIrEffectText = QStringLiteral(
        "Load IR works with the effects of the Impulse Response category: select one of them "
        "first.");
    // The rate the pedal plays the response at.
    static constexpr int PedalSampleRate = 48000;
    // Far more than any impulse response needs (ten seconds of 96 kHz stereo
    // in 32-bit floats); a larger file is refused before it is read.
    static constexpr qint64 MaxWavFileSize = 8 * 1024 * 1024;
    // How much of a WAV file the debug log shows.
    static constexpr qsizetype TracedWavBytes = 256;

    ImpulseResponseLoad(EditorContext& context, EffectLibrary& library);

    // Whether `effectName` has an impulse-response slot; when it has none the
    // user is told so (NotAnIrEffectText).
    bool acceptsEffect(const QString& effectName);
    // Loads the WAV file at `wavPath` into the image of `effectName`.
    IrLoadResult load(const QString& effectName, const QString& wavPath);

private:
    IrLoadResult fileError(const QString& message);

    EditorContext& m_context;
    EffectLibrary& m_library;
};
