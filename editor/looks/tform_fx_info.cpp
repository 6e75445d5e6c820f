/*
 * Shows a small window that names the selected effect's description page and opens that page in
 * the user's browser. showDescription builds the address with pageAddress and stores it in
 * shownPage, which the label's link uses to open the same page again.
 */
#include "tform_fx_info.h"

#include "core/dialogs.h"
#include "core/editor_context.h"
#include "library/effect_library.h"

#include <QLabel>
#include <QVBoxLayout>

TformFXInfo::TformFXInfo(EditorContext& context, EffectLibrary& library, QWidget* parameterPanel,
                         QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_context(context), m_library(library), m_parameterPanel(parameterPanel)
{
    setObjectName(QStringLiteral("formFXInfo"));
    resize(612, 160);
    lblAddress = new QLabel(this);
    lblAddress->setWordWrap(true);
    // With this off, a click emits linkActivated instead of opening the href, which is only the
    // word "page". The handler takes the real address from shownPage.
    lblAddress->setOpenExternalLinks(false);
    connect(lblAddress, &QLabel::linkActivated, this,
            [this] { m_context.dialogs.openUrl(shownPage); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblAddress);
}

QUrl TformFXInfo::pageAddress(const QUrl& infoFolder, const QString& effectName)
{
    // Nothing is put between folder and name, so the folder has to end in a slash. "Big Hall"
    // becomes Big%20Hall-info.html when the address is encoded.
    return QUrl(infoFolder.toString() + effectName + QStringLiteral("-info.html"));
}

void TformFXInfo::showDescription()
{
    const QString effect = m_library.selectedEffectName;
    if (m_context.web.infoFolder.isEmpty()) {
        m_context.dialogs.showMessage(QStringLiteral(
            "This build names no download server, so no effect description can be shown."));
        return;
    }
    // show() does nothing for a visible window, so it is closed first and then opens again beside
    // the panel.
    if (isVisible())
        close();
    if (m_parameterPanel)
        move(m_parameterPanel->x() + m_parameterPanel->width(), m_parameterPanel->y());
    show();
    setWindowTitle(effect);
    shownPage = pageAddress(m_context.web.infoFolder, effect);
    // Both values go in with one arg call, so a percent sign in the effect's name is not taken for
    // a place marker. Escaping keeps names with & or < from being read as markup.
    lblAddress->setText(QStringLiteral("The description of %1 opens in your web browser:<br>"
                                       "<a href=\"page\">%2</a>")
                            .arg(effect.toHtmlEscaped(),
                                 QString::fromLatin1(shownPage.toEncoded()).toHtmlEscaped()));
    m_context.dialogs.openUrl(shownPage);
}
