/*
 * Checks the functions that decide, from an address alone, what the information window may show,
 * load or hand to the browser, and the engine switches and page policy that limit the network
 * besides. The address tests are tables of an address and the expected answer; those about the
 * folder measure against one constant address, and an empty address stands for having no folder.
 * Nothing is loaded and no window is opened, so the rows need neither a server nor a display.
 */
#include "looks/page_rules.h"

#include <QTest>

// Where the information window may go and what a page may load into it,
// decided on the address as it is sent to the server.
class TestPageRules : public QObject
{
    Q_OBJECT

    static inline const QUrl Folder{"http://localhost:8080/download/korvo/fxinfo/"};

private slots:
    void descriptionPages_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("inFolder");
        const QString base = "http://localhost:8080/download/korvo/fxinfo/";
        QTest::newRow("a page") << base + "Basic%20IR%20Loader-info.html" << true;
        QTest::newRow("a page below") << base + "moved/basic-ir.html" << true;
        // Dots are refused only as a whole path segment; "Basic...IR" holds several in a row and
        // is still an ordinary name.
        QTest::newRow("dots inside a name") << base + "Basic...IR-info.html" << true;
        QTest::newRow("the folder above") << "http://localhost:8080/download/korvo/x.html" << false;
        // The comparison has to include the folder's closing slash, since "fxinfo-old" also begins
        // with "fxinfo".
        QTest::newRow("a folder that starts alike")
            << "http://localhost:8080/download/korvo/fxinfo-old/x.html" << false;
        // Written this way the climb is a single segment, "..%2f..%2fsecret.html", and looks like
        // a file in the folder; a server that decodes it first would go two folders up.
        QTest::newRow("encoded slash") << base + "..%2f..%2fsecret.html" << false;
        QTest::newRow("encoded slash, capitals") << base + "..%2F..%2Fsecret.html" << false;
        QTest::newRow("encoded backslash") << base + "..%5c..%5csecret.html" << false;
        QTest::newRow("encoded backslash, capitals") << base + "..%5C..%5Csecret.html" << false;
        QTest::newRow("dot segments") << base + "../../secret.html" << false;
        QTest::newRow("encoded dot segments") << base + "%2e%2e/%2E%2E/secret.html" << false;
        QTest::newRow("half encoded dot segment") << base + ".%2e/secret.html" << false;
        // This would still name a page in the folder, yet it is refused: a dot segment counts
        // against the address wherever it leads.
        QTest::newRow("a single dot") << base + "./Basic-info.html" << false;
        // Hosts are compared as written, so the loopback number does not pass for localhost.
        QTest::newRow("another host")
            << "http://127.0.0.1:8080/download/korvo/fxinfo/x.html" << false;
        QTest::newRow("another port")
            << "http://localhost:8081/download/korvo/fxinfo/x.html" << false;
        QTest::newRow("another scheme")
            << "https://localhost:8080/download/korvo/fxinfo/x.html" << false;
        QTest::newRow("a file") << "file:///download/korvo/fxinfo/x.html" << false;
    }
    void descriptionPages()
    {
        QFETCH(QString, address);
        QFETCH(bool, inFolder);
        QCOMPARE(isDescriptionPage(QUrl(address), Folder), inFolder);
    }

    // An empty folder address must match nothing, not even a page that would be accepted with the
    // real folder.
    void noFolderNoPage() { QVERIFY(!isDescriptionPage(Folder.resolved(QUrl("x.html")), QUrl())); }

    void loadsIntoPage_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("loads");
        QTest::newRow("an image beside the page")
            << "http://localhost:8080/download/korvo/fxinfo/amp.png" << true;
        // For what a page loads, the server counts and not the folder: scheme, host and port must
        // agree, while the path may lie elsewhere.
        QTest::newRow("a style elsewhere on the server")
            << "http://localhost:8080/css/site.css" << true;
        QTest::newRow("the server by its address") << "http://127.0.0.1:8080/x.png" << false;
        QTest::newRow("another site") << "https://example.org/frame.html" << false;
        QTest::newRow("another port") << "http://localhost:9/x.png" << false;
        QTest::newRow("another scheme") << "https://localhost:8080/x.png" << false;
        QTest::newRow("a file") << "file:///etc/passwd" << false;
    }
    void loadsIntoPage()
    {
        QFETCH(QString, address);
        QFETCH(bool, loads);
        QCOMPARE(mayLoadIntoPage(QUrl(address), Folder), loads);
    }

    // The editor's own page: nothing from anywhere.
    void nothingLoadsIntoTheEditorsOwnPage()
    {
        QVERIFY(
            !mayLoadIntoPage(QUrl("http://localhost:8080/download/korvo/fxinfo/amp.png"), QUrl()));
    }

    void opensInBrowser_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://example.org/tone" << true;
        QTest::newRow("http") << "http://example.org/tone" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("mail") << "mailto:someone@example.org" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
    }
    void opensInBrowser()
    {
        QFETCH(QString, address);
        QFETCH(bool, opens);
        // The leading :: is needed because this slot has the same name and hides the function
        // under test.
        QCOMPARE(::opensInBrowser(QUrl(address)), opens);
    }

    // The web engine's network: a proxy no program can be, passed by only for
    // the description folder's host (never for this machine's other names).
    void engineReachesOnlyTheServer_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("passedBy");
        QTest::newRow("a server") << "https://download.example.org/download/korvo/fxinfo/"
                                  << "<-loopback>;https://download.example.org";
        // The port is dropped: the folder's 8080 does not appear in the entry, which names scheme
        // and host only. The IPv6 row loses its 8443 likewise but keeps the brackets.
        QTest::newRow("this machine, on a port")
            << Folder.toString() << "<-loopback>;http://localhost";
        QTest::newRow("an IPv6 address") << "https://[2001:db8::1]:8443/fxinfo/"
                                         << "<-loopback>;https://[2001:db8::1]";
        QTest::newRow("no server") << ""
                                   << "<-loopback>";
    }
    void engineReachesOnlyTheServer()
    {
        QFETCH(QString, folder);
        QFETCH(QString, passedBy);
        const QStringList switches = webEngineSwitches(QUrl(folder));
        QVERIFY(switches.contains("--proxy-server=http://127.0.0.1:0"));
        // Matches the whole switch, so a further host in the list would fail the test.
        QVERIFY(switches.contains("--proxy-bypass-list=" + passedBy));
        QVERIFY(switches.contains("--force-webrtc-ip-handling-policy=disable_non_proxied_udp"));
        QVERIFY(switches.contains("--disable-shared-workers"));
        for (const QString& entry : switches)
            QVERIFY2(!entry.contains(' '), qPrintable(entry)); // the engine splits at blanks
    }

    // The policy goes in front, where the parser puts it into the page's head.
    void theEditorsOwnPageCarriesItsPolicyFirst()
    {
        // Start and end are checked separately: the policy is put before the page, and the page's
        // own text must come through unchanged.
        const QString page = withoutNetwork("<html><body><p>Text</p></body></html>");
        QVERIFY(page.startsWith("<meta http-equiv=\"Content-Security-Policy\""));
        QVERIFY(page.contains("default-src 'none'"));
        QVERIFY(page.endsWith("<html><body><p>Text</p></body></html>"));
    }
};

QTEST_GUILESS_MAIN(TestPageRules)
#include "tst_page_rules.moc"
