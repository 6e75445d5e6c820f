/*
 * Checks that the effect data built into the editor agrees with itself and with the code that
 * reads it. The catalogue is read once and leads to the rest: an entry's name, turned into a
 * resource name, finds the effect's image and its "_ctrls" descriptor. The images are then held
 * against the catalogue number, the descriptor, the impulse response slots and a virtual pedal.
 * Exact counts are used in many places, so a change to the shipped data needs matching numbers
 * here.
 */
#include "scripted_dialogs.h"

#include "core/debug_log.h"
#include "library/descriptor.h"
#include "library/effect_library.h"
#include "library/resources.h"
#include "virtual_pedal.h"

#include <QSet>

#include <QTest>
#include <algorithm>

namespace {
// These names must match the catalogue text exactly and also serve as the keys of IrSlots, so a
// change to one table has to be made in the other.
const QStringList IrEffects{"IR Loader + EQ", "Tolvane + IR Loader", "Plimt + IR Loader",
                            "Basic IR Loader"};
// IR slot start and length in bytes, by effect.
const QHash<QString, QPair<int, int>> IrSlots{{"IR Loader + EQ", {230, 3528}},
                                              {"Tolvane + IR Loader", {362, 2812}},
                                              {"Plimt + IR Loader", {370, 2812}},
                                              {"Basic IR Loader", {230, 3648}}};

QString nameOf(const QString& catalogueLine)
{
    // Cuts at the first colon, so "0:empty" gives "empty". A line without a colon comes back
    // whole, because indexOf() then gives -1 and the cut starts at 0.
    return catalogueLine.mid(catalogueLine.indexOf(':') + 1);
}
} // namespace

// The data compiled into the editor, read as the editor reads it.
class TestBuiltinData : public QObject
{
    Q_OBJECT

    Resources resources;
    QStringList catalogue;

    // Gives the binary form of an effect's image, or an empty array if the resource is missing or
    // has no lines.
    QByteArray image(const QString& displayName)
    {
        const auto lines = resources.readLines(EffectLibrary::format_resource_name(displayName));
        return lines && !lines->isEmpty() ? QByteArray::fromHex(lines->first().toLatin1())
                                          : QByteArray();
    }

private slots:
    // Qt Test runs this once before the other tests. They index the catalogue up to 63 and so
    // depend on its having 64 lines.
    void initTestCase() { catalogue = resources.readLines("effect_list").value_or(QStringList()); }

    void catalogueHasALinePerEffectNumber()
    {
        QCOMPARE(catalogue.size(), 64);
        QCOMPARE(catalogue.first(), QString("0:empty"));
        QSet<QString> resourceNames;
        for (int i = 0; i < 64; ++i) {
            QVERIFY(catalogue[i].startsWith(QString::number(i, 16).toUpper() + ':'));
            resourceNames.insert(
                EffectLibrary::format_resource_name(nameOf(catalogue[i])).toLower());
        }
        QCOMPARE(resourceNames.size(), 64);
        for (const QString& ir : IrEffects)
            QVERIFY(std::any_of(catalogue.cbegin(), catalogue.cend(),
                                [&](const QString& line) { return nameOf(line) == ir; }));
    }

    void categoryListsHoldTheirEffects()
    {
        // In the order of EffectLibrary::Categories. The sizes add up to 56, the total checked
        // below, so a list that grows changes both numbers.
        const QList<int> sizes{17, 15, 7, 4, 2, 4, 7};
        QSet<QString> listed;
        for (int c = 0; c < 7; ++c) {
            const auto names = resources.readLines(EffectLibrary::Categories[c].listResource);
            QVERIFY(names);
            QCOMPARE(names->size(), sizes[c]);
            for (const QString& name : *names) {
                QVERIFY2(std::any_of(catalogue.cbegin(), catalogue.cend(),
                                     [&](const QString& line) { return nameOf(line) == name; }),
                         qPrintable(name));
                // A name may stand in one category only; the set is carried across the lists to
                // catch a repeat.
                QVERIFY(!listed.contains(name));
                listed.insert(name);
            }
        }
        // Compared as sets, so the order of the names does not matter.
        const QStringList irList = resources.readLines("impulse_response").value();
        QCOMPARE(QSet<QString>(irList.cbegin(), irList.cend()),
                 QSet<QString>(IrEffects.cbegin(), IrEffects.cend()));
        QCOMPARE(listed.size(), 56);
        // Entry 0, "empty", is no effect, which leaves 63 to compare with the 56 listed.
        QCOMPARE(63 - listed.size(), 7); // catalogue effects in no list
    }

    void imagesFollowTheHeaderLayout()
    {
        // Sizes above 5440 bytes and those of exactly 5440 are counted apart, so that images on
        // both sides of that limit stay in the data.
        int large = 0, exactly5440 = 0;
        for (int i = 1; i < 64; ++i) {
            const QString name = nameOf(catalogue[i]);
            const auto lines = resources.readLines(EffectLibrary::format_resource_name(name));
            QVERIFY2(lines && lines->size() == 1, qPrintable(name));
            const QString& hex = lines->first();
            QVERIFY(hex.size() % 2 == 0);
            QCOMPARE(hex, hex.toUpper());
            const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
            QVERIFY2(bytes.size() >= 1216 && bytes.size() <= 9472, qPrintable(name));
            large += bytes.size() > 5440;
            exactly5440 += bytes.size() == 5440;
            QCOMPARE(bytes[0], char(0));
            // The size stands in bytes 1 and 2, high byte first: 5440 is 0x1540, stored as 15 40.
            // The casts to uchar matter because a plain char may be signed, and a byte such as C0
            // would then spoil the sum.
            QCOMPARE(uchar(bytes[1]) << 8 | uchar(bytes[2]), int(bytes.size()));
            // The image carries its own catalogue number in byte 126, which ties it to its line in
            // the list.
            QCOMPARE(int(uchar(bytes[126])), i);

            const auto descriptorLines =
                resources.readLines(EffectLibrary::format_resource_name(name) + "_ctrls");
            QVERIFY(descriptorLines);
            QString reason;
            const auto descriptor = parseControlDescriptor(*descriptorLines, &reason);
            if (descriptor) {
                // Byte 127 repeats the parameter count of the descriptor, so the two resources of
                // an effect have to be changed together.
                QCOMPARE(int(uchar(bytes[127])), descriptor->numParameters);
            } else {
                // The one irregular descriptor: an effect the pedal may report
                // that no list offers, announcing 24 parameters.
                QVERIFY2(reason.contains("24 parameters"), qPrintable(reason));
                QCOMPARE(int(uchar(bytes[127])), 24);
            }
        }
        QCOMPARE(large, 12);
        QVERIFY(exactly5440 >= 1);
    }

    void impulseResponseSlotsHoldSignExtendedSamples()
    {
        for (const QString& ir : IrEffects) {
            const QByteArray bytes = image(ir);
            // An effect absent from IrSlots would give a start and length of 0, and the loop below
            // would then check nothing.
            const auto [start, length] = IrSlots.value(ir);
            QVERIFY(start + length <= bytes.size());
            // A slot is a row of four-byte words, highest byte first, each holding a 24-bit
            // sample. The top byte must repeat the sign bit of the byte after it: FF800000 and
            // 00123456 are valid, 00800000 is not.
            for (int at = start; at < start + length; at += 4) {
                const uchar top = uchar(bytes[at]);
                const bool negative = uchar(bytes[at + 1]) & 0x80;
                QCOMPARE(top, uchar(negative ? 0xFF : 0x00));
            }
        }
    }

    void everyFormOfDescriptorIsShipped()
    {
        QSet<ParameterLine::Kind> kinds;
        int withoutColon = 0, withReadbacks = 0, withEmptyPosition = 0;
        for (int i = 1; i < 64; ++i) {
            const QString name = EffectLibrary::format_resource_name(nameOf(catalogue[i]));
            const auto descriptor =
                parseControlDescriptor(resources.readLines(name + "_ctrls").value());
            // The irregular descriptor does not parse and is left out of the counts.
            if (!descriptor)
                continue;
            withReadbacks += descriptor->numReadbacks > 0;
            for (int p = 0; p < descriptor->numParameters; ++p) {
                const ParameterLine line = parseParameterLine(*descriptor, p);
                kinds.insert(line.kind);
                const bool switchLine =
                    p >= descriptor->numPots && p < descriptor->numPots + descriptor->numSwitches;
                withoutColon += switchLine && !descriptor->parameterLines[p].contains(':');
                withEmptyPosition += line.positions.contains(QString());
            }
        }
        // Guards the variety of the data: the parser's special cases are met by real descriptors
        // only while each of these forms still occurs.
        QCOMPARE(kinds.size(), 4);
        QCOMPARE(withoutColon, 2);
        QVERIFY(withReadbacks > 0);
        QVERIFY(withEmptyPosition > 0);
    }

    void readingTheSelectedEffectsControls()
    {
        DebugLog log;
        ScriptedDialogs dialogs;
        EffectLibrary library(Resources(), log, dialogs);
        // The name selected in the library is the input of both readers. The descriptor has to be
        // read first, since readParameterAddresses() fills the addresses into it.
        library.selectedEffectName = "Clean Boost";
        auto descriptor = readControlDescriptor(library, log, dialogs);
        QVERIFY(descriptor);
        QVERIFY(readParameterAddresses(library, log, dialogs, *descriptor));
        QCOMPARE(descriptor->parameterAddresses[0], QString("0000")); // a valid address
        QVERIFY(log.lines().contains(QString("num of pots: %1").arg(descriptor->numPots)));
        // The resource name is the display name with its space turned into an underscore.
        QVERIFY(log.lines().contains("resource name: Clean_Boost"));
        QVERIFY(dialogs.shown.isEmpty());

        // This descriptor exists but announces more parameters than the 16 allowed, whereas the
        // next name has no resource at all. Each failure gives no descriptor and a message of its
        // own.
        library.selectedEffectName = "Prototype Sequencer";
        QVERIFY(!readControlDescriptor(library, log, dialogs));
        QCOMPARE(dialogs.shown.last(), QString("The controls of \"Prototype Sequencer\" cannot be "
                                               "shown: it announces 24 parameters, more than 16."));

        library.selectedEffectName = "No Such Effect";
        QVERIFY(!readControlDescriptor(library, log, dialogs));
        QVERIFY(dialogs.shown.last().startsWith("Error loading resource: "));
    }

    void firmwareImagesStartWithAVectorTable()
    {
        const QList<int> sizes{41252, 41396, 41420, 41356, 41712};
        for (int k = 1; k <= 5; ++k) {
            const auto bytes = resources.read(QString("firmware_%1").arg(k));
            QVERIFY(bytes);
            QCOMPARE(bytes->size(), sizes[k - 1]);
            // Reads the i-th 32-bit word, lowest byte first, so the bytes 00 50 00 20 give
            // 0x20005000. Each byte becomes unsigned before it is shifted, which keeps a value of
            // 80 or more from spreading into the higher bits.
            auto word = [&](int i) {
                return quint32(uchar((*bytes)[4 * i])) | quint32(uchar((*bytes)[4 * i + 1])) << 8 |
                       quint32(uchar((*bytes)[4 * i + 2])) << 16 |
                       quint32(uchar((*bytes)[4 * i + 3])) << 24;
            };
            QCOMPARE(word(0), 0x20005000u);
            // Only the upper half of the second word is fixed; the lower 16 bits may differ
            // between the images.
            QCOMPARE(word(1) & 0xFFFF0000u, 0x08000000u);
        }
    }

    void eightDistinctLooks()
    {
        QSet<QByteArray> looks;
        // A style that cannot be read enters the set as an empty array. One missing style would
        // still leave eight different entries, so the check for an empty one is needed beside the
        // count.
        for (int k = 0; k < 8; ++k)
            looks.insert(resources.read(QString("style_%1").arg(k)).value_or(QByteArray()));
        QCOMPARE(looks.size(), 8);
        QVERIFY(!looks.contains(QByteArray()));
    }

    void theVirtualPedalTakesEveryImage()
    {
        for (int i = 1; i < 64; ++i) {
            const QByteArray bytes = image(nameOf(catalogue[i]));
            if (uchar(bytes[127]) > 16)
                continue; // the irregular effect cannot be uploaded from the editor
            // A new pedal for each image, so the effect number read back can only come from the
            // image just written. That number is the catalogue position, which the image carries
            // in byte 126.
            VirtualPedal pedal;
            pedal.hostWrite(bytes);
            QCOMPARE(pedal.read(pedal.available()), QByteArray("Upload complete"));
            QCOMPARE(pedal.state().active().effectNumber, std::uint8_t(i));
        }
    }
};

// Starts the tests with a plain core application, so nothing in this class may create a window.
QTEST_GUILESS_MAIN(TestBuiltinData)
#include "tst_builtin_data.moc"
