#include "editor_rig.h"
#include "fake_usb_backend.h"
#include "listening_host.h"
#include "local_https_server.h"
#include "scripted_dialogs.h"

#include "looks/ui/page_view.h"
#include "looks/ui/page_view_loader.h"
#include "looks/ui/text_page_view.h"
#include "looks/ui/tform_fx_info.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include <unistd.h>

// The effect information window beside the panel: the server's page in the
// web view, reloaded in place at each selection, and the built-in copy when
// there is no server, no page, or no web view.
class TestFxInfo : public QObject
{
    Q_OBJECT

    static constexpr int Gain = 0;
    static constexpr int ImpulseResponse = EffectLibrary::ImpulseResponseCategory;
    static inline const QString Folder = "/download/korvo/fxinfo/";

    FakeUsbBackend backend;
    ScriptedDialogs dialogs;
    std::unique_ptr<EditorRig> rig;

    TformFXInfo& info() { return rig->windows.formFXInfo; }

    void start(const QUrl& infoFolder)
    {
        dialogs = ScriptedDialogs();
        rig = std::make_unique<EditorRig>(backend, dialogs, Resources(),
                                          [&](EditorContext& c) { c.web.infoFolder = infoFolder; });
    }
    // Picks an effect in the browser, as clicks on the lists do.
    QString select(int category, int row)
    {
        rig->windows.browser.categoryClick(category);
        return selectInCategory(row);
    }
    QString selectInCategory(int row)
    {
        QListWidgetItem* item = rig->find<QListWidget>("lstEffects")->item(row);
        rig->windows.browser.effetto_cliccato(item);
        return item->text();
    }
    QString shownText()
    {
        QString text;
        bool read = false;
        info().view()->readText([&](const QString& t) {
            text = t;
            read = true;
        });
        // A view that never answers shows nothing: the caller's comparison fails.
        if (!QTest::qWaitFor([&] { return read; }, 5000))
            return QStringLiteral("(the view did not answer)");
        return text;
    }
    // Waits until the view shows `words`; returns what it showed last.
    QString awaitText(const QString& words)
    {
        QString text;
        for (int i = 0; i < 100 && !text.contains(words); ++i) {
            text = shownText();
            if (!text.contains(words))
                QTest::qWait(100);
        }
        return text;
    }
    bool webView() const { return rig->windows.formFXInfo.view()->loadsWebPages(); }
    // The test server by its address where the pages name it "localhost":
    // another host to the web view.
    static QString otherHost(const LocalHttpsServer& server)
    {
        return QString("http://127.0.0.1:%1/away").arg(server.port);
    }
    // Whether the trace tells of an address the view refused that holds `part`.
    bool wasRefused(const QString& part) const
    {
        for (const QString& line : rig->context.log.lines())
            if (line.startsWith("description page: refused ") && line.contains(part))
                return true;
        return false;
    }
    // A click of the user's on the page, at `at` in the view.
    void clickPage(QPoint at) { QTest::mouseClick(pageSurface(), Qt::LeftButton, {}, at); }
    // The widget the web view draws the page in, which takes the user's input.
    QWidget* pageSurface()
    {
        QWidget* view = info().view()->widget();
        return view->focusProxy() ? view->focusProxy() : view;
    }
    // Ends each hostile page: what it tried has been tried by then.
    static inline const QByteArray TriedScript =
        "<script>setTimeout(() => document.body.append('tried'), 800);</script>";

private slots:
    void cleanup() { rig.reset(); }

    // As root, inside its sandbox, the web engine would end the editor: the
    // text view is used, with a note why. First, before any web view started.
    void asRootInsideTheSandboxTheTextViewSaysWhy()
    {
        if (geteuid() != 0)
            QSKIP("runs as root only");
        const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        const QByteArray disabled = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
        const bool wasDisabled = qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX");
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        start(QUrl("http://127.0.0.1:9" + Folder)); // never asked: no web view to ask
        select(ImpulseResponse, 3);
        rig->find<QPushButton>("btnGetFXInfo")->click();
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
        if (wasDisabled)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", disabled);
        QVERIFY(info().isVisible());
        QVERIFY(!webView());
        const QString text = awaitText("The plainest way to a speaker cabinet");
        QVERIFY2(text.startsWith(WebViewAsRootText + TformFXInfo::BuiltInCopyText),
                 qPrintable(text));
        QVERIFY(rig->context.log.lines().contains("web view not started: " + WebViewAsRootText));
    }

    void webViewRefusal_data()
    {
        QTest::addColumn<bool>("root");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<bool>("sandboxDisabled");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("refused");
        QTest::newRow("a user") << false << "" << false << QStringList{} << false;
        QTest::newRow("root") << true << "" << false << QStringList{} << true;
        QTest::newRow("root, no sandbox")
            << true << "--no-sandbox" << false << QStringList{} << false;
        QTest::newRow("root, among other flags")
            << true << "--disable-gpu  --no-sandbox" << false << QStringList{} << false;
        QTest::newRow("root, another flag")
            << true << "--no-sandboxes" << false << QStringList{} << true;
        QTest::newRow("root, sandbox disabled") << true << "" << true << QStringList{} << false;
        QTest::newRow("root, program argument")
            << true << "" << false << QStringList{"korvo-editor", "--no-sandbox"} << false;
    }
    void webViewRefusal()
    {
        QFETCH(bool, root);
        QFETCH(QString, flags);
        QFETCH(bool, sandboxDisabled);
        QFETCH(QStringList, arguments);
        QFETCH(bool, refused);
        const QString refusal = ::webViewRefusal(root, flags, sandboxDisabled, arguments);
        QCOMPARE(refusal, refused ? WebViewAsRootText : QString());
    }

    void pageAddressKeepsTheDisplayName()
    {
        const QUrl page =
            TformFXInfo::pageAddress(QUrl("https://host" + Folder), "Basic IR Loader");
        QCOMPARE(page.path(), Folder + "Basic IR Loader-info.html");
        QVERIFY(page.toEncoded().endsWith("/fxinfo/Basic%20IR%20Loader-info.html"));
    }

    // The server's page in the window beside the panel; a new selection
    // reloads it in place.
    void serverPageReloadsInPlace()
    {
        LocalHttpsServer server(LocalHttpsServer::Transport::Plain);
        server.publishFile(Folder + "Basic IR Loader-info.html", "<h1>Served: Basic IR</h1>");
        server.publishFile(Folder + "Plimt + IR Loader-info.html", "<h1>Served: Plimt</h1>");
        start(server.url(Folder));
        const QString first = select(ImpulseResponse, 3);
        QCOMPARE(first, QString("Basic IR Loader"));
        const qsizetype boxesBefore = dialogs.shown.size(); // the IR category's own hint
        QVERIFY(info().view() == nullptr); // nothing of the web engine before the window opens
        rig->find<QPushButton>("btnGetFXInfo")->click();
        if (!webView())
            QSKIP("this build has no web view");

        QVERIFY(info().isVisible());
        QCOMPARE(info().windowTitle(), first);
        QCOMPARE(info().size(), QSize(612, 640));
        QCOMPARE(info().view()->widget()->geometry(), QRect(8, 8, 596, 627));
        const QWidget& panel = rig->panel();
        // Frame beside frame.
        QCOMPARE(info().frameGeometry().topLeft(),
                 QPoint(panel.frameGeometry().right() + 1, panel.frameGeometry().top()));
        QVERIFY(awaitText("Served: Basic IR").contains("Served: Basic IR"));
        QCOMPARE(info().view()->address(), TformFXInfo::pageAddress(server.url(Folder), first));

        info().move(info().pos() + QPoint(40, 30)); // the user moved it
        const QPoint placed = info().pos();
        const QString second = selectInCategory(2);
        QCOMPARE(info().windowTitle(), second);
        QVERIFY(awaitText("Served: Plimt").contains("Served: Plimt"));
        QCOMPARE(info().view()->address(), TformFXInfo::pageAddress(server.url(Folder), second));
        QCOMPARE(info().pos(), placed);
        QVERIFY(dialogs.opened.isEmpty()); // no system browser
        QCOMPARE(dialogs.shown.size(), boxesBefore);
    }

    // Where the server's page cannot be shown, the built-in copy is, with a
    // line that says so; an effect without one gets a short message.
    void builtInCopy_data()
    {
        QTest::addColumn<QString>("server"); // none, down, up
        QTest::addColumn<int>("category");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("expected");
        const QString builtIn = "The plainest way to a speaker cabinet";
        QTest::newRow("no host in the build")
            << "none" << ImpulseResponse << 3 << TformFXInfo::NoServerText << builtIn;
        QTest::newRow("server down")
            << "down" << ImpulseResponse << 3 << TformFXInfo::PageFailedText << builtIn;
        QTest::newRow("no page for the effect")
            << "up" << ImpulseResponse << 3 << TformFXInfo::PageFailedText << builtIn;
        QTest::newRow("neither page nor copy")
            << "up" << Gain << 3 << TformFXInfo::PageFailedText
            << "and the editor has no description of Amber Overdrive of its own.";
    }
    void builtInCopy()
    {
        QFETCH(QString, server);
        QFETCH(int, category);
        QFETCH(int, row);
        QFETCH(QString, reason);
        QFETCH(QString, expected);
        std::optional<LocalHttpsServer> site;
        QUrl folder;
        if (server == "up") {
            site.emplace(LocalHttpsServer::Transport::Plain);
            folder = site->url(Folder);
        } else if (server == "down") {
            site.emplace(LocalHttpsServer::Transport::Plain);
            folder = site->url(Folder);
            site.reset(); // its port is closed now
        }
        start(folder);
        select(category, row);
        const qsizetype boxesBefore = dialogs.shown.size(); // the IR category's own hint
        rig->find<QPushButton>("btnGetFXInfo")->click();
        if (server != "none" && !webView())
            reason = TformFXInfo::NoWebViewText;

        const QString text = awaitText(expected);
        QVERIFY2(text.contains(expected), qPrintable(text));
        QVERIFY2(text.startsWith(reason), qPrintable(text));
        QVERIFY(info().view()->address().isEmpty());
        QCOMPARE(dialogs.shown.size(), boxesBefore); // said in the window, not in a box
    }

    // A server that takes the connection and then stalls: the built-in copy
    // at the deadline, and nothing of the late page after it.
    void aStalledServerGivesWayToTheBuiltInCopy()
    {
        LocalHttpsServer server(LocalHttpsServer::Transport::Plain);
        const QString page = Folder + "Basic IR Loader-info.html";
        server.publishFile(page, "<h1>Late</h1>" + QByteArray(4000, ' '));
        server.trickle(page);
        start(server.url(Folder));
        info().pageDeadline = std::chrono::milliseconds(1500);
        select(ImpulseResponse, 3);
        rig->find<QPushButton>("btnGetFXInfo")->click();
        if (!webView())
            QSKIP("this build has no web view");
        const QString text = awaitText(TformFXInfo::BuiltInCopyText.mid(2));
        QVERIFY2(text.startsWith(TformFXInfo::PageFailedText), qPrintable(text));
        QTest::qWait(500);
        QVERIFY(!shownText().contains("Late"));
    }

    // A page the server moves within the description folder is shown, and
    // stays; one it moves out of the folder gives way to the built-in copy.
    void aPageTheServerMoves_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("expected");
        QTest::newRow("within the folder") << Folder + "moved/basic-ir.html"
                                           << "Served: moved";
        QTest::newRow("out of the folder") << "/elsewhere/basic-ir.html"
                                           << "The plainest way to a speaker cabinet";
    }
    void aPageTheServerMoves()
    {
        QFETCH(QString, location);
        QFETCH(QString, expected);
        LocalHttpsServer server(LocalHttpsServer::Transport::Plain);
        server.redirect(Folder + "Basic IR Loader-info.html", location);
        server.publishFile(Folder + "moved/basic-ir.html", "<h1>Served: moved</h1>");
        server.publishFile("/elsewhere/basic-ir.html", "<h1>Served: elsewhere</h1>");
        start(server.url(Folder));
        info().pageDeadline = std::chrono::milliseconds(1500);
        select(ImpulseResponse, 3);
        rig->find<QPushButton>("btnGetFXInfo")->click();
        if (!webView())
            QSKIP("this build has no web view");
        QVERIFY(awaitText(expected).contains(expected));
        QTest::qWait(int(info().pageDeadline.count()) + 500); // past the page's deadline
        const QString text = shownText();
        QVERIFY2(text.contains(expected), qPrintable(text));
        QVERIFY(!text.contains("Served: elsewhere"));
    }

    // A link the user clicks that leaves the descriptions opens in the system
    // browser, one that asks for a window of its own too; one to anything
    // else opens nowhere; the window stays on the description. A click lets
    // one page out, however many the page's script asks for after it.
    void linksTheUserClicksOpenOutside()
    {
        LocalHttpsServer server(LocalHttpsServer::Transport::Plain);
        server.publishFile(
            Folder + "Basic IR Loader-info.html",
            "<style>a, button { position: absolute; left: 0; width: 200px; height: 40px; }</style>"
            "<a id=file style='top: 0' href='file:///etc/passwd'>file</a>"
            "<a id=web style='top: 50px' href='https://example.org/tone'>maker</a>"
            "<a id=tab style='top: 100px' target=_blank href='https://example.org/tab'>tab</a>"
            "<button style='top: 150px' onclick=\"for (let i = 0; i < 5; ++i)"
            " window.open('https://example.org/open' + i);"
            " setInterval(() => { location.href = 'https://example.org/loop'; }, 20);\">"
            "many</button><h1 style='margin-top: 220px'>Links</h1>");
        start(server.url(Folder));
        select(ImpulseResponse, 3);
        rig->find<QPushButton>("btnGetFXInfo")->click();
        if (!webView())
            QSKIP("this build has no web view");
        QVERIFY(awaitText("Links").contains("Links"));

        clickPage(QPoint(20, 20)); // file: the engine itself will not go there from a web page
        clickPage(QPoint(20, 70)); // web
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.opened.size(), 1, 10000);
        clickPage(QPoint(20, 120)); // tab
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.opened.size(), 2, 10000);
        clickPage(QPoint(20, 170)); // many
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.opened.size(), 3, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(wasRefused("https://example.org/loop"), 10000);
        QTest::qWait(2500); // past the time a click lets anything out
        QCOMPARE(dialogs.opened,
                 (QList<QUrl>{QUrl("https://example.org/tone"), QUrl("https://example.org/tab"),
                              QUrl("https://example.org/open0")}));
        QVERIFY(awaitText("Links").contains("Links"));
        QCOMPARE(info().view()->address(),
                 TformFXInfo::pageAddress(server.url(Folder), "Basic IR Loader"));
    }

    // Enter on a focused link is the keyboard's click.
    void enterOnALinkOpensItOutside()
    {
        LocalHttpsServer server(LocalHttpsServer::Transport::Plain);
        server.publishFile(Folder + "Basic IR Loader-info.html",
                           "<h1>Keys</h1><a id=web href='https://example.org/tone'>maker</a>"
                           "<script>document.getElementById('web').focus();</script>");
        start(server.url(Folder));
        select(ImpulseResponse, 3);
        rig->find<QPushButton>("btnGetFXInfo")->click();
        if (!webView())
            QSKIP("this build has no web view");
        QVERIFY(awaitText("Keys").contains("Keys"));
        QWidget* surface = pageSurface();
        surface->setFocus();
        QTest::keyClick(surface, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.opened, QList<QUrl>{QUrl("https://example.org/tone")},
                                  10000);
    }

    // A click lets out the link it was on, and nothing else: not a page
    // that sends itself away or opens a window after a click on plain text,
    // nor an address the page puts in the link as it is clicked.
    void aClickLetsOutOnlyItsLink_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("refusal"); // what the trace shows refused
        const QString text = "<p style='margin: 0; height: 40px'>Plain text</p>";
        QTest::newRow("plain text, and a timer sends the page away")
            << text + "<script>setInterval(() => { location.href = 'https://example.org/timer'; },"
                      " 100);</script>"
            << "https://example.org/timer";
        QTest::newRow("plain text, and the click opens a window")
            << text + "<script>document.addEventListener('click',"
                      " () => window.open('https://example.org/window'));</script>"
            << "https://example.org/window";
        QTest::newRow("a link the page points elsewhere as it is clicked")
            << "<a id=l style='display: block; height: 40px' href='https://example.org/tone'>"
               "maker</a><script>document.addEventListener('click', () => {"
               " document.getElementById('l').href = 'https://example.org/elsewhere'; }, true);"
               "</script>"
            << "https://example.org/elsewhere";
    }
    void aClickLetsOutOnlyItsLink()
    {
        QFETCH(QString, body);
        QFETCH(QString, refusal);
        LocalHttpsServer server(LocalHttpsServer::Transport::Plain);
        server.publishFile(Folder + "Basic IR Loader-info.html",
                           "<body style='margin: 0'>" + body.toUtf8() + "<h1>Clicks</h1>");
        start(server.url(Folder));
        select(ImpulseResponse, 3);
        rig->find<QPushButton>("btnGetFXInfo")->click();
        if (!webView())
            QSKIP("this build has no web view");
        QVERIFY(awaitText("Clicks").contains("Clicks"));
        clickPage(QPoint(20, 20));
        // Refused once the click's one chance was taken: nothing goes out after.
        QTRY_VERIFY_WITH_TIMEOUT(wasRefused(refusal), 10000);
        QTest::qWait(300);
        QCOMPARE(dialogs.opened, QList<QUrl>{});
        QCOMPARE(info().view()->address(),
                 TformFXInfo::pageAddress(server.url(Folder), "Basic IR Loader"));
    }

    // An effect whose name climbs out of the description folder loads
    // nothing from the server: the editor's own load passes the same folder
    // check as a page's navigation, and the built-in copy is shown.
    void aNameOutOfTheFolderLoadsNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("dot segments") << "../../secret";
        QTest::newRow("encoded slashes") << "..%2F..%2Fsecret";
        QTest::newRow("encoded slashes, small letters") << "..%2f..%2fsecret";
        QTest::newRow("an encoded backslash") << "..%5C..%5Csecret";
    }
    void aNameOutOfTheFolderLoadsNothing()
    {
        QFETCH(QString, name);
        LocalHttpsServer server(LocalHttpsServer::Transport::Plain);
        server.publishFile("/download/secret-info.html", "<h1>Secret</h1>");
        start(server.url(Folder));
        select(ImpulseResponse, 3);
        rig->windows.library.selectedEffectName = name;
        rig->find<QPushButton>("btnGetFXInfo")->click();
        if (!webView())
            QSKIP("this build has no web view");
        const QString text = awaitText(TformFXInfo::PageFailedText);
        QVERIFY2(text.startsWith(TformFXInfo::PageFailedText), qPrintable(text));
        QTest::qWait(500); // a late request would have come by now
        QVERIFY(!server.wasAsked("secret"));
        QVERIFY(!shownText().contains("Secret"));
    }

    // What a page of the server tries on its own, with no click: its script
    // sends the user nowhere and opens no window or pop-up; an address that
    // climbs out of the folder through an encoded slash or backslash loads
    // nothing; frames, images and fetches from another host load nothing;
    // no worker runs.
    // AWAY stands for the test server under another host name (its address),
    // so anything that gets through is seen there. Each page says "tried"
    // once its attempts are made.
    void hostilePagesGoNowhere_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("shown");   // what the page writes of its attempts
        QTest::addColumn<QString>("refusal"); // what the trace shows refused, if it is asked
        QTest::newRow("script navigation on a timer")
            << "<script>setTimeout(() => { location.href = 'AWAY/timer.html'; }, 50);</script>"
            << "tried"
            << "/away/timer.html";
        QTest::newRow("a link clicked by script")
            << "<a id=out href='AWAY/click.html'>out</a>"
               "<script>setTimeout(() => document.getElementById('out').click(), 50);</script>"
            << "tried"
            << "/away/click.html";
        QTest::newRow("a link with a target clicked by script")
            << "<a id=tab target=_blank href='AWAY/tab.html'>tab</a>"
               "<script>setTimeout(() => document.getElementById('tab').click(), 50);</script>"
            << "tried"
            << "";
        QTest::newRow("window.open five times")
            << "<script>let n = 0; for (let i = 0; i < 5; ++i)"
               " if (window.open('AWAY/open' + i + '.html')) ++n;"
               " document.body.append('windows: ' + n + ' ');</script>"
            << "windows: 0 tried"
            << "";
        QTest::newRow("window.open in a timer loop")
            << "<script>let n = 0;"
               " const loop = setInterval(() => { if (window.open('AWAY/loop.html')) ++n; }, 20);"
               " setTimeout(() => { clearInterval(loop); document.body.append('loop: ' + n + ' ');"
               " }, 600);</script>"
            << "loop: 0 tried"
            << "";
        QTest::newRow("blank pop-ups sent away later")
            << "<script>const popups = []; for (let i = 0; i < 50; ++i) {"
               " const popup = window.open('about:blank'); if (popup) popups.push(popup); }"
               " document.body.append('pop-ups: ' + popups.length + ' ');"
               " setTimeout(() => popups.forEach(p => { p.location = 'AWAY/popup.html'; }), 100);"
               "</script>"
            << "pop-ups: 0 tried"
            << "";
        QTest::newRow("an encoded slash out of the folder")
            << "<script>setTimeout(() => { location.href = '..%2f..%2fsecret.html'; }, 50);"
               "</script>"
            << "tried"
            << "secret.html";
        QTest::newRow("an encoded backslash out of the folder")
            << "<script>setTimeout(() => { location.href = '..%5C..%5Csecret.html'; }, 50);"
               "</script>"
            << "tried"
            << "secret.html";
        QTest::newRow("a frame from another host") << "<iframe src='AWAY/frame.html'></iframe>"
                                                   << "tried"
                                                   << "/away/frame.html";
        QTest::newRow("an image from another host") << "<img src='AWAY/image.png'>"
                                                    << "tried"
                                                    << "/away/image.png";
        QTest::newRow("a fetch to another host")
            << "<script>fetch('AWAY/fetch').catch(() => {});</script>"
            << "tried"
            << "/away/fetch";
        // A description has no use for workers: they do not run, whatever they would do.
        QTest::newRow("a service worker")
            << "<script>navigator.serviceWorker.register('worker.js').then("
               " () => document.body.append('registered '),"
               " () => document.body.append('no service worker '));</script>"
            << "no service worker"
            << "/fxinfo/worker.js";
        QTest::newRow("a worker")
            << "<script>const worker = new Worker('worker.js');"
               " worker.onmessage = () => document.body.append('a worker runs ');"
               " worker.onerror = () => document.body.append('no worker ');</script>"
            << "no worker"
            << "/fxinfo/worker.js";
        QTest::newRow("a shared worker")
            << "<script>document.body.append('shared workers: ' + typeof SharedWorker + ' ');"
               "</script>"
            << "shared workers: undefined tried"
            << "";
    }
    void hostilePagesGoNowhere()
    {
        QFETCH(QString, body);
        QFETCH(QString, shown);
        QFETCH(QString, refusal);
        LocalHttpsServer server(LocalHttpsServer::Transport::Plain);
        server.publishFile(Folder + "Basic IR Loader-info.html",
                           "<h1>Hostile</h1>" + body.replace("AWAY", otherHost(server)).toUtf8() +
                               TriedScript);
        server.publishFile("/download/secret.html", "<h1>Secret</h1>");
        server.publishFile(Folder + "worker.js", "if (self.postMessage) postMessage('running');");
        start(server.url(Folder));
        select(ImpulseResponse, 3);
        rig->find<QPushButton>("btnGetFXInfo")->click();
        if (!webView())
            QSKIP("this build has no web view");
        const QString text = awaitText(shown);
        QVERIFY2(text.contains(shown), qPrintable(text));
        QTest::qWait(500); // a late attempt would have come by now
        QVERIFY(dialogs.opened.isEmpty());
        QVERIFY(!server.wasAsked("/away/"));
        QVERIFY(!server.wasAsked("secret"));
        QVERIFY(shownText().contains("Hostile"));
        QCOMPARE(info().view()->address(),
                 TformFXInfo::pageAddress(server.url(Folder), "Basic IR Loader"));
        if (!refusal.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(wasRefused(refusal), 10000);
    }

    // What a page starts that no request filter of a page sees, or sees too
    // late: workers of every kind, WebSockets, WebRTC's STUN and TURN, and
    // addresses of the description server that redirect to another host.
    // Another host listens on this machine (a TCP and a UDP port) and must
    // hear nothing: at 127.0.0.1, or at "localhost" on another port, which is
    // the server's own host name and passes every rule on host names alone.
    // REACH is a script that fetches from it and opens a WebSocket to it;
    // /to-other/<kind> on the server redirects to it.
    void nothingReachesAnotherHost_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("body");
        const QString blob =
            "URL.createObjectURL(new Blob([\"REACH\"], {type: 'text/javascript'}))";
        QTest::newRow("a shared worker") << "localhost"
                                         << "<script>new SharedWorker('reach.js');</script>";
        QTest::newRow("a shared worker from a blob")
            << "localhost"
            << "<script>new SharedWorker(" + blob + ");</script>";
        QTest::newRow("a service worker")
            << "localhost"
            << "<script>navigator.serviceWorker.register('reach.js').catch(() => {});</script>";
        QTest::newRow("a dedicated worker") << "localhost"
                                            << "<script>new Worker('reach.js');</script>";
        QTest::newRow("a dedicated worker from a blob")
            << "localhost"
            << "<script>new Worker(" + blob + ");</script>";
        QTest::newRow("a WebSocket") << "localhost"
                                     << "<script>new WebSocket('ws://OTHER/socket');</script>";
        const QString rtc =
            "<script>const pc = new RTCPeerConnection({iceServers: [SERVERS]});"
            " pc.createDataChannel('x'); pc.createOffer().then(o => pc.setLocalDescription(o));"
            "</script>";
        QTest::newRow("WebRTC: STUN and TURN over UDP")
            << "127.0.0.1"
            << QString(rtc).replace("SERVERS", "{urls: 'stun:OTHER_UDP'}, {urls: "
                                               "'turn:OTHER_UDP?transport=udp', username: 'u',"
                                               " credential: 'p'}");
        QTest::newRow("WebRTC: TURN over TCP")
            << "127.0.0.1"
            << QString(rtc).replace("SERVERS", "{urls: 'turn:OTHER?transport=tcp', username: 'u',"
                                               " credential: 'p'}");
        // Each kind at its own address: the host hears which got through.
        QTest::newRow("redirects of every kind")
            << "127.0.0.1"
            << "<link rel=stylesheet href='/to-other/style'>"
               "<link rel=prefetch href='/to-other/prefetch'>"
               "<style>@font-face { font-family: F; src: url(/to-other/font); }"
               " h1 { font-family: F; }</style>"
               "<img src='/to-other/image'><audio src='/to-other/media' preload=auto></audio>"
               "<script src='/to-other/script'></script><iframe src='/to-other/frame'></iframe>"
               "<script>const x = new XMLHttpRequest(); x.open('GET', '/to-other/xhr'); x.send();"
               " fetch('/to-other/fetch').catch(() => {});</script>";
    }
    void nothingReachesAnotherHost()
    {
        QFETCH(QString, host);
        QFETCH(QString, body);
        ListeningHost other;
        const QString at = QString("%1:%2").arg(host).arg(other.tcpPort());
        const QString reach = QString("fetch('http://%1/fetch').catch(() => {});"
                                      " new WebSocket('ws://%1/socket');")
                                  .arg(at);
        body.replace("REACH", reach)
            .replace("OTHER_UDP", QString("%1:%2").arg(host).arg(other.udpPort()))
            .replace("OTHER", at);
        LocalHttpsServer server(LocalHttpsServer::Transport::Plain);
        server.publishFile(Folder + "Basic IR Loader-info.html",
                           "<h1>Hostile</h1>" + body.toUtf8() + TriedScript);
        server.publishFile(Folder + "reach.js", reach.toUtf8());
        for (const char* kind :
             {"image", "script", "style", "font", "media", "xhr", "fetch", "prefetch", "frame"})
            server.redirect(QString("/to-other/") + kind, "http://" + at + "/landed/" + kind);
        start(server.url(Folder));
        select(ImpulseResponse, 3);
        rig->find<QPushButton>("btnGetFXInfo")->click();
        if (!webView())
            QSKIP("this build has no web view");
        const QString text = awaitText("tried");
        QVERIFY2(text.contains("Hostile"), qPrintable(text));
        QTest::qWait(1000); // workers and ICE gathering start late
        QVERIFY2(other.heard().isEmpty(), qPrintable(other.heard().join("; ")));
    }

    // What the refusals leave: a frame, an image and a style from the
    // description folder's own server still load into its page.
    void framesAndImagesFromTheServerLoad()
    {
        LocalHttpsServer server(LocalHttpsServer::Transport::Plain);
        server.publishFile(Folder + "Basic IR Loader-info.html",
                           "<link rel=stylesheet href='/css/site.css'><img src='amp.png'>"
                           "<iframe src='part.html'></iframe><h1>Own</h1>");
        server.publishFile(Folder + "part.html", "<p>part</p>");
        start(server.url(Folder));
        select(ImpulseResponse, 3);
        rig->find<QPushButton>("btnGetFXInfo")->click();
        if (!webView())
            QSKIP("this build has no web view");
        QTRY_VERIFY_WITH_TIMEOUT(server.wasAsked(Folder + "part.html"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(server.wasAsked(Folder + "amp.png"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(server.wasAsked("/css/site.css"), 10000);
        QVERIFY(!wasRefused(""));
    }

    // The editor's own pages (the built-in copies) reach nothing on the
    // network, not even this machine.
    void theEditorsOwnPagesReachNothing_data()
    {
        QTest::addColumn<QString>("body");
        QTest::newRow("an image") << "<img src='AWAY/image.png'>";
        QTest::newRow("a frame") << "<iframe src='AWAY/frame.html'></iframe>";
        QTest::newRow("a fetch") << "<script>fetch('AWAY/fetch').catch(() => {});</script>";
        QTest::newRow("a style") << "<link rel=stylesheet href='AWAY/site.css'>";
    }
    void theEditorsOwnPagesReachNothing()
    {
        QFETCH(QString, body);
        LocalHttpsServer server(LocalHttpsServer::Transport::Plain);
        start(QUrl()); // no server: the built-in copy
        select(ImpulseResponse, 3);
        rig->find<QPushButton>("btnGetFXInfo")->click();
        if (!webView())
            QSKIP("this build has no web view");
        QVERIFY(awaitText("The plainest way").contains("The plainest way"));
        info().view()->showHtml("<html><body><h1>Own page</h1>" +
                                body.replace("AWAY", otherHost(server)) + "</body></html>");
        QVERIFY(awaitText("Own page").contains("Own page"));
        QTest::qWait(1000); // a request would have come by now
        QVERIFY(!server.wasAsked("/away/"));
    }

    // The plain view of builds without the web engine follows the same rule.
    void textViewOpensOnlyWebLinksOutside()
    {
        QWidget window;
        TextPageView view(&window);
        QList<QUrl> opened;
        view.openOutside = [&](const QUrl& url) { opened.append(url); };
        auto* browser = qobject_cast<QTextBrowser*>(view.widget());
        emit browser->anchorClicked(QUrl("file:///etc/passwd"));
        emit browser->anchorClicked(QUrl("https://example.org/tone"));
        QCOMPARE(opened, QList<QUrl>{QUrl("https://example.org/tone")});
    }
};

int main(int argc, char* argv[])
{
    // As the program does: the web view is loaded as a module later on.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestFxInfo test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_fx_info.moc"
