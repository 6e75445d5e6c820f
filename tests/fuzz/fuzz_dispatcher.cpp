// What the pedal sends unasked, through the receive dispatcher and its
// framer: notices, upload status texts, parameter changes, EEPROM dumps and
// garbage, arriving in pieces, then the cable pulled. The first byte of the
// input sets the size of the pieces.

#include "fake_usb_backend.h"
#include "fuzz_support.h"
#include "scripted_dialogs.h"

#include "core/editor_context.h"
#include "core/main_window_view.h"
#include "protocol/receive_path.h"
#include "usb/usb_link.h"

namespace {

class NullView : public MainWindowView
{
public:
    void setControlEnabled(MainControl, bool) override {}
    bool isControlEnabled(MainControl) const override { return true; }
    void setControlVisible(MainControl, bool) override {}
    void setControlChecked(MainControl, bool) override {}
    bool isControlChecked(MainControl) const override { return false; }
    void setControlFocus(MainControl) override {}
    int addMenuItem(MainMenu, const QString&, bool, std::function<void()>) override { return 0; }
    void setMenuItemChecked(MainMenu, int, bool) override {}
    bool isMenuItemChecked(MainMenu, int) const override { return false; }
    QString deviceName() const override { return {}; }
    void setDeviceName(const QString&) override {}
    QString serialMenuText() const override { return {}; }
    void setSerialMenuText(const QString&) override {}
    void setFirmwareVersionText(const QString&) override {}
    void setLiveLabelText(const QString&) override {}
    void setLiveSwitch(bool) override {}
    void setReceiveTimerRunning(bool) override {}
    void setStatusText(const QString&) override {}
    void checkBank(int bank) override { checked = bank; }
    int checkedBank() const override { return checked; }
    bool liveSwitchOn() const override { return false; }
    QRect windowFrame() const override { return {}; }
    void startAutoRequest() override {}
    void stopPedalTimers() override {}
    void doAutomaticRequest() override {}
    void EnableEditorObjects(bool) override {}
    void EnableDisablePanelControls(bool) override {}
    int checked = -1;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ensureApplication();
    if (size == 0)
        return 0;
    FakeUsbBackend backend;
    backend.devices = {{"KVFUZZ01", "FT230X Basic UART"}};
    ScriptedDialogs dialogs;
    EditorContext context(dialogs);
    UsbLink link(backend, context.state, dialogs);
    NullView view;
    ReceivePath receive(context, link, view);
    receive.receiveEffectNumber = [](std::uint16_t) {};
    receive.applyPedalParameterChange = [&](const QByteArray& message) {
        if (message.size() != 5)
            __builtin_trap(); // the panel reads exactly five bytes
    };
    link.Open_USB_Device_By_Serial_Number(QStringLiteral("KVFUZZ01"));

    const QByteArray input = bytesOf(data + 1, size - 1);
    const qsizetype piece = 1 + data[0];
    for (qsizetype at = 0; at < input.size(); at += piece) {
        backend.incoming += input.mid(at, piece);
        receive.DispatchReceivedData();
    }
    receive.DispatchReceivedData();
    // The cable pulled: whatever is still open is handed on as it stands.
    backend.failures[FakeUsbBackend::Op::Queue] = Ft::IoError;
    receive.DispatchReceivedData();
    if (view.checked < -1 || view.checked > 2)
        __builtin_trap(); // only Bank I..III exist
    return 0;
}
