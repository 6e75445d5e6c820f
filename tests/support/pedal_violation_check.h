#pragma once

#include "usb/virtual_pedal_backend.h"
#include "virtual_pedal.h"

#include <QStringList>
#include <QTest>

// Fails the running test when the virtual pedal recorded a violation: every
// message the editor sent that the pedal could not take, and bytes sent at
// line settings the pedal does not use. Checked once the editor has gone, so
// that what it sends while closing counts too. A test that makes the pedal
// receive something wrong on purpose clears the list, saying why.
struct PedalViolationCheck
{
    VirtualPedalBackend* backend = nullptr;
    ~PedalViolationCheck()
    {
        if (!backend || !QTest::currentTestFunction())
            return; // a bus of the test's own, or no test running (a benchmark)
        // What the editor wrote last may still be on its way across the line.
        backend->pedal().letLineDrain();
        QStringList texts;
        for (const PedalViolation& violation : backend->pedal().violations())
            texts << violationKindName(violation.kind) + ": " + violation.text;
        const QString description = "the pedal recorded " + QString::number(texts.size()) +
                                    " violation(s):\n  " + texts.join("\n  ");
        QTest::qVerify(texts.isEmpty(), "the pedal recorded no violation", qPrintable(description),
                       __FILE__, __LINE__);
    }
};
