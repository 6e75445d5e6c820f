#include "editor_rig.h"
#include "fake_usb_backend.h"
#include "local_https_server.h"
#include "scripted_dialogs.h"

#include "looks/page_view.h"
#include "looks/page_view_loader.h"
#include "looks/text_page_view.h"
#include "looks/tform_fx_info.h"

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
        QTest::qWaitFor([&] { return read; }, 5000);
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
        const QUrl page = TformFXInfo::pageAddress(QUrl("https://host" + Folder), "Basic IR Loader");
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

    // A link to another site opens in the system browser, one to anything
    // else nowhere; the window stays on the description.
    void linksThatLeaveOpenOutside()
    {
        LocalHttpsServer server(LocalHttpsServer::Transport::Plain);
        server.publishFile(Folder + "Basic IR Loader-info.html",
                           "<h1>Links</h1>"
                           "<a id=web href='https://example.org/tone'>maker</a>"
                           "<a id=file href='file:///etc/passwd'>file</a>"
                           "<a id=tab target=_blank href='https://example.org/tab'>tab</a>"
                           "<script>for (const id of ['file', 'web', 'tab'])"
                           " document.getElementById(id).click();</script>");
        start(server.url(Folder));
        select(ImpulseResponse, 3);
        rig->find<QPushButton>("btnGetFXInfo")->click();
        if (!webView())
            QSKIP("this build has no web view");
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.opened.size(), 2, 10000);
        QCOMPARE(dialogs.opened,
                 (QList<QUrl>{QUrl("https://example.org/tone"), QUrl("https://example.org/tab")}));
        QVERIFY(awaitText("Links").contains("Links"));
        QCOMPARE(info().view()->address(),
                 TformFXInfo::pageAddress(server.url(Folder), "Basic IR Loader"));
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
