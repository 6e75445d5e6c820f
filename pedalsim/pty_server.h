#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QSocketNotifier;
class VirtualPedal;

// Serves the virtual pedal on a pseudo-terminal, so that a program opens it
// like the serial port of the pedal's USB bridge. Unplugging closes the
// pseudo-terminal; plugging in opens a new one (and moves the link to it).
class PtyServer : public QObject
{
    Q_OBJECT

public:
    PtyServer(VirtualPedal& pedal, QString linkPath = {}, QObject* parent = nullptr);

    // Where korvo-pedal-sim keeps its link unless told otherwise; the editor
    // offers a terminal found there as a pedal, so that starting the
    // simulator is like plugging a pedal in.
    static QString defaultLinkPath();
    static constexpr const char* DefaultLinkSerialNumber = "KVPTY001";
    ~PtyServer() override;

    // Opens the pseudo-terminal; false with errorString() on failure.
    bool open();
    void close();
    QString path() const { return m_path; }
    QString errorString() const { return m_error; }

    void unplug();
    bool plugIn();

    // Hands the pedal what the host has written to the terminal by now.
    void takeWhatArrived() { readFromHost(); }

    // Writes what the pedal has sent by now to the terminal.
    void flush();

signals:
    // Bytes that arrived from the host, for tracing.
    void received(const QByteArray& bytes);

private:
    void readFromHost();
    void writePending();
    void scheduleNext();

    VirtualPedal& m_pedal;
    QString m_linkPath;
    QString m_path;
    QString m_error;
    int m_master = -1;
    int m_slave = -1; // held open so that the terminal outlives the host's port
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    QByteArray m_unwritten;
    QTimer m_dueTimer;
    QTimer m_housekeeping;
};
