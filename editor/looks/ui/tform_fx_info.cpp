/*
 * Shows the selected effect's description inside the editor, from the server when the view can
 * load pages and from the built-in resources otherwise. showDescription makes the view on first
 * use, then either starts a load guarded by a deadline or goes straight to showBuiltIn. Every load
 * result, and the deadline itself, arrives in pageLoaded. shownPage ties these together: it holds
 * the awaited or shown server page and is empty while a built-in text is up.
 */
#include "tform_fx_info.h"

#include "page_view_loader.h"

#include "core/dialogs.h"
#include "core/editor_context.h"
#include "library/effect_library.h"
#include "placement/screen_placement.h"

#include <QRegularExpression>
#include <QVBoxLayout>

TformFXInfo::TformFXInfo(EditorContext& context, EffectLibrary& library, QWidget* parameterPanel,
                         QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_context(context), m_library(library), m_parameterPanel(parameterPanel)
{
    setObjectName(QStringLiteral("formFXInfo"));
    // Its full height where the screen has it; on a lower screen it is
    // shortened, and the page scrolls in its view.
    setMinimumSize(612, 240);
    // Minimum and maximum width are equal, so only the height can change, between 240 and 640.
    setMaximumSize(612, 640);
    resize(612, 640);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(8, 8, 8, 5);
    // A server that takes the connection and never answers would leave the window blank.
    m_pageDeadline.setSingleShot(true);
    // The deadline is reported as a failed load of the current page, so it takes the same path as
    // an error from the view.
    connect(&m_pageDeadline, &QTimer::timeout, this, [this] { pageLoaded(shownPage, false); });
}

TformFXInfo::~TformFXInfo() = default;

QUrl TformFXInfo::pageAddress(const QUrl& infoFolder, const QString& effectName)
{
    return QUrl(infoFolder.toString() + effectName + QStringLiteral("-info.html"));
}

void TformFXInfo::showDescription()
{
    // A window that is already open is not placed again and stays where the user has moved it.
    if (!isVisible()) {
        // Beside the parameter panel, which stands beside the main window.
        if (m_parameterPanel)
            ScreenPlacement::openBeside(*this, m_parameterPanel->frameGeometry(),
                                        WindowPlacement::Side::Right);
        show();
    }
    if (!m_view) {
        // The web engine is loaded here, the first time, not at the editor's start.
        m_view = makePageView(this, m_context.web.infoFolder, m_context.log);
        m_layout->addWidget(m_view->widget());
        m_view->widget()->setAccessibleName(QStringLiteral("Effect Description"));
        m_view->widget()->show();
        // The callbacks are set before any load, because a view may report the result from within
        // load().
        m_view->loaded = [this](const QUrl& page, bool ok) { pageLoaded(page, ok); };
        m_view->openOutside = [this](const QUrl& url) { m_context.dialogs.openUrl(url); };
        m_view->refused = [this](const QUrl& url) {
            m_context.log.write(QStringLiteral("description page: refused ") + url.toString());
        };
    }
    // Set before any branch below, since showBuiltIn takes the effect's name from here.
    m_effect = m_library.selectedEffectName;
    setWindowTitle(m_effect);
    const QUrl& folder = m_context.web.infoFolder;
    if (folder.isEmpty()) {
        showBuiltIn(NoServerText);
    } else if (!m_view->loadsWebPages()) {
        const QString why = m_view->whyNoWebPages();
        showBuiltIn(why.isEmpty() ? NoWebViewText : why);
    } else {
        // Address and deadline come before load(): a result reported at once must match shownPage,
        // and must find the timer running so that it can stop it.
        shownPage = pageAddress(folder, m_effect);
        m_pageDeadline.start(pageDeadline);
        m_view->load(shownPage, folder);
    }
}

void TformFXInfo::pageLoaded(const QUrl& page, bool ok)
{
    // A late result for an earlier effect, or for a page already given up at the deadline, no
    // longer matches and is dropped.
    if (page != shownPage)
        return;
    m_pageDeadline.stop();
    if (ok)
        return;
    // `page` may refer to shownPage itself, as it does from the deadline, so it is logged before
    // showBuiltIn clears that address.
    m_context.log.write(QStringLiteral("description page not loaded: ") + page.toString());
    showBuiltIn(PageFailedText);
}

void TformFXInfo::showBuiltIn(const QString& reason)
{
    // With the address cleared, a server page that still finishes loading is ignored by
    // pageLoaded.
    shownPage.clear();
    m_pageDeadline.stop();
    const auto page = m_library.resources().read(EffectLibrary::format_resource_name(m_effect) +
                                                 QStringLiteral("_INFO"));
    if (!page) {
        m_view->showHtml(QStringLiteral("<p>%1, and the editor has no description of %2 of its "
                                        "own.</p>")
                             .arg(reason.toHtmlEscaped(), m_effect.toHtmlEscaped()));
        return;
    }
    // The line goes first in the page's body, above the description.
    QString html = QString::fromUtf8(*page);
    const QString line =
        QStringLiteral("<p><i>%1</i></p>").arg((reason + BuiltInCopyText).toHtmlEscaped());
    // Matches the opening tag in either case and with attributes, such as <BODY class="fx">.
    static const QRegularExpression body(QStringLiteral("<body[^>]*>"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch found = body.match(html);
    // In "<html><body><p>" the tag starts at 6 and ends at 12, so the line goes in at 12. A page
    // without a body tag gets it at the very front.
    html.insert(found.hasMatch() ? found.capturedEnd() : 0, line);
    m_view->showHtml(html);
}
