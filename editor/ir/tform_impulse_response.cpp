/*
 * Lets the user pick a WAV file for the selected effect, puts its samples into that effect's image
 * in the library, and draws the response in a window of its own. LoadImpulseResponse() does the
 * whole load and calls showResponse() once the image is stored, so a cancelled or failed load
 * leaves both the image and the drawn curve alone. The drawing is done by Waveform, which repaints
 * from its own list of samples.
 */
#include "tform_impulse_response.h"

#include "wav_ir.h"

#include "core/dialogs.h"
#include "core/editor_context.h"
#include "core/regular_file.h"
#include "library/effect_library.h"
#include "placement/screen_placement.h"
#include "protocol/hex_text.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The response as a line: time to the right, the 24-bit scale up and down.
class Waveform : public QWidget
{
public:
    explicit Waveform(QWidget* parent) : QWidget(parent) { setMinimumSize(360, 120); }
    // Signed values on the 24-bit scale. Setting the list does not repaint; showResponse() calls
    // update() for that.
    QList<qint32> samples;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().base());
        painter.setPen(palette().color(QPalette::Mid));
        const qreal middle = height() / 2.0;
        painter.drawLine(QPointF(0, middle), QPointF(width(), middle));
        // With fewer than two samples the middle line alone is drawn; one sample would also make
        // the divisor below zero.
        if (samples.size() < 2)
            return;
        QPainterPath path;
        for (int i = 0; i < samples.size(); ++i) {
            // The first sample lands at x = 0 and the last at width - 1. Full scale is 8388608
            // (2^23) and keeps 2 pixels free at the edges: at height 120 the middle is 60, so
            // 4194304 gives 60 - 0.5 * 58 = 31 and -8388608 gives 118. The value is subtracted
            // because y grows downwards.
            const QPointF point(i * (width() - 1.0) / (samples.size() - 1),
                                middle - samples[i] / 8388608.0 * (middle - 2));
            // Without moveTo() the path would start with a line from the corner (0, 0).
            i == 0 ? path.moveTo(point) : path.lineTo(point);
        }
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        painter.drawPath(path);
    }
};

} // namespace

// Qt::Window makes this a separate window even with a parent. It stays hidden until showResponse()
// first shows it.
TformImpulseResponse::TformImpulseResponse(EditorContext& context, EffectLibrary& library,
                                           QWidget* parent)
    : QWidget(parent, Qt::Window), m_context(context), m_library(library)
{
    setObjectName(QStringLiteral("formImpulseResponse"));
    setWindowTitle(QStringLiteral("Impulse Response"));
    waveform = new Waveform(this);
    lblLength = new QLabel(this);
    lblWarning = new QLabel(this);
    lblWarning->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(waveform);
    layout->addWidget(lblLength);
    layout->addWidget(lblWarning);
}

// Returns true once the image is stored and the response is on show; false covers a cancelled file
// dialog as well as a failure.
bool TformImpulseResponse::LoadImpulseResponse()
{
    DebugLog& log = m_context.log;
    Dialogs& dialogs = m_context.dialogs;
    const auto slot = irSlotFor(m_library.selectedEffectName);
    // Tested before the file dialog, so nobody picks a file for an effect that cannot take it.
    if (!slot) {
        dialogs.showMessage(NotAnIrEffectText);
        return false;
    }
    const QString path =
        dialogs.openFileName(QStringLiteral("Load IR"), {}, QStringLiteral("Wave Files (*.wav)"));
    // An empty path means the dialog was cancelled, which needs no message.
    if (path.isEmpty())
        return false;
    const QString fileName = QFileInfo(path).fileName();
    log.write(path);
    log.write(fileName);
    QFile file;
    QString problem;
    if (!openRegularFile(file, path, &problem)) {
        dialogs.showMessage(QStringLiteral("Error loading file: ") + problem);
        return false;
    }
    // Refused by its size, before any of it is read into memory.
    if (file.size() > MaxWavFileSize) {
        log.write(QStringLiteral("impulse response refused: %1 bytes").arg(file.size()));
        dialogs.showMessage(QStringLiteral("The file %1 cannot be used: it is %2 bytes long, far "
                                           "more than an impulse response needs (at most %3). "
                                           "The impulse response loaded before stays.")
                                .arg(fileName)
                                .arg(file.size())
                                .arg(MaxWavFileSize));
        return false;
    }
    const QByteArray bytes = file.read(MaxWavFileSize);
    log.write(QString::number(bytes.size()));
    // The dots mark a cut: 300 bytes are logged as 256 and "...", while exactly 256 are logged
    // without them.
    log.write(bytesToHex(bytes.left(TracedWavBytes)) +
              (bytes.size() > TracedWavBytes ? QStringLiteral("...") : QString()));

    QString error;
    // The slot sets how many samples are asked for; on failure `error` holds the reason used in
    // the log and the message.
    const auto ir = decodeImpulseResponse(bytes, slot->samples, error);
    if (!ir) {
        log.write(QStringLiteral("impulse response refused: ") + error);
        dialogs.showMessage(QStringLiteral("The file %1 cannot be used: %2. The impulse response "
                                           "loaded before stays.")
                                .arg(fileName, error));
        return false;
    }
    for (const QString& line : ir->headerLog)
        log.write(line);
    log.write(QStringLiteral("irdata: ") + bytesToHex(ir->rawSamples));
    for (qsizetype at = 0; at < ir->words.size(); at += 8)
        log.write(ir->words.mid(at, 8));
    log.write(QStringLiteral("irdata swapped endianess: ") + ir->words);

    const QString imageName = EffectLibrary::format_resource_name(m_library.selectedEffectName);
    // Returns without a message of its own; the image stored before is still untouched here.
    if (!m_library.read_file_from_stream(imageName) || m_library.resourceLines.isEmpty())
        return false;
    m_library.irEffectImage =
        mergeImpulseResponse(m_library.resourceLines.first(), *slot, ir->words);
    // Kept in step with irEffectImage: it tells which effect that image belongs to.
    m_library.irImageEffect = m_library.selectedEffectName;
    log.write(m_library.irEffectImage);
    dialogs.showMessage(QStringLiteral("Selected file data:\r\nName: %1\r\nSize: %2\r\n"
                                       "Sample rate: %3\r\nBits per sample: %4")
                            .arg(fileName)
                            .arg(bytes.size())
                            .arg(ir->sampleRate)
                            .arg(ir->bitsPerSample));
    showResponse(ir->samples, ir->sampleRate);
    return true;
}

void TformImpulseResponse::showResponse(const QList<qint32>& samples, int sampleRate)
{
    // The cast holds because the constructor creates `waveform` as a Waveform and nothing else.
    static_cast<Waveform*>(waveform)->samples = samples;
    // The length is as the pedal plays it, whatever the file's own rate: 1024 samples * 1000 /
    // 48000 gives 21.3 ms.
    lblLength->setText(QStringLiteral("%1 samples, %2 ms at 48 kHz")
                           .arg(samples.size())
                           .arg(samples.size() * 1000.0 / PedalSampleRate, 0, 'f', 1));
    // One second recorded at 96000 Hz lasts two seconds on the pedal; one recorded at 44100 Hz
    // lasts about 0.92 seconds.
    lblWarning->setText(sampleRate == PedalSampleRate
                            ? QString()
                            : QStringLiteral("The file is sampled at %1 Hz; the pedal plays it at "
                                             "48000 Hz, so the response sounds shorter or longer "
                                             "than recorded.")
                                  .arg(sampleRate));
    lblWarning->setVisible(sampleRate != PedalSampleRate);
    setWindowTitle(QStringLiteral("Impulse Response: ") + m_library.selectedEffectName);
    // Placed only when it is about to appear, so a window already open stays where the user moved
    // it. Without openingBelow the position is left to the system.
    if (!isVisible() && openingBelow)
        ScreenPlacement::openBeside(*this, openingBelow(), WindowPlacement::Side::Below);
    show();
    // show() does nothing for a window already visible, so the new samples need their own repaint
    // request.
    waveform->update();
}
