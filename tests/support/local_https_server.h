#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QUrl>

// A local HTTPS server with a certificate made for this run, serving a folder;
// or plain HTTP, for a client that cannot be told to trust the certificate.
class LocalHttpsServer
{
public:
    enum class Transport { Tls, Plain };
    explicit LocalHttpsServer(Transport transport = Transport::Tls)
        : m_scheme(transport == Transport::Tls ? "https" : "http")
    {
        const QString cert = m_dir.filePath("cert.pem"), key = m_dir.filePath("key.pem");
        if (transport == Transport::Tls) {
            QProcess::execute("openssl",
                              {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                               "-out", cert, "-days", "2", "-subj", "/CN=localhost", "-addext",
                               "subjectAltName=DNS:localhost,IP:127.0.0.1"});
            certificates = QSslCertificate::fromPath(cert);
        }
        QDir(m_dir.path()).mkpath("site/download/korvo");
        QFile script(m_dir.filePath("serve.py"));
        script.open(QIODevice::WriteOnly);
        script.write("import http.server, ssl, sys, os, time\n"
                     "os.chdir(sys.argv[1])\n"
                     "class Handler(http.server.SimpleHTTPRequestHandler):\n"
                     "    def send_head(self):\n" // a '.redirect' file names where to go
                     "        target = self.translate_path(self.path) + '.redirect'\n"
                     "        if not os.path.exists(target):\n"
                     "            return super().send_head()\n"
                     "        self.send_response(302)\n"
                     "        self.send_header('Location', open(target).read())\n"
                     "        self.send_header('Content-Length', '0')\n"
                     "        self.end_headers()\n"
                     "        return None\n"
                     "    def copyfile(self, source, out):\n"
                     "        if os.path.exists(self.translate_path(self.path) + '.cut'):\n"
                     "            out.write(source.read(100)); out.flush()\n" // then hangs up
                     "            self.close_connection = True\n"
                     "            return\n"
                     "        if not os.path.exists(self.translate_path(self.path) + '.trickle'):\n"
                     "            return super().copyfile(source, out)\n"
                     "        try:\n" // a byte every 50 ms, as long as the client listens
                     "            for byte in iter(lambda: source.read(1), b''):\n"
                     "                out.write(byte); out.flush(); time.sleep(0.05)\n"
                     "        except OSError:\n"
                     "            pass\n"
                     "httpd = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)\n"
                     "httpd.daemon_threads = True\n"
                     "if len(sys.argv) > 2:\n"
                     "    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
                     "    context.load_cert_chain(sys.argv[2], sys.argv[3])\n"
                     "    httpd.socket = context.wrap_socket(httpd.socket, server_side=True)\n"
                     "print(httpd.server_address[1], flush=True)\n"
                     "httpd.serve_forever()\n");
        script.close();
        QStringList arguments{script.fileName(), m_dir.filePath("site")};
        if (transport == Transport::Tls)
            arguments << cert << key;
        m_server.start("python3", arguments);
        m_server.waitForReadyRead(10000);
        port = m_server.readLine().trimmed().toInt();
    }
    ~LocalHttpsServer()
    {
        m_server.kill();
        m_server.waitForFinished();
    }
    // Puts a file on the server, at `path` below its root.
    void publishFile(const QString& path, const QByteArray& content)
    {
        const QString full = m_dir.filePath("site/" + path);
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile file(full);
        file.open(QIODevice::WriteOnly);
        file.write(content);
    }
    // Makes the server send the file at `path` a byte at a time, or at full speed again.
    void trickle(const QString& path, bool slowly = true)
    {
        if (slowly)
            publishFile(path + ".trickle", {});
        else
            QFile::remove(sitePath(path + ".trickle"));
    }
    // Makes the server hang up after the first 100 bytes of the file at `path`.
    void cutShort(const QString& path) { publishFile(path + ".cut", {}); }
    // Makes the server answer a request for `path` with a redirect to `location`.
    void redirect(const QString& path, const QString& location)
    {
        publishFile(path + ".redirect", location.toUtf8());
    }
    // Whether the server was asked for a path that holds `part` (as sent, still encoded).
    bool wasAsked(const QString& part)
    {
        m_requests += m_server.readAllStandardError(); // its log: ... "GET <path> HTTP/1.1" 200 -
        for (const QByteArray& line : m_requests.split('\n'))
            if (line.contains("\"GET ") && line.contains(part.toUtf8()))
                return true;
        return false;
    }
    QString sitePath(const QString& path) const { return m_dir.filePath("site/" + path); }
    void publish(const QByteArray& version)
    {
        publishFile("download/korvo/korvo-version.php", version);
    }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("%1://localhost:%2%3").arg(m_scheme).arg(port).arg(path));
    }
    QSslConfiguration trusting() const
    {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setCaCertificates(ssl.caCertificates() + certificates);
        return ssl;
    }

    QList<QSslCertificate> certificates;
    int port = 0;

private:
    QString m_scheme;
    QTemporaryDir m_dir;
    QProcess m_server;
    QByteArray m_requests;
};
