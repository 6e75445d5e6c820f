/*
 * Tells the editor, from outside the page, what the user's last click landed on. The constructor
 * plants NotingScript, which keeps a note of the click inside the document; lets() later runs
 * TakingScript to fetch and clear that note, then compares it with the address that wants to open.
 * Both scripts must run in the same world, because korvoTakeClick exists only there.
 */
#include "clicked_link.h"

#include <QPointer>
#include <QVariantMap>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {

// Runs in the editor's world as the document is made, before any script of
// the page. Its listener on the window, in the capturing phase, comes first
// for every click. `isTrusted` is false for every event a script makes.
const char* const NotingScript = R"js(
(() => {
    let latest = null;
    const note = (event) => {
        if (!event.isTrusted)
            return;
        latest = null;
        for (const node of event.composedPath()) {
            if ((node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) &&
                node.hasAttribute('href')) {
                latest = {link: node.href};
                return;
            }
            if (node instanceof HTMLButtonElement ||
                (node instanceof HTMLInputElement &&
                 ['button', 'submit', 'image', 'reset'].includes(node.type))) {
                latest = {button: true};
                return;
            }
        }
    };
    addEventListener('click', note, true);
    addEventListener('auxclick', note, true);
    Object.defineProperty(window, 'korvoTakeClick', {value: () => {
        const clicked = latest;
        latest = null;
        return clicked;
    }});
})();
)js";

// The typeof test covers a document in which the noting script has not run: the result is then
// null, which lets() answers with false.
const char* const TakingScript = "typeof korvoTakeClick === 'function' ? korvoTakeClick() : null";

} // namespace

ClickedLink::ClickedLink(QWebEnginePage& page) : m_page(page)
{
    QWebEngineScript noting;
    noting.setName(QStringLiteral("korvo-clicked-link"));
    noting.setWorldId(QWebEngineScript::ApplicationWorld);
    noting.setInjectionPoint(QWebEngineScript::DocumentCreation);
    noting.setRunsOnSubFrames(false);
    noting.setSourceCode(QString::fromUtf8(NotingScript));
    m_page.scripts().insert(noting);
}

void ClickedLink::lets(const QUrl& url, std::function<void(bool)> answer)
{
    // The script's result arrives after lets() has returned, when the page may be gone, so the
    // callback holds a pointer that turns null with the page.
    QPointer<QWebEnginePage> page(&m_page);
    m_page.runJavaScript(QString::fromUtf8(TakingScript), QWebEngineScript::ApplicationWorld,
                         [page, url, answer = std::move(answer)](const QVariant& clicked) {
                             if (!page)
                                 return;
                             // A null note becomes an empty map, so neither test below holds and
                             // the answer is false.
                             const QVariantMap on = clicked.toMap();
                             // Link addresses must match whole: a note without a fragment does not
                             // let out the same address with one.
                             answer(on.value(QStringLiteral("button")).toBool() ||
                                    (on.contains(QStringLiteral("link")) &&
                                     QUrl(on.value(QStringLiteral("link")).toString()) == url));
                         });
}
