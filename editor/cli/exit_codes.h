#pragma once

#include "core/outcome.h"

// The exit codes every command of `korvo` shares (its manual page lists them).
namespace ExitCode {
enum : int {
    Ok = 0,
    Failed = 1,             // the pedal reported a failure
    Usage = 2,              // unknown command or option, a missing or bad argument
    NoPedal = 3,            // no pedal found, or not the one chosen
    PedalHeld = 4,          // another program holds the pedal
    NoAnswer = 5,           // the pedal did not answer, or went away during the command
    Refused = 6,            // refused before anything was sent
    FileError = 7,          // a file could not be read, written or understood
    FirmwareStepFailed = 8, // the pedal stays in its bootloader
    UploadUnconfirmed = 9,  // the upload's status stayed unknown
    Interrupted = 130,      // Ctrl+C
};
} // namespace ExitCode

// The exit code of a unit's outcome, once the pedal was linked.
inline int exitCodeOf(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Done: return ExitCode::Ok;
    case Outcome::Cancelled:
    case Outcome::Refused: return ExitCode::Refused;
    case Outcome::NoPedal:
    case Outcome::NoAnswer: return ExitCode::NoAnswer;
    case Outcome::FileError: return ExitCode::FileError;
    case Outcome::Unconfirmed: return ExitCode::UploadUnconfirmed;
    case Outcome::Failed:
    case Outcome::Pending: return ExitCode::Failed;
    }
    return ExitCode::Failed;
}
