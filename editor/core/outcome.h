#pragma once

// How a command to the pedal ended, for whoever started it: the windows have
// said what happened in their messages already; the command line turns it
// into its exit code.
enum class Outcome {
    Done,
    // The user (or the command line's options) said No, or chose no file.
    Cancelled,
    // A check failed before anything was sent: nothing changed on the pedal.
    Refused,
    // No pedal is linked, or it went away during the command.
    NoPedal,
    // The pedal did not answer in time.
    NoAnswer,
    // A file could not be read, written or understood.
    FileError,
    // Sent, but the pedal did not say how it went (an upload's status).
    Unconfirmed,
    // The pedal said it failed, or a step of its bootloader did.
    Failed,
    // Started, and finished later: a configuration loaded once its effect's
    // upload has been read back.
    Pending,
};
