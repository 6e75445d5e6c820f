/*
 * Checks how WAV data becomes the hex words of an impulse response, and how a picked file travels
 * through the loader window into an effect image and on to the pedal. The decoding tests build
 * files in memory and compare the decoder's output with words worked out here by separate
 * arithmetic. The window tests drive the editor through EditorRig, while ScriptedDialogs supplies
 * file names and answers, which have to be queued before the step that asks for them. A category
 * and then an effect are clicked before a load, because the effect decides whether a response is
 * accepted and where it goes.
 */
#include "editor_rig.h"
#include "scripted_dialogs.h"
#include "watched_pipe.h"
#include "wav_file.h"

#include "ir/ui/tform_impulse_response.h"
#include "ir/wav_ir.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <bit>
#include <cmath>
#include <limits>

namespace {

// A decaying test response on the 24-bit scale.
qint32 sampleAt(int i)
{
    // Index 0 gives 8388607, the largest positive 24-bit value, and odd indexes are negative, so
    // both signs are covered. The decay is slow enough that even index 911 is still about -86, so
    // a sample lost near the end of a slot shows up as a wrong word.
    return qint32(std::lround(8388607.0 * std::exp(-i / 80.0) * ((i % 2) ? -0.9 : 1.0)));
}

QString expectedWords(const QList<qint32>& values)
{
    // The cast to quint32 gives the two's complement form, so a negative sample fills its top byte
    // with FF: -8388608 becomes FF800000, while 8388607 becomes 007FFFFF. Padding to eight digits
    // keeps sample i at digit 8 * i.
    QString words;
    for (qint32 v : values)
        words += QStringLiteral("%1").arg(quint32(v), 8, 16, QLatin1Char('0')).toUpper();
    return words;
}

} // namespace

class TestImpulseResponse : public QObject
{
    Q_OBJECT

private slots:
    void conversionExamples_data()
    {
        // The input bytes are in the little-endian order of a WAV file and the words have the
        // highest byte first. 56 34 12 is thus the 24-bit value 123456 and gives 00123456. A
        // 32-bit sample loses its lowest byte, so 78 56 34 12 gives the same word.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("word");
        QTest::newRow("24-bit minimum") << QByteArray::fromHex("000080") << 24 << "FF800000";
        QTest::newRow("24-bit 7F0000") << QByteArray::fromHex("00007F") << 24 << "007F0000";
        QTest::newRow("24-bit 123456") << QByteArray::fromHex("563412") << 24 << "00123456";
        QTest::newRow("32-bit keeps its top")
            << QByteArray::fromHex("78563412") << 32 << "00123456";
        QTest::newRow("32-bit minus one") << QByteArray::fromHex("FFFFFFFF") << 32 << "FFFFFFFF";
    }
    void conversionExamples()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, bits);
        QFETCH(QString, word);
        QCOMPARE(ConvertIrSamples(bytes, bits), word);
    }

    void everyCommonWavDecodes_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("words");
        const int n = 912;
        QList<qint32> v24, v32, v16, vf;
        QByteArray d24, d32, d16, dfloat, dstereo;
        for (int i = 0; i < n; ++i) {
            const qint32 s = sampleAt(i);
            // One sample goes into each format's data, and beside it the value that survives that
            // format is kept, so each row has its own expected words.
            put(d24, quint32(s), 3);
            v24 << s;
            const qint32 s32 = s * 256 + (i & 0xFF); // the lowest byte is dropped
            put(d32, quint32(s32), 4);
            v32 << (s32 >> 8);
            // Sixteen bits cannot hold the low byte, so the expected value has zeros there:
            // 8388607 is stored as 32767 and comes back as 8388352, the word 007FFF00.
            const qint16 s16 = qint16(s >> 8);
            put(d16, quint16(s16), 2);
            v16 << qint32(s16) * 256;
            // A float holds 24-bit integers exactly and the divisor is a power of two, so scaling
            // back by 8388608 recovers s without a rounding error.
            const float f = float(s) / 8388608.0f;
            quint32 bitsOfFloat;
            std::memcpy(&bitsOfFloat, &f, 4);
            put(dfloat, bitsOfFloat, 4);
            // The bounds carry the suffix L because std::lround returns long and std::clamp needs
            // its three arguments to be of one type.
            vf << qint32(std::clamp(std::lround(double(f) * 8388608.0), -8388608L, 8388607L));
        }
        // Stereo: left and right alternate in the slot.
        QList<qint32> vStereo;
        // The 912 values are 456 frames of two channels. Values 6 and 7 are sampleAt(3) and its
        // negative, so swapped channels would flip signs and a mix to mono would give silence.
        for (int i = 0; i < n; ++i) {
            const qint32 s = (i % 2) ? -sampleAt(i / 2) : sampleAt(i / 2);
            put(dstereo, quint32(s), 3);
            vStereo << s;
        }
        // Format tag 1 is integer PCM and tag 3 is IEEE float, as the WAV format defines them. The
        // last two rows reuse the 24-bit data, so only the chunks around it differ.
        QTest::newRow("24-bit") << wavFile(1, 1, 48000, 24, d24) << expectedWords(v24);
        QTest::newRow("32-bit integer") << wavFile(1, 1, 48000, 32, d32) << expectedWords(v32);
        QTest::newRow("16-bit") << wavFile(1, 1, 48000, 16, d16) << expectedWords(v16);
        QTest::newRow("32-bit float") << wavFile(3, 1, 48000, 32, dfloat) << expectedWords(vf);
        QTest::newRow("stereo") << wavFile(1, 2, 48000, 24, dstereo) << expectedWords(vStereo);
        QTest::newRow("LIST chunk first")
            << wavFile(1, 1, 48000, 24, d24, true) << expectedWords(v24);
        QTest::newRow("extensible")
            << wavFile(1, 1, 48000, 24, d24, false, true) << expectedWords(v24);
    }
    void everyCommonWavDecodes()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, words);
        QString error;
        // The slot length equals the number of values in each file, so nothing is left over and
        // the whole of the data is compared.
        const auto ir = decodeImpulseResponse(file, 912, error);
        QVERIFY2(ir, qPrintable(error));
        QCOMPARE(ir->words, words);
        QCOMPARE(ir->sampleRate, 48000);
        QVERIFY(ir->headerLog.contains("ID: RIFF"));
        // The trace's "irdata: " holds the samples' own bytes, in every format.
        QCOMPARE(ir->rawSamples.size(), 912 * ir->bitsPerSample / 8);
        // Finding the raw bytes as one unbroken run in the file shows they were taken as stored,
        // before any scaling or change of byte order.
        QVERIFY(file.contains(ir->rawSamples));
    }

    void integerFilesGiveTheWordsOfTheirBytes()
    {
        // Ties the two routes together: the decoder's words must match what ConvertIrSamples()
        // makes of the raw bytes that the decoder itself reports.
        QByteArray d24;
        for (int i = 0; i < 703; ++i)
            put(d24, quint32(sampleAt(i)), 3);
        QString error;
        const auto ir = decodeImpulseResponse(wavFile(1, 1, 48000, 24, d24), 703, error);
        QVERIFY(ir);
        QCOMPARE(ir->words, ConvertIrSamples(ir->rawSamples, 24));
    }

    void refusals()
    {
        QString error;
        QVERIFY(!decodeImpulseResponse(QByteArray(5000, 'x'), 703, error));
        QVERIFY(error.contains("not a WAV"));
        // 300 bytes at three bytes a sample are the 100 samples named in the message, too few for
        // a slot of 703.
        QVERIFY(!decodeImpulseResponse(wavFile(1, 1, 48000, 24, QByteArray(300, 0)), 703, error));
        QVERIFY2(error.contains("holds 100 samples, the effect takes 703"), qPrintable(error));
    }

    // A file cut short is refused, never decoded as silence after its end.
    void truncatedFiles_data()
    {
        QTest::addColumn<int>("formatTag");
        QTest::addColumn<int>("bits");
        QTest::addColumn<bool>("extensible");
        QTest::newRow("24-bit PCM") << 1 << 24 << false;
        QTest::newRow("16-bit PCM, extensible") << 1 << 16 << true;
        QTest::newRow("32-bit float") << 3 << 32 << false;
    }
    void truncatedFiles()
    {
        QFETCH(int, formatTag);
        QFETCH(int, bits);
        QFETCH(bool, extensible);
        QByteArray data;
        // An integer sample is shifted down to its top bits before put() writes bits / 8 bytes: by
        // 8 for 16-bit data, by nothing for 24-bit. The float rows pass the bit pattern of the
        // scaled value instead.
        for (int i = 0; i < 800; ++i)
            put(data,
                formatTag == 3 ? std::bit_cast<quint32>(float(sampleAt(i)) / 8388608.0f)
                               : quint32(sampleAt(i)) >> (24 - std::min(bits, 24)),
                bits / 8);
        const QByteArray whole = wavFile(formatTag, 1, 48000, bits, data, false, extensible);
        QString error;
        // The uncut file has to decode first, otherwise a refusal below could come from the format
        // and not from the cut.
        QVERIFY(decodeImpulseResponse(whole, 703, error));
        // The file holds 800 samples and 703 are wanted, so each cut must reach into the needed
        // part. Losing 100 samples leaves 700, and the last cut also ends inside a sample. For
        // 24-bit data the cuts are 300, 1200 and 2392 bytes.
        for (int cut : {100 * bits / 8, 400 * bits / 8, 797 * bits / 8 + 1}) {
            const auto ir = decodeImpulseResponse(whole.chopped(cut), 703, error);
            QVERIFY2(!ir, qPrintable(QString("cut %1 bytes").arg(cut)));
            QVERIFY2(error.contains("cut short") || error.contains("samples, the effect takes"),
                     qPrintable(error));
        }
    }

    // Float samples beyond full scale keep their sign; a sample that is no
    // number makes the file damaged, never a full-scale click.
    void floatSamplesBeyondFullScale_data()
    {
        QTest::addColumn<int>("bits"); // 32: float, 64: double
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("sample"); // on the 24-bit scale; unused when refused
        QTest::addColumn<bool>("refused");
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Values are scaled by 8388608 and limited to -8388608..8388607, so 0.5 gives 4194304 and
        // 2.0 gives 8388607. 1e13 scales to about 8.4e19, beyond even a 64-bit integer, so it has
        // to be limited before it is turned into one.
        for (int bits : {32, 64}) {
            const QByteArray kind = bits == 32 ? "float " : "double ";
            QTest::newRow(kind + "full scale") << bits << 0.5 << 4194304 << false;
            QTest::newRow(kind + "-1.0") << bits << -1.0 << -8388608 << false;
            QTest::newRow(kind + "2.0") << bits << 2.0 << 8388607 << false;
            QTest::newRow(kind + "-2.0") << bits << -2.0 << -8388608 << false;
            QTest::newRow(kind + "+1e13") << bits << 1e13 << 8388607 << false;
            QTest::newRow(kind + "-1e13") << bits << -1e13 << -8388608 << false;
            QTest::newRow(kind + "+inf") << bits << inf << 8388607 << false;
            QTest::newRow(kind + "-inf") << bits << -inf << -8388608 << false;
            QTest::newRow(kind + "NaN") << bits << nan << 0 << true;
        }
    }
    void floatSamplesBeyondFullScale()
    {
        QFETCH(int, bits);
        QFETCH(double, value);
        QFETCH(int, sample);
        QFETCH(bool, refused);
        // The odd value fifth among quiet ones.
        QByteArray data;
        // Index 4 is the sample that the error message calls 5, since the message counts from one.
        // The quiet value 0.25 becomes 2097152, which is checked at index 3 to show that the
        // neighbour is unaffected.
        for (int i = 0; i < 703; ++i) {
            const double v = i == 4 ? value : 0.25;
            if (bits == 32)
                put(data, std::bit_cast<quint32>(float(v)), 4);
            else
                data += QByteArray(reinterpret_cast<const char*>(&v), 8); // little-endian host
        }
        QString error;
        const auto ir = decodeImpulseResponse(wavFile(3, 1, 48000, bits, data), 703, error);
        if (refused) {
            QVERIFY(!ir);
            QCOMPARE(error, QString("it is damaged: sample 5 is not a number"));
            return;
        }
        QVERIFY2(ir, qPrintable(error));
        QCOMPARE(ir->samples[4], sample);
        QCOMPARE(ir->samples[3], 2097152);
    }

    // A named pipe picked as the WAV file is refused at once, never opened.
    void aNamedPipeIsRefused()
    {
        ScriptedDialogs dialogs;
        EditorRig rig(dialogs);
        rig.windows.browser.categoryClick(EffectLibrary::ImpulseResponseCategory);
        const auto items =
            rig.find<QListWidget>("lstEffects")->findItems("Plimt + IR Loader", Qt::MatchExactly);
        QCOMPARE(items.size(), 1);
        rig.windows.browser.effetto_cliccato(items.first());
        QTemporaryDir dir;
        // Opening a named pipe to read normally waits until some program writes to it, which would
        // freeze the editor. The pipe therefore has to be recognised by its kind before it is
        // opened.
        WatchedPipe pipe(dir.filePath("room.wav"));
        QVERIFY(pipe.made);
        dialogs.files.enqueue(dir.filePath("room.wav"));
        QVERIFY(!rig.windows.formImpulseResponse.LoadImpulseResponse());
        // value() gives an empty string when no message was shown, so the comparison fails in an
        // orderly way where last() would be out of range.
        QCOMPARE(dialogs.shown.value(dialogs.shown.size() - 1),
                 "Error loading file: " + QDir::toNativeSeparators(dir.filePath("room.wav")) +
                     " is a named pipe, not a regular file");
        QVERIFY(!pipe.openedToRead());
    }

    void loadingIntoTheImageAndUploadingIt()
    {
        ScriptedDialogs dialogs;
        EditorRig rig(dialogs);
        TformImpulseResponse& loader = rig.windows.formImpulseResponse;
        rig.trigger("menuScan");
        // With this timer stopped, timed USB reads do not run in between the steps below.
        rig.timer("Timer_USB_read")->stop();

        // An effect outside the IR table is turned away before any dialog.
        rig.windows.browser.categoryClick(0);
        rig.windows.browser.effetto_cliccato(rig.find<QListWidget>("lstEffects")->item(0));
        QVERIFY(!loader.LoadImpulseResponse());
        QCOMPARE(dialogs.shown.last(), TformImpulseResponse::NotAnIrEffectText);

        rig.windows.browser.categoryClick(EffectLibrary::ImpulseResponseCategory);
        const auto items =
            rig.find<QListWidget>("lstEffects")->findItems("Plimt + IR Loader", Qt::MatchExactly);
        QCOMPARE(items.size(), 1);
        rig.windows.browser.effetto_cliccato(items.first());
        QVERIFY(rig.find<QAction>("menuLoadIR")->isEnabled());

        QTemporaryDir dir;
        QByteArray data;
        QList<qint32> values;
        // The file holds 800 samples for a slot of 703, so a correct load takes the first 703 and
        // drops the rest.
        for (int i = 0; i < 800; ++i) {
            put(data, quint32(sampleAt(i)), 3);
            values << sampleAt(i);
        }
        QFile wav(dir.filePath("room.wav"));
        QVERIFY(wav.open(QIODevice::WriteOnly));
        wav.write(wavFile(1, 1, 44100, 24, data));
        // Closing writes out what QFile still buffers; the loader opens the file by name and has
        // to find it complete.
        wav.close();
        dialogs.files.enqueue(wav.fileName());
        rig.trigger("menuLoadIR");
        QVERIFY(dialogs.shown.last().startsWith("Selected file data:\r\nName: room.wav\r\n"));
        QVERIFY(dialogs.shown.last().endsWith("Sample rate: 44100\r\nBits per sample: 24"));
        // The time is counted at 48 kHz although the file states 44100: 703 / 48 is 14.6 ms,
        // whereas the file's own rate would give 15.9.
        QCOMPARE(loader.lblLength->text(), QString("703 samples, 14.6 ms at 48 kHz"));
        QVERIFY(loader.pos().y() > rig.main().frameGeometry().bottom()); // not over the menu
        // Each slot word on its own line of the trace, as the conversion makes it.
        const QStringList trace = rig.context.log.lines();
        // The words are found by counting back 703 lines from this marker, so they must stand
        // directly before it in the trace. The check that follows keeps the start of that range
        // inside the list.
        const qsizetype swapped =
            trace.indexOf(QRegularExpression("^irdata swapped endianess: .*"));
        QVERIFY(swapped > 703);
        QCOMPARE(trace.mid(swapped - 703, 703).join(""), expectedWords(values.mid(0, 703)));
        QVERIFY(loader.lblWarning->isVisibleTo(&loader));

        // Images are hex text with two digits to a byte, hence the factor 2 on byte offsets. The
        // slot starts at byte 370 and is 703 * 4 = 2812 bytes long, so it ends at 3182; the text
        // before and after it must equal the stored image.
        const QString stored =
            rig.windows.library.resources().readLines("PLIMT_PLUS_IR_LOADER")->first();
        const QString& merged = rig.windows.library.irEffectImage;
        QCOMPARE(merged.size(), stored.size());
        QCOMPARE(merged.left(2 * 370), stored.left(2 * 370));
        QCOMPARE(merged.mid(2 * 3182), stored.mid(2 * 3182));
        QCOMPARE(merged.mid(2 * 370, 2 * 2812), expectedWords(values.mid(0, 703)));

        // The answer is queued first because the upload asks for confirmation. What reaches the
        // pedal is the binary form of the merged hex text.
        dialogs.answers.enqueue(true);
        rig.windows.upload.btnUploadClick();
        QCOMPARE(rig.pedal().hostWrites().last(), QByteArray::fromHex(merged.toLatin1()));

        // A file that cannot be used leaves the loaded response as it was.
        QFile bad(dir.filePath("short.wav"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write(wavFile(1, 1, 48000, 24, QByteArray(30, 0)));
        bad.close();
        dialogs.files.enqueue(bad.fileName());
        QVERIFY(!loader.LoadImpulseResponse());
        QVERIFY(dialogs.shown.last().contains("cannot be used"));
        QCOMPARE(rig.windows.library.irEffectImage, merged);

        // Nor does a file far larger than any response, which is not even read.
        QFile huge(dir.filePath("huge.wav"));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        huge.write(wavFile(1, 2, 96000, 24, QByteArray(9 * 1024 * 1024, 1)));
        huge.close();
        dialogs.files.enqueue(huge.fileName());
        QVERIFY(!loader.LoadImpulseResponse());
        QVERIFY2(dialogs.shown.last().contains("far more than an impulse response needs"),
                 qPrintable(dialogs.shown.last()));
        QCOMPARE(rig.windows.library.irEffectImage, merged);
    }
};

// The window tests need a full application object, which this macro creates. The moc include after
// it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestImpulseResponse)
#include "tst_impulse_response.moc"
