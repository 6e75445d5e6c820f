/*
 * Keeps a USB bus in memory: listing and opening work from the device list, while reads and queue
 * counts draw on one byte buffer shared by all handles. Operations on a handle go through one
 * check, which wants the handle open and then looks up a switched-on failure, so a refused one
 * leaves the state as it was. A write is recorded and can put its scripted answer into the buffer
 * at once, ready for the next read. Tests set and inspect the public fields directly.
 */
#pragma once

#include "usb/usb_backend.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>

#include <algorithm>

// A USB bus for tests: the devices it lists, the bytes a pedal would send,
// every byte written, and failures switched on per operation.
class FakeUsbBackend : public UsbBackend
{
public:
    enum class Op { List, Open, Close, Baud, Data, Purge, Queue, Read, Write };

    FtStatus listDevices(QList<UsbDeviceInfo>& out) override
    {
        // Ft::Ok counts as false here, so just a failure status returns early, with `out`
        // untouched.
        if (FtStatus s = failure(Op::List))
            return s;
        out = devices;
        return Ft::Ok;
    }
    FtStatus open(const QByteArray& serial, Handle& handle) override
    {
        // Noted before anything can fail, so refused attempts are in the list too.
        openedSerials.append(serial);
        if (FtStatus s = failure(Op::Open))
            return s;
        const bool present = std::any_of(devices.cbegin(), devices.cend(),
                                         [&](const auto& d) { return d.serialNumber == serial; });
        if (!present)
            return Ft::DeviceNotFound;
        // Numbers count up and are not reused: after a close, the old handle stays invalid even
        // when the same serial is opened again.
        handle = nextHandle++;
        openHandles.insert(handle);
        serialOf[handle] = serial;
        return Ft::Ok;
    }
    FtStatus close(Handle handle) override
    {
        if (FtStatus s = check(handle, Op::Close))
            return s;
        openHandles.remove(handle);
        return Ft::Ok;
    }
    FtStatus setBaudRate(Handle handle, std::uint32_t rate) override
    {
        if (FtStatus s = check(handle, Op::Baud))
            return s;
        baudRate = rate;
        return Ft::Ok;
    }
    FtStatus setDataCharacteristics(Handle handle, std::uint8_t bits, std::uint8_t stop,
                                    std::uint8_t par) override
    {
        if (FtStatus s = check(handle, Op::Data))
            return s;
        wordLength = bits;
        stopBits = stop;
        parity = par;
        return Ft::Ok;
    }
    FtStatus purge(Handle handle, std::uint32_t mask) override
    {
        if (FtStatus s = check(handle, Op::Purge))
            return s;
        purges.append(mask);
        if (mask & Ft::PurgeRx)
            incoming.clear();
        return Ft::Ok;
    }
    FtStatus queueStatus(Handle handle, std::uint32_t& queued) override
    {
        if (FtStatus s = check(handle, Op::Queue))
            return s;
        queued = std::uint32_t(incoming.size());
        return Ft::Ok;
    }
    FtStatus read(Handle handle, char* buffer, std::uint32_t count, std::uint32_t& got) override
    {
        if (FtStatus s = check(handle, Op::Read))
            return s;
        // A short read is still Ok: with 3 bytes waiting and a count of 10, `got` is 3; with none
        // waiting it is 0.
        got = std::min<std::uint32_t>(count, std::uint32_t(incoming.size()));
        std::copy_n(incoming.constData(), got, buffer);
        incoming.remove(0, got);
        return Ft::Ok;
    }
    FtStatus write(Handle handle, const char* buffer, std::uint32_t count,
                   std::uint32_t& written) override
    {
        if (FtStatus s = check(handle, Op::Write))
            return s;
        writes.append(QByteArray(buffer, count));
        // The answer is looked up by the whole write, so a request sent in two parts does not
        // match its entry. Unknown bytes add nothing.
        if (!silentSerials.contains(serialOf.value(handle)))
            incoming += replies.value(writes.last());
        written = count;
        return Ft::Ok;
    }
    QString lastOpenProblem() const override { return openProblem; }

    QList<UsbDeviceInfo> devices;
    // A status stays in force for every call of its operation until the test takes it out.
    QMap<Op, FtStatus> failures;
    QString openProblem;
    QByteArray incoming;
    // What a pedal answers to a write of exactly these bytes.
    QHash<QByteArray, QByteArray> replies;
    // Devices that answer nothing (adapters without a pedal behind them).
    QSet<QByteArray> silentSerials;
    QHash<Handle, QByteArray> serialOf;

    QList<QByteArray> writes;
    QList<QByteArray> openedSerials;
    QList<std::uint32_t> purges;
    QSet<Handle> openHandles;
    std::uint32_t baudRate = 0;
    std::uint8_t wordLength = 0, stopBits = 0xFF, parity = 0xFF;
    Handle nextHandle = 0x1234;

private:
    FtStatus failure(Op op) const { return failures.value(op, Ft::Ok); }
    FtStatus check(Handle handle, Op op) const
    {
        // Comes before the scripted failure, so a closed handle reports InvalidHandle whatever the
        // test has switched on.
        if (!openHandles.contains(handle))
            return Ft::InvalidHandle;
        return failure(op);
    }
};
