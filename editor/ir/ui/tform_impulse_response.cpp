/*
 * Runs one load of an impulse response from choosing the file to drawing the result. The selected
 * effect is checked first, then the user picks a file, then the loader does its work; when one of
 * these steps yields nothing, the window keeps what it showed before. On success showResponse
 * fills the labels and gives the samples to the Waveform widget, which repaints from its own list.
 * The context, loader and library are held by reference and must outlive the window.
 */
#include "tform_impulse_response.h"

#include "core/dialogs.h"
#include "core/editor_context.h"
#include "library/effect_library.h"
#include "placement/screen_placement.h"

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
    QList<qint32> samples;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().base());
        painter.setPen(palette().color(QPalette::Mid));
        const qreal middle = height() / 2.0;
        painter.drawLine(QPointF(0, middle), QPointF(width(), middle));
        if (samples.size() < 2)
            return;
        QPainterPath path;
        for (int i = 0; i < samples.size(); ++i) {
            // Dividing by size - 1 puts the last sample on the right edge, and is why fewer than
            // two samples return above. Full scale stops 2 pixels short of the top and bottom: at
            // a height of 120, sample 4194304 is drawn at 60 - 0.5 * 58 = 31.
            const QPointF point(i * (width() - 1.0) / (samples.size() - 1),
                                middle - samples[i] / 8388608.0 * (middle - 2));
            i == 0 ? path.moveTo(point) : path.lineTo(point);
        }
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        painter.drawPath(path);
    }
};

} // namespace

TformImpulseResponse::TformImpulseResponse(EditorContext& context, ImpulseResponseLoad& loader,
                                           const EffectLibrary& library, QWidget* parent)
    : QWidget(parent, Qt::Window), m_context(context), m_loader(loader), m_library(library)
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

bool TformImpulseResponse::LoadImpulseResponse()
{
    const QString effect = m_library.selectedEffectName;
    if (!m_loader.acceptsEffect(effect))
        return false;
    const QString path = m_context.dialogs.openFileName(QStringLiteral("Load IR"), {},
                                                        QStringLiteral("Wave Files (*.wav)"));
    if (path.isEmpty())
        return false;
    const IrLoadResult result = m_loader.load(effect, path);
    if (!result.done())
        return false;
    showResponse(effect, result.response.samples, result.response.sampleRate);
    return true;
}

void TformImpulseResponse::showResponse(const QString& effectName, const QList<qint32>& samples,
                                        int sampleRate)
{
    // The cast holds only while the public pointer is still the Waveform made in the constructor.
    static_cast<Waveform*>(waveform)->samples = samples;
    // The length is counted at the pedal's rate, not the file's: 912 samples give 19.0 ms.
    lblLength->setText(QStringLiteral("%1 samples, %2 ms at 48 kHz")
                           .arg(samples.size())
                           .arg(samples.size() * 1000.0 / PedalSampleRate, 0, 'f', 1));
    lblWarning->setText(sampleRate == PedalSampleRate
                            ? QString()
                            : QStringLiteral("The file is sampled at %1 Hz; the pedal plays it at "
                                             "48000 Hz, so the response sounds shorter or longer "
                                             "than recorded.")
                                  .arg(sampleRate));
    lblWarning->setVisible(sampleRate != PedalSampleRate);
    setWindowTitle(QStringLiteral("Impulse Response: ") + effectName);
    // Placed only when it is about to appear, so a second load leaves a window the user has moved
    // where it is. Calling an empty openingBelow would throw, hence the test.
    if (!isVisible() && openingBelow)
        ScreenPlacement::openBeside(*this, openingBelow(), WindowPlacement::Side::Below);
    show();
    // show() does nothing for a window already visible, so the new samples need their own repaint.
    waveform->update();
}
