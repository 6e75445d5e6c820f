#pragma once

#include "core/outcome.h"

#include <QString>

#include <chrono>
#include <functional>

struct EditorContext;
class EffectLibrary;
class MainWindowView;
class PedalTimers;
class ReceivePath;
class UsbLink;

// Sends the selected effect's image to the pedal in one write ("Upload
// Selected Effect"), and a file's hex content as a service tool ("Upload File").
// The pedal's status answer comes in through the receive path.
class EffectUpload
{
public:
    static inline const QString ConfirmText = QStringLiteral("Upload the selected effect?");
    static inline const QString NoImpulseResponseText = QStringLiteral(
        "No impulse response is loaded. Choose File > Load IR, pick a WAV file, then upload "
        "the effect.");
    static inline const QString NoConfirmationText = QStringLiteral(
        "The pedal did not confirm the upload. Check the connection, then read the effect "
        "back with \"Get FX Stored on Pedal\".");
    static constexpr int MaxFileHexCharacters = 2 * 65536;
    static inline const QString NotHexFileText = QStringLiteral(
        "The file is not hex text throughout (two digits for each byte). Nothing was sent.");
    // The pedal answers an upload within a second or two of its last byte;
    // after this the controls are given back with a message instead of
    // waiting for ever.
    static constexpr auto ConfirmationTimeout = std::chrono::seconds(10);
    // The pedal needs this long in bypass before the image arrives.
    static constexpr auto BypassSettleTime = std::chrono::milliseconds(40);

    EffectUpload(EditorContext& context, UsbLink& link, EffectLibrary& library,
                 MainWindowView& view, PedalTimers& timers, ReceivePath& receive);

    // How long the upload waits for the pedal's status, once the image has left.
    std::chrono::milliseconds confirmationTimeout = ConfirmationTimeout;

    // The upload is one exchange from the bypass to the pedal's status text:
    // the image takes up to 0.8 s on the line after its write has returned,
    // and any byte written or purge made before the pedal has answered would
    // cut into it. So it waits in place, as every exchange does (user input
    // and the automatic read held back), taking what the pedal sends
    // meanwhile, until the status text has come and the image has left, or
    // the wait has ended.
    void btnUploadClick() { uploadSelected(true); }
    // Uploads the selected effect as Upload does, asking first when `ask` is
    // set (the backup runs either way): Done when the pedal said "Upload
    // complete", Failed when it said otherwise, Unconfirmed when its answer
    // did not come or was no status.
    Outcome uploadSelected(bool ask);
    // Without the question; true when the image went out and the link held.
    bool uploadWithoutAsking();
    // Runs once the upload is confirmed, before the pedal is changed; false stops it.
    std::function<bool()> beforeUploading;
    // Runs once the image has gone out: the pedal's effect may change.
    std::function<void()> imageSent;
    void btnUploadFileClick();

private:
    QString imageText(bool& ok);
    // Waits for the pedal's status text, the dispatcher's count of which
    // stood at `statusTextsBefore` at the write.
    Outcome awaitConfirmation(int statusTextsBefore);

    EditorContext& m_context;
    UsbLink& m_link;
    EffectLibrary& m_library;
    MainWindowView& m_view;
    PedalTimers& m_timers;
    ReceivePath& m_receive;
    // The upload code last chosen for a bank upload.
    QString m_bankUploadCode;
};
