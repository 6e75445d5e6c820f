#pragma once

#include <QUrl>
#include <QWidget>

struct EditorContext;
class EffectLibrary;
class QLabel;

// The selected effect's description page from the maker's server. This build
// has no embedded web view, so the page opens in the user's browser and the
// window names it.
class TformFXInfo : public QWidget
{
    Q_OBJECT

public:
    TformFXInfo(EditorContext& context, EffectLibrary& library, QWidget* parameterPanel,
                QWidget* parent = nullptr);

    // The page of the effect: its display name as it stands, encoded as a browser does.
    static QUrl pageAddress(const QUrl& infoFolder, const QString& effectName);
    void showDescription();
    void btnGetFXInfoClick() { showDescription(); }

    QLabel* lblAddress = nullptr;
    QUrl shownPage;

private:
    EditorContext& m_context;
    EffectLibrary& m_library;
    QWidget* m_parameterPanel;
};
