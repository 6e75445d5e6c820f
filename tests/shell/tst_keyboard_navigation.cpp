#include "catalogue_effects.h"
#include "editor_rig.h"
#include "scripted_dialogs.h"

#include "looks/ui/look_settings.h"
#include "params/ui/switch_button.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTest>

namespace {


QString nameOf(const QWidget* control)
{
    if (!control)
        return QStringLiteral("(nothing)");
    const QString name = control->objectName();
    return QString::fromLatin1(control->metaObject()->className()) +
           (name.isEmpty() ? QString() : QLatin1Char(' ') + name);
}

// A window's controls in the order Tab visits them, pressing Tab as a user
// does, from the first control after the window itself; `visit` sees each
// control while it has the focus.
QList<QWidget*> tabOrder(QWidget* window, const std::function<void(QWidget*)>& visit = {})
{
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return {};
    window->setFocus(Qt::OtherFocusReason);
    QList<QWidget*> order;
    for (int press = 0; press < 400; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        if (!focused || focused == window || (!order.isEmpty() && focused == order.first()))
            break;
        if (!order.isEmpty() && focused == order.last())
            continue; // Tab moved within the control (a page's links)
        order << focused;
        if (visit)
            visit(focused);
    }
    return order;
}

QStringList names(const QList<QWidget*>& controls)
{
    QStringList list;
    for (const QWidget* control : controls)
        list << nameOf(control);
    return list;
}

} // namespace

// The editor's windows by keyboard alone: Tab visits every control in
// reading order, and the control that has the focus shows it in every look.
class TestKeyboardNavigation : public QObject
{
    Q_OBJECT

    ScriptedDialogs dialogs;
    std::unique_ptr<EditorRig> rig;

    TformFXParameters& panel() { return rig->panel(); }
    // The panel of catalogue effect `name` with every control usable, as for
    // a pedal running it with all its parameters assigned.
    bool openPanel(const QString& name)
    {
        rig->windows.library.selectedEffectName = name;
        if (!panel().open(rig->main().frameGeometry(), name))
            return false;
        panel().EnableDisableControls(true);
        return true;
    }
    void enableTheMainWindow()
    {
        for (QWidget* control : rig->main().findChildren<QWidget*>())
            control->setEnabled(true);
        rig->main().checkBank(0);
    }
    // Effects whose panels hold between them every kind of control.
    QStringList effectsWithEveryKindOfControl()
    {
        QStringList chosen;
        bool pot = false, sw = false, button = false, selector = false, readback = false;
        for (const QString& effect : catalogueEffects()) {
            if (!openPanel(effect))
                continue;
            const TformFXParameters& p = panel();
            auto has = [](const auto& controls) {
                return std::any_of(controls.begin(), controls.end(), [](auto* c) { return c; });
            };
            const bool adds = (!pot && has(p.potBars)) || (!sw && has(p.switchControls)) ||
                              (!button && has(p.buttonControls)) ||
                              (!selector && has(p.multiSwitchBoxes)) ||
                              (!readback && p.descriptor().numReadbacks > 0);
            if (adds) {
                chosen << effect;
                pot |= has(p.potBars);
                sw |= has(p.switchControls);
                button |= has(p.buttonControls);
                selector |= has(p.multiSwitchBoxes);
                readback |= p.descriptor().numReadbacks > 0;
            }
            panel().close();
        }
        if (!(pot && sw && button && selector && readback))
            qWarning("The catalogue lacks a kind of control: %s", qPrintable(chosen.join(", ")));
        return chosen;
    }

private slots:
    void init()
    {
        dialogs = ScriptedDialogs();
        rig = std::make_unique<EditorRig>(dialogs);
    }
    void cleanup()
    {
        rig.reset();
        qApp->setStyleSheet(QString());
    }

    void mainWindowInReadingOrder()
    {
        enableTheMainWindow();
        rig->find<QWidget>("btnUploadFile")->show();
        // The left column top to bottom, then the lists on the right. Of the
        // bank buttons Tab visits the chosen one; the arrows move between them.
        QCOMPARE(names(tabOrder(&rig->main())),
                 (QStringList{"QPushButton btnUpload", "QPushButton btnOpenEffect",
                              "QPushButton btnRequest", "QPushButton btnAssign",
                              "QPushButton btnStoreSettingsOnPedal", "QRadioButton rdbtnBank1",
                              "SwitchButton swLive", "QPushButton btnGetFXInfo",
                              "QPushButton btnUploadFile", "ChoiceList lstCategory",
                              "ChoiceList lstEffects"}));
    }

    // The panel's reading order, from where its controls stand: the rows top
    // to bottom, then the column of assignments, bypass, preset and
    // read-backs, then the reverse boxes.
    void panelInReadingOrder_data()
    {
        QTest::addColumn<QString>("effect");
        for (const QString& effect : catalogueEffects())
            QTest::newRow(qPrintable(effect)) << effect;
    }

    void panelInReadingOrder()
    {
        QFETCH(QString, effect);
        if (!openPanel(effect))
            QSKIP("no panel: the catalogue's empty slot");
        QList<QWidget*> expected;
        QWidget* rows = panel().findChild<QScrollArea*>()->widget();
        for (QWidget* control : rows->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (control->isEnabled() && control->isVisible() &&
                (control->focusPolicy() & Qt::TabFocus))
                expected << control;
        }
        auto column = [](const QWidget* control) {
            const int x = control->geometry().left();
            return x < 280 ? 0 : x < 380 ? 1 : 2; // parameters, selectors, reverse boxes
        };
        std::stable_sort(expected.begin(), expected.end(), [&](QWidget* a, QWidget* b) {
            return std::pair(column(a), a->y()) < std::pair(column(b), b->y());
        });
        QVERIFY(expected.size() >= 3 * panel().descriptor().numParameters);
        QCOMPARE(names(tabOrder(&panel())), names(expected));
    }

    // Every control shows that it has the focus, in every look: it looks
    // different with the focus than without it.
    void focusShowsInEveryLook_data()
    {
        QTest::addColumn<int>("look");
        for (int look = 0; look < 8; ++look)
            QTest::newRow(qPrintable(QString("look %1").arg(look))) << look;
    }

    void focusShowsInEveryLook()
    {
        QFETCH(int, look);
        QVERIFY(rig->windows.looks.applyLook(look));
        enableTheMainWindow();
        EditorWindows& w = rig->windows;
        QList<QWidget*> windows{&w.formMain, &w.formFirmwareUpgrade, &w.formPrint,
                                &w.formPresetLibrary, &w.formNewVersionMsg};
        QStringList unmarked;
        auto check = [&unmarked](QWidget* window) {
            QHash<QWidget*, QImage> focused;
            const QList<QWidget*> order =
                tabOrder(window, [&focused](QWidget* c) { focused[c] = c->grab().toImage(); });
            QVERIFY2(!order.isEmpty(), qPrintable(window->objectName()));
            // Tab has gone round: none of them has the focus but the first.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            for (QWidget* control : order) {
                if (control->hasFocus())
                    continue;
                if (control->grab().toImage() == focused[control])
                    unmarked << window->objectName() + ": " + nameOf(control);
            }
            window->hide();
        };
        for (QWidget* window : windows)
            check(window);
        w.library.selectedEffectName = catalogueEffects().value(1);
        w.formFXInfo.showDescription();
        check(&w.formFXInfo);
        for (const QString& effect : effectsWithEveryKindOfControl()) {
            QVERIFY(openPanel(effect));
            for (QCheckBox* reverse : panel().reverseCheckBoxes)
                if (reverse)
                    reverse->setEnabled(true);
            check(&panel());
            panel().close();
        }
        QVERIFY2(unmarked.isEmpty(), qPrintable("no focus shown:\n  " + unmarked.join("\n  ")));
    }
};

QTEST_MAIN(TestKeyboardNavigation)
#include "tst_keyboard_navigation.moc"
