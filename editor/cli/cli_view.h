#pragma once

#include "core/main_window_view.h"

#include <QHash>
#include <QList>

#include <functional>

class QTextStream;

// The main window as the command line has it: nothing to show, but what the
// units tell it is kept (the upload's status, the controls they enable) and
// what they say in the status bar is progress on standard error.
class CliView : public MainWindowView
{
public:
    explicit CliView(QTextStream& err);

    QString statusText() const { return m_statusText; }
    QString firmwareVersionText() const { return m_firmwareText; }

    void setControlEnabled(MainControl control, bool enabled) override;
    bool isControlEnabled(MainControl control) const override;
    void setControlVisible(MainControl, bool) override {}
    void setControlChecked(MainControl control, bool checked) override;
    bool isControlChecked(MainControl control) const override;
    void setControlFocus(MainControl) override {}
    int addMenuItem(MainMenu menu, const QString& text, bool checkable,
                    std::function<void()> triggered) override;
    void setMenuItemChecked(MainMenu, int, bool) override {}
    void setDeviceName(const QString&) override {}
    void setSerialMenuText(const QString&) override {}
    void setFirmwareVersionText(const QString& text) override { m_firmwareText = text; }
    void setLiveLabelText(const QString&) override {}
    void setLiveSwitch(bool) override {}
    void setStatusText(const QString& text) override;
    void showStatusMessage(const QString& text) override;
    void checkBank(int) override {}
    QRect windowFrame() const override { return {}; }
    void EnableEditorObjects(bool) override {}
    void settleControls() override {}
    void EnableDisablePanelControls(bool) override {}

private:
    QTextStream& m_err;
    QHash<MainControl, bool> m_enabled;
    QHash<MainControl, bool> m_checked;
    QList<std::function<void()>> m_menuItems;
    QString m_statusText;
    QString m_firmwareText;
};
