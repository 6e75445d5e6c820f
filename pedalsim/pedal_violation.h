#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Something the pedal received that it cannot take: the pedal keeps a list of
// them, so that a test sees every breach of the protocol the editor made,
// whether or not the editor would ever notice.
struct PedalViolation
{
    enum class Kind {
        ForeignAddress, // a parameter message for an address the running effect does not have
        WrongLayout,    // a count or a layout that does not fit the running effect
        WrongMode,      // an application message in the bootloader, or the reverse
        LineSettings,   // bytes sent at line settings the pedal's UART does not use
        BrokenUpload,   // an image cut short of its length field, or bytes written into one
    };
    Kind kind;
    QString text;     // one line: what arrived and why the pedal cannot take it
    QByteArray bytes; // the message or bytes as received (may be empty)
};

// "ForeignAddress", "WrongLayout", ...: the kind as the simulator lists it.
QString violationKindName(PedalViolation::Kind kind);
