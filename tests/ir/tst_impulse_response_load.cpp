/*
 * Runs ImpulseResponseLoad on real files in a temporary directory, with no window involved, and
 * checks its three kinds of outcome. Each row names an effect and a kind of file; the test makes
 * that file, loads it and compares the result, the dialog text, the trace and the library's image.
 * A successful load must replace just the slot inside the effect's stored image, and any other
 * outcome must leave the library as it was.
 */
#include "scripted_dialogs.h"
#include "watched_pipe.h"
#include "wav_file.h"

#include "core/editor_context.h"
#include "ir/impulse_response_load.h"
#include "library/effect_library.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

// Lets a test table column carry the enum, as addColumn() and QFETCH need a type known to Qt's
// meta-type system.
Q_DECLARE_METATYPE(IrLoadOutcome)

namespace {

// A decaying test response on the 24-bit scale.
qint32 sampleAt(int i)
{
    // Every third sample is positive, beginning with 8388607 at index 0, and the others are
    // negative. The values are still not zero at index 911, the last one used by the longest slot
    // here.
    return qint32(std::lround(8388607.0 * std::exp(-i / 60.0) * ((i % 3) ? -0.8 : 1.0)));
}

// `count` samples of sampleAt() as 24- or 32-bit little-endian integers.
QByteArray samples(int count, int bits)
{
    // A 32-bit sample is the 24-bit one moved up a byte, with 5A as its lowest byte. The decoder
    // must drop that byte: 8388607 is stored as 7FFFFF5A and has to give 007FFFFF, which is why
    // words() needs no bit depth.
    QByteArray data;
    for (int i = 0; i < count; ++i)
        put(data, bits == 24 ? quint32(sampleAt(i)) : quint32(sampleAt(i)) << 8 | 0x5A, bits / 8);
    return data;
}

QString words(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("%1").arg(quint32(sampleAt(i)), 8, 16, QLatin1Char('0')).toUpper();
    return text;
}

} // namespace

// Loading an impulse response without its window: plain files in, the
// effect library's irEffectImage out, and what the user is told.
class TestImpulseResponseLoad : public QObject
{
    Q_OBJECT

    static inline const QString EarlierImage = QStringLiteral("00112233");
    // Together with EarlierImage this is the state before each load. The two belong together, an
    // image and the effect it was made for, so a failed load may change neither.
    static inline const QString EarlierEffect = QStringLiteral("Basic IR Loader");

private slots:
    void outcomes_data()
    {
        QTest::addColumn<QString>("effect");
        QTest::addColumn<QString>("file"); // how the file at the path is made
        QTest::addColumn<IrLoadOutcome>("outcome");
        QTest::addColumn<QString>("message"); // the start of it
        QTest::newRow("24-bit into Plimt")
            << "Plimt + IR Loader"
            << "24-bit" << IrLoadOutcome::Done << "Selected file data:\r\nName: room.wav\r\nSize: ";
        QTest::newRow("32-bit into Basic")
            << "Basic IR Loader"
            << "32-bit" << IrLoadOutcome::Done << "Selected file data:\r\nName: room.wav\r\nSize: ";
        QTest::newRow("no file there")
            << "Plimt + IR Loader"
            << "missing" << IrLoadOutcome::FileError << "Error loading file: ";
        QTest::newRow("a named pipe")
            << "Plimt + IR Loader"
            << "pipe" << IrLoadOutcome::FileError << "Error loading file: ";
        QTest::newRow("garbage") << "Plimt + IR Loader"
                                 << "garbage" << IrLoadOutcome::FileError
                                 << "The file room.wav cannot be used: it is not a WAV file";
        // 800 samples would do for Plimt's slot of 703 but not for the 882 of this effect, so the
        // limit has to come from the chosen effect.
        QTest::newRow("too few samples")
            << "IR Loader + EQ"
            << "short" << IrLoadOutcome::FileError
            << "The file room.wav cannot be used: it holds 800 samples, the effect takes 882";
        // The size in the message is that of the whole file: 9 * 1024 * 1024 + 1 = 9437185 bytes
        // of data plus 44 bytes of headers make 9437229.
        QTest::newRow("far too large")
            << "Tolvane + IR Loader"
            << "huge" << IrLoadOutcome::FileError
            << "The file room.wav cannot be used: it is 9437229 bytes long, far more";
        // The file is a good one here, so the refusal can only come from the effect.
        QTest::newRow("an effect without a slot")
            << "Tape Echo"
            << "24-bit" << IrLoadOutcome::Refused << ImpulseResponseLoad::NotAnIrEffectText;
        QTest::newRow("no effect")
            << ""
            << "24-bit" << IrLoadOutcome::Refused << ImpulseResponseLoad::NotAnIrEffectText;
    }
    void outcomes()
    {
        QFETCH(QString, effect);
        QFETCH(QString, file);
        QFETCH(IrLoadOutcome, outcome);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath("room.wav");
        // Declared outside the branch so that the pipe still exists during the load and can be
        // asked afterwards whether it was opened.
        std::unique_ptr<WatchedPipe> pipe;
        if (file == "pipe") {
            pipe = std::make_unique<WatchedPipe>(path);
            QVERIFY(pipe->made);
        } else if (file != "missing") {
            // The file object ends with this block, which closes it and writes out its buffer
            // before the loader looks at the path.
            QFile wav(path);
            QVERIFY(wav.open(QIODevice::WriteOnly));
            if (file == "24-bit")
                wav.write(wavFile(1, 1, 48000, 24, samples(1000, 24)));
            else if (file == "32-bit")
                wav.write(wavFile(1, 1, 44100, 32, samples(1000, 32)));
            else if (file == "garbage")
                wav.write(QByteArray(5000, 'x'));
            else if (file == "short")
                wav.write(wavFile(1, 1, 48000, 24, samples(800, 24)));
            else if (file == "huge")
                wav.write(wavFile(1, 1, 48000, 24, QByteArray(9 * 1024 * 1024 + 1, 1)));
        }

        // Each object is built from those above it, so the order of these lines is fixed. The
        // earlier image is put in place before the load.
        ScriptedDialogs dialogs;
        EditorContext context(dialogs);
        EffectLibrary library(Resources(), context.log, dialogs);
        library.irEffectImage = EarlierImage;
        library.irImageEffect = EarlierEffect;
        ImpulseResponseLoad loader(context, library);

        const IrLoadResult result = loader.load(effect, path);
        QCOMPARE(result.outcome, outcome);
        QVERIFY2(result.message.startsWith(message), qPrintable(result.message));
        // Compares the whole list, so exactly one message may appear, and it must be the one
        // returned to the caller.
        QCOMPARE(dialogs.shown, QStringList{result.message});
        if (pipe)
            QVERIFY(!pipe->openedToRead());
        if (outcome != IrLoadOutcome::Done) {
            // Nothing changes: the response loaded before stays for its effect.
            QCOMPARE(library.irEffectImage, EarlierImage);
            QCOMPARE(library.irImageEffect, EarlierEffect);
            // A refused effect never looks at the file.
            if (outcome == IrLoadOutcome::Refused)
                QVERIFY(!context.log.lines().contains(path));
            return;
        }
        // start and length() count bytes while the images are hex text, so offsets are doubled; a
        // sample is four bytes, or eight digits. For Plimt the slot begins at digit 740 and covers
        // 703 * 8 = 5624 digits.
        const IrSlot slot = irSlotFor(effect).value();
        const QString stored =
            library.resources().readLines(EffectLibrary::format_resource_name(effect))->first();
        QCOMPARE(library.irImageEffect, effect);
        QCOMPARE(library.irEffectImage.size(), stored.size());
        QCOMPARE(library.irEffectImage.left(2 * slot.start), stored.left(2 * slot.start));
        // The files hold 1000 samples, so this also shows that the first ones are used and the
        // surplus is left out.
        QCOMPARE(library.irEffectImage.mid(2 * slot.start, 8 * slot.samples), words(slot.samples));
        QCOMPARE(library.irEffectImage.mid(2 * (slot.start + slot.length())),
                 stored.mid(2 * (slot.start + slot.length())));
        QCOMPARE(result.response.samples.size(), slot.samples);
        QCOMPARE(result.response.words, words(slot.samples));
        QVERIFY(result.message.endsWith(QStringLiteral("Sample rate: %1\r\nBits per sample: %2")
                                            .arg(result.response.sampleRate)
                                            .arg(result.response.bitsPerSample)));
        QVERIFY(context.log.lines().contains(library.irEffectImage));
    }

    // The window asks for a file only for an effect that takes one.
    void acceptsOnlyTheImpulseResponseEffects_data()
    {
        QTest::addColumn<QString>("effect");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("IR Loader + EQ") << "IR Loader + EQ" << true;
        QTest::newRow("Tolvane + IR Loader") << "Tolvane + IR Loader" << true;
        QTest::newRow("Plimt + IR Loader") << "Plimt + IR Loader" << true;
        QTest::newRow("Basic IR Loader") << "Basic IR Loader" << true;
        QTest::newRow("another effect") << "Tape Echo" << false;
        QTest::newRow("a name in other case") << "basic ir loader" << false;
    }
    void acceptsOnlyTheImpulseResponseEffects()
    {
        QFETCH(QString, effect);
        QFETCH(bool, accepted);
        ScriptedDialogs dialogs;
        EditorContext context(dialogs);
        EffectLibrary library(Resources(), context.log, dialogs);
        ImpulseResponseLoad loader(context, library);
        // acceptsEffect() does more than answer: on a refusal it shows the message itself, so a
        // caller need not show another. Names are matched with regard to case.
        QCOMPARE(loader.acceptsEffect(effect), accepted);
        QCOMPARE(dialogs.shown,
                 accepted ? QStringList() : QStringList{ImpulseResponseLoad::NotAnIrEffectText});
    }
};

QTEST_MAIN(TestImpulseResponseLoad)
#include "tst_impulse_response_load.moc"
