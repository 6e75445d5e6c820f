#pragma once

#include <QString>

// How a step of the firmware upgrade ended: entering the bootloader, writing
// an image, or starting the pedal's firmware again.
enum class FirmwareOutcome {
    // It did what was asked.
    Done,
    // Stopped before the step sent anything of its own (no linked pedal, no
    // bootloader on the line, an image that cannot be written, the backup or
    // the question answered No, another sequence running): the pedal is as it was.
    Refused,
    // The pedal or its bootloader did not answer (a time-out, or the link
    // was lost). During a write the pedal stays in its bootloader.
    NoAnswer,
    // The bootloader refused a step (NACK or another answer) or the flash
    // read back differs: the pedal stays in its bootloader.
    StepFailed,
};

struct FirmwareResult
{
    FirmwareOutcome outcome = FirmwareOutcome::Done;
    // The text for the user: what was shown last through Dialogs, or the
    // reason where the window shows nothing (Upgrade Mode given up, no
    // pedal linked, a sequence already running). A caller that reports
    // elsewhere (the command line's JSON) takes it from here.
    QString message;

    bool done() const { return outcome == FirmwareOutcome::Done; }
};
