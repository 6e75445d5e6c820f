/*
 * Checks the note table, the generated array text and the filter arithmetic against fixed values.
 * Notes are addressed in two ways: by index into noteNames(), and by semitone offset from A2 for
 * NoteFrequency(). Tests that compare generated text set the process-wide default locale first,
 * because the header line is written with that locale's decimal separator.
 */
#include "console/coefficients.h"

#include <QTest>

#include <cmath>

using namespace Coefficients;

class TestCoefficients : public QObject
{
    Q_OBJECT

private slots:
    void notes()
    {
        // Four octaves of 12 names. The octave number changes at C, so the third semitone above A1
        // is already C2.
        const QStringList names = noteNames();
        QCOMPARE(names.size(), 48);
        QCOMPARE(names.first(), QString("A1"));
        QCOMPARE(names[ReferenceNote], QString("A2"));
        QCOMPARE(names[3], QString("C2"));
        QCOMPARE(names.last(), QString("G#5"));
        // Offsets count semitones from A2: 12 down halves 110 Hz to 55, and 24 up doubles it twice
        // to 440.
        QCOMPARE(NoteFrequency(-12), 55.0);
        QCOMPARE(NoteFrequency(24), 440.0);
    }

    void theA2TableByteForByte()
    {
        QLocale::setDefault(QLocale::c());
        // The parentheses round the QStringList keep the macro from splitting its arguments at the
        // list's commas.
        QCOMPARE(
            GenerateCoefficientTable("A2", NoteFrequency(0), 1.41, -6),
            (QStringList{"A2_6db_cut_Q1.41 : array[0..19] of string =", "('00', '7F', '8A', 'F6', ",
                         "'FF', '01', 'DC', '05', ", "'00', '7E', '9F', 'C4', ",
                         "'00', 'FE', '23', 'FB', ", "'FF', '81', 'D5', '46');"}));
    }

    void noBoostPassesTheSignalUnchanged()
    {
        QLocale::setDefault(QLocale::c());
        // Zero gain is worded as a boost, and its first coefficient is exactly 1.0, which q23()
        // turns into 00800000.
        const QStringList table = GenerateCoefficientTable("E2", NoteFrequency(7), 11, 0);
        QVERIFY(table.first().startsWith("E2_0db_boost_Q11 : "));
        QCOMPARE(table[1], QString("('00', '80', '00', '00', "));
    }

    // The header's numbers are plain: the locale's decimal separator, no group separator.
    void headerNumbersArePlain_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<double>("boostDb");
        QTest::addColumn<double>("q");
        QTest::addColumn<QString>("header");
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        const QLocale german(QLocale::German, QLocale::Germany);
        // Thousands in Q: a boost that large would leave the coefficients' range.
        QTest::newRow("US, thousands") << us << -1.5 << 1000.0 << "A2_1.5db_cut_Q1000";
        QTest::newRow("German, thousands") << german << 1.5 << 1000.0 << "A2_1,5db_boost_Q1000";
        QTest::newRow("German, small") << german << -6.0 << 1.41 << "A2_6db_cut_Q1,41";
        QTest::newRow("C") << QLocale::c() << 12.25 << 2500.0 << "A2_12.25db_boost_Q2500";
    }
    void headerNumbersArePlain()
    {
        QFETCH(QLocale, locale);
        QFETCH(double, boostDb);
        QFETCH(double, q);
        QFETCH(QString, header);
        QLocale::setDefault(locale);
        const QStringList table = GenerateCoefficientTable("A2", NoteFrequency(0), q, boostDb);
        // Reset before the comparison, because a failing QCOMPARE returns at once and would leave
        // the row's locale to later tests.
        QLocale::setDefault(QLocale::c());
        QCOMPARE(table.first(), header + " : array[0..19] of string =");
    }

    void responsePeaksAtTheNote()
    {
        const double f = NoteFrequency(0);
        const auto cut = peakingCoefficients(f, 1.41, -6);
        // The full cut shows at the note's own 110 Hz, while 10 kHz, far above it, is left almost
        // alone.
        QVERIFY(std::abs(magnitudeDb(cut, f) + 6.0) < 0.01);
        QVERIFY(std::abs(magnitudeDb(cut, 10000.0)) < 0.1);
        const auto flat = peakingCoefficients(f, 1.41, 0);
        QVERIFY(std::abs(magnitudeDb(flat, 300.0)) < 1e-9);
    }

    void q23RoundsAndWrapsNegatives()
    {
        // -1.985473063 times 2^23 rounds to -16655355, which as a 32-bit two's complement word is
        // FF01DC05.
        QCOMPARE(Coefficients::q23(-1.985473063), 0xFF01DC05u);
        QCOMPARE(Coefficients::q23(1.0), 0x00800000u);
        QCOMPARE(Coefficients::q23(0.5 / 8388608.0), 0u); // half goes to the even 0
        QCOMPARE(Coefficients::q23(1.5 / 8388608.0), 2u); // and to the even 2
    }
};

QTEST_GUILESS_MAIN(TestCoefficients)
#include "tst_coefficients.moc"
