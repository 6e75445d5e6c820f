#pragma once

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

// Another host on this machine that a page must never reach: a TCP port
// (web requests, WebSocket handshakes, TURN over TCP) and a UDP port (STUN,
// TURN over UDP) on 127.0.0.1, each noting whatever arrives. It answers
// nothing, so nothing it hears can be mistaken for a server's work.
class ListeningHost
{
public:
    ListeningHost()
    {
        m_tcp.listen(QHostAddress::LocalHost);
        m_udp.bind(QHostAddress::LocalHost);
        QObject::connect(&m_tcp, &QTcpServer::newConnection, &m_tcp, [this] {
            while (QTcpSocket* socket = m_tcp.nextPendingConnection()) {
                m_heard << QStringLiteral("a connection to TCP port %1").arg(tcpPort());
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_heard << QStringLiteral("TCP: ") +
                                   QString::fromLatin1(
                                       socket->readAll().left(60).toPercentEncoding(" /:?=.-_"));
                });
            }
        });
        QObject::connect(&m_udp, &QUdpSocket::readyRead, &m_udp, [this] {
            while (m_udp.hasPendingDatagrams())
                m_heard << QStringLiteral("UDP: ") +
                               QString::fromLatin1(m_udp.receiveDatagram().data().left(8).toHex());
        });
    }

    quint16 tcpPort() const { return m_tcp.serverPort(); }
    quint16 udpPort() const { return m_udp.localPort(); }
    // What arrived, in order; empty while nothing did.
    const QStringList& heard() const { return m_heard; }

private:
    QTcpServer m_tcp;
    QUdpSocket m_udp;
    QStringList m_heard;
};
