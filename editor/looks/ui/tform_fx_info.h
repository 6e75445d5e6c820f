#pragma once

#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <memory>

struct EditorContext;
class EffectLibrary;
class PageView;
class QVBoxLayout;

// The selected effect's description beside the parameter panel: the page the
// maker's server publishes for it, in a web view made the first time the
// window opens, or the editor's built-in copy where the server is not named,
// cannot be reached or has no page for it.
class TformFXInfo : public QWidget
{
    Q_OBJECT

public:
    TformFXInfo(EditorContext& context, EffectLibrary& library, QWidget* parameterPanel,
                QWidget* parent = nullptr);
    ~TformFXInfo() override;

    // The page of the effect: its display name as it stands, encoded as a browser does.
    static QUrl pageAddress(const QUrl& infoFolder, const QString& effectName);
    // Opens the window for the selected effect, or shows it in place when open.
    void showDescription();
    void btnGetFXInfoClick() { showDescription(); }

    // How long a page of the server may take before the built-in copy is shown instead.
    std::chrono::milliseconds pageDeadline{15000};

    // The view, once the window has opened.
    PageView* view() const { return m_view.get(); }
    // The server page asked for last; empty while the editor's own page is shown.
    QUrl shownPage;

    // The first line of a built-in description, and the text shown when there
    // is none, each after the reason the server's page is not shown.
    static inline const QString BuiltInCopyText =
        QStringLiteral(": this is the editor's built-in copy of the description.");
    static inline const QString NoServerText =
        QStringLiteral("This build names no download server");
    static inline const QString NoWebViewText =
        QStringLiteral("This editor cannot show web pages on this computer");
    static inline const QString PageFailedText =
        QStringLiteral("The description page could not be loaded from the download server");

private:
    void showBuiltIn(const QString& reason);
    void pageLoaded(const QUrl& page, bool ok);

    EditorContext& m_context;
    EffectLibrary& m_library;
    QWidget* m_parameterPanel;
    QVBoxLayout* m_layout; // holds the page's view
    std::unique_ptr<PageView> m_view;
    QString m_effect;
    QTimer m_pageDeadline;
};
