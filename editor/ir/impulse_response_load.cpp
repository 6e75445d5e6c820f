/*
 * Builds an effect image that carries the impulse response of a WAV file, and reports the outcome
 * as a value as well as through Dialogs. The path runs from the effect's slot through opening,
 * size check and decoding to the merge with the built-in image. Each step that can fail returns
 * before the library's irEffectImage and irImageEffect are written, so those two change together
 * or not at all.
 */
#include "impulse_response_load.h"

#include "core/dialogs.h"
#include "core/editor_context.h"
#include "core/regular_file.h"
#include "library/effect_library.h"
#include "protocol/hex_text.h"

#include <QFile>
#include <QFileInfo>

ImpulseResponseLoad::ImpulseResponseLoad(EditorContext& context, EffectLibrary& library)
    : m_context(context), m_library(library)
{
}

bool ImpulseResponseLoad::acceptsEffect(const QString& effectName)
{
    if (irSlotFor(effectName))
        return true;
    m_context.dialogs.showMessage(NotAnIrEffectText);
    return false;
}

IrLoadResult ImpulseResponseLoad::fileError(const QString& message)
{
    // The same text is shown and returned, with an empty response, so the caller need not show it
    // again.
    m_context.dialogs.showMessage(message);
    return {IrLoadOutcome::FileError, message, {}};
}

IrLoadResult ImpulseResponseLoad::load(const QString& effectName, const QString& wavPath)
{
    DebugLog& log = m_context.log;
    const auto slot = irSlotFor(effectName);
    // Checked here again, so load() does not depend on an earlier acceptsEffect().
    if (!slot) {
        m_context.dialogs.showMessage(NotAnIrEffectText);
        return {IrLoadOutcome::Refused, NotAnIrEffectText, {}};
    }
    const QString fileName = QFileInfo(wavPath).fileName();
    log.write(wavPath);
    log.write(fileName);
    QFile file;
    QString problem;
    if (!openRegularFile(file, wavPath, &problem))
        return fileError(QStringLiteral("Error loading file: ") + problem);
    // A file of exactly 8388608 bytes still passes; one byte more is refused.
    if (file.size() > MaxWavFileSize) {
        log.write(QStringLiteral("impulse response refused: %1 bytes").arg(file.size()));
        return fileError(QStringLiteral("The file %1 cannot be used: it is %2 bytes long, far "
                                        "more than an impulse response needs (at most %3). "
                                        "The impulse response loaded before stays.")
                             .arg(fileName)
                             .arg(file.size())
                             .arg(MaxWavFileSize));
    }
    // The read is bounded too, in case the file grows after the size check.
    const QByteArray bytes = file.read(MaxWavFileSize);
    log.write(QString::number(bytes.size()));
    log.write(bytesToHex(bytes.left(TracedWavBytes)) +
              (bytes.size() > TracedWavBytes ? QStringLiteral("...") : QString()));

    QString error;
    const auto ir = decodeImpulseResponse(bytes, slot->samples, error);
    if (!ir) {
        log.write(QStringLiteral("impulse response refused: ") + error);
        return fileError(QStringLiteral("The file %1 cannot be used: %2. The impulse response "
                                        "loaded before stays.")
                             .arg(fileName, error));
    }
    for (const QString& line : ir->headerLog)
        log.write(line);
    log.write(QStringLiteral("irdata: ") + bytesToHex(ir->rawSamples));
    // Eight characters a line; a shorter rest is logged as it is, so 20 characters give lines of
    // 8, 8 and 4.
    for (qsizetype at = 0; at < ir->words.size(); at += 8)
        log.write(ir->words.mid(at, 8));
    log.write(QStringLiteral("irdata swapped endianess: ") + ir->words);

    // The library says what went wrong with its own data.
    const QString imageName = EffectLibrary::format_resource_name(effectName);
    // No box is shown from here, the reason goes into the result alone. The empty check also
    // guards first() below, which needs at least one line.
    if (!m_library.read_file_from_stream(imageName) || m_library.resourceLines.isEmpty()) {
        return {IrLoadOutcome::FileError,
                QStringLiteral("The image of %1 could not be read.").arg(effectName),
                {}};
    }
    m_library.irEffectImage =
        mergeImpulseResponse(m_library.resourceLines.first(), *slot, ir->words);
    // Names the effect the image was built for; it must be set along with the image, or an upload
    // could match the image to the wrong effect.
    m_library.irImageEffect = effectName;
    log.write(m_library.irEffectImage);
    const QString message = QStringLiteral("Selected file data:\r\nName: %1\r\nSize: %2\r\n"
                                           "Sample rate: %3\r\nBits per sample: %4")
                                .arg(fileName)
                                .arg(bytes.size())
                                .arg(ir->sampleRate)
                                .arg(ir->bitsPerSample);
    m_context.dialogs.showMessage(message);
    return {IrLoadOutcome::Done, message, *ir};
}
