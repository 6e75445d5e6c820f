#include "catalogue_effects.h"
#include "editor_rig.h"
#include "scripted_dialogs.h"

#include "library/effect_library.h"
#include "params/ui/switch_button.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

namespace {

// Roles of the controls a user acts on; their children (list entries, the
// popup of a drop-down list) are named by their own texts.
bool isInteractive(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::Dial:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::Table:
    case QAccessible::EditableText:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown: return true;
    default: return false;
    }
}

QString describe(QAccessibleInterface* control)
{
    const QObject* object = control->object();
    return QStringLiteral("%1 %2 (role %3, value \"%4\")")
        .arg(object ? QString::fromLatin1(object->metaObject()->className()) : QString(),
             object ? object->objectName() : QString())
        .arg(int(control->role()))
        .arg(control->text(QAccessible::Value));
}

// Walks the accessibility tree under `node` as a screen reader does and lists
// each control without a name of its own: an empty name, or for a drop-down
// list one that is only its entry (Qt's name for a list nothing else names).
void findUnnamed(QAccessibleInterface* node, QStringList& unnamed)
{
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (!child || child->role() == QAccessible::ScrollBar)
            continue;
        if (isInteractive(child->role())) {
            const QString name = child->text(QAccessible::Name).trimmed();
            const QString value = child->text(QAccessible::Value).trimmed();
            if (name.isEmpty() || (name == value && child->role() == QAccessible::ComboBox))
                unnamed << describe(child);
            continue;
        }
        findUnnamed(child, unnamed);
    }
}

QStringList unnamedControls(QWidget* window)
{
    QStringList unnamed;
    findUnnamed(QAccessible::queryAccessibleInterface(window), unnamed);
    return unnamed;
}

QString accessibleText(QObject* control, QAccessible::Text text)
{
    return QAccessible::queryAccessibleInterface(control)->text(text);
}


} // namespace

// Every window as a screen reader meets it: each control a user can act on
// has a name from its label and a value text, read through QAccessible; and
// what the main window says of the pedal is announced when it changes.
class TestAccessibility : public QObject
{
    Q_OBJECT

    ScriptedDialogs dialogs;
    std::unique_ptr<EditorRig> rig;

    QList<QWidget*> everyWindow()
    {
        EditorWindows& w = rig->windows;
        return {&w.formMain,         &w.formFirmwareUpgrade, &w.formPrint,
                &w.formFXInfo,       &w.formImpulseResponse, &w.formNewVersionMsg,
                &w.formPresetLibrary};
    }
    // The panel of catalogue effect `name`, as a preview.
    bool openPanel(const QString& name)
    {
        rig->windows.library.selectedEffectName = name;
        return rig->panel().open(rig->main().frameGeometry(), name);
    }

private slots:
    void init()
    {
        dialogs = ScriptedDialogs();
        rig = std::make_unique<EditorRig>(dialogs);
    }
    void cleanup() { rig.reset(); }

    void everyWindowNamesItsControls()
    {
        // The service tools of the console and the information window's view
        // exist once they are opened.
        QTest::keyClick(&rig->windows.formPrint, Qt::Key_S,
                        Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(&rig->windows.formPrint, Qt::Key_F,
                        Qt::ControlModifier | Qt::ShiftModifier);
        rig->windows.library.selectedEffectName = catalogueEffects().value(1);
        rig->windows.formFXInfo.showDescription();
        for (QWidget* window : everyWindow())
            QVERIFY2(unnamedControls(window).isEmpty(),
                     qPrintable(window->objectName() + " has controls without a name:\n  " +
                                unnamedControls(window).join("\n  ")));
    }

    void mainWindowNames()
    {
        QCOMPARE(accessibleText(rig->find("lstCategory"), QAccessible::Name), QString("Category"));
        QCOMPARE(accessibleText(rig->find("lstEffects"), QAccessible::Name), QString("Effect"));
        QCOMPARE(accessibleText(rig->find("swLive"), QAccessible::Name), QString("Live"));
        QCOMPARE(accessibleText(rig->find("swLive"), QAccessible::Value), QString("OFF"));
        rig->find<SwitchButton>("swLive")->setChecked(true);
        QCOMPARE(accessibleText(rig->find("swLive"), QAccessible::Value), QString("ON"));
        QVERIFY(QAccessible::queryAccessibleInterface(rig->find("swLive"))->state().checked);
    }

    void everyPanelNamesItsControls_data()
    {
        QTest::addColumn<QString>("effect");
        const QStringList effects = catalogueEffects();
        QCOMPARE(effects.size(), 64);
        for (const QString& effect : effects)
            QTest::newRow(qPrintable(effect)) << effect;
    }

    void everyPanelNamesItsControls()
    {
        QFETCH(QString, effect);
        if (!openPanel(effect)) {
            QVERIFY(!dialogs.shown.isEmpty()); // the user was told why
            QSKIP(qPrintable("no panel: " + dialogs.shown.last()));
        }
        TformFXParameters& panel = rig->panel();
        // Every selector shows an entry, as once the pedal's settings are in
        // ("--" for an assignment): Qt would name it by that entry.
        for (QComboBox* box : panel.findChildren<QComboBox*>())
            box->setCurrentIndex(box->count() - 1);
        QVERIFY2(unnamedControls(&panel).isEmpty(),
                 qPrintable("controls without a name:\n  " + unnamedControls(&panel).join("\n  ")));

        // The names come from the rows' labels.
        const ControlDescriptor& d = panel.descriptor();
        for (int i = 0; i < d.numParameters; ++i) {
            const QString name = panel.nameLabels[size_t(i)]->text();
            QCOMPARE(accessibleText(panel.assignBoxes[size_t(i)], QAccessible::Name),
                     "Assign " + name);
            QCOMPARE(accessibleText(panel.reverseCheckBoxes[size_t(i)], QAccessible::Name),
                     "Reverse " + name);
            for (QWidget* control : std::initializer_list<QWidget*>{
                     panel.potBars[size_t(i)], panel.switchControls[size_t(i)],
                     panel.buttonControls[size_t(i)], panel.multiSwitchBoxes[size_t(i)]}) {
                if (control)
                    QCOMPARE(accessibleText(control, QAccessible::Name), name);
            }
        }
        for (int k = 0; k < d.numReadbacks; ++k)
            QCOMPARE(accessibleText(panel.readbackBoxes[size_t(k)], QAccessible::Name),
                     panel.readbackLabels[size_t(k)]->text());
        QCOMPARE(accessibleText(panel.bypassAssignBox, QAccessible::Name),
                 QString("Bypass Toggle"));
        QCOMPARE(accessibleText(panel.presetAssignBox, QAccessible::Name),
                 panel.presetAssignLabel->text());
        panel.close();
    }

    // A pot reads out its number, a switch its on or off text, a selector its entry.
    void panelValueTexts()
    {
        const auto effects = catalogueEffects();
        int switches = 0, pots = 0, selectors = 0;
        for (const QString& effect : effects) {
            if (!openPanel(effect))
                continue;
            TformFXParameters& panel = rig->panel();
            for (size_t i = 0; i < size_t(panel.descriptor().numParameters); ++i) {
                if (QSlider* pot = panel.potBars[i]) {
                    pot->setValue(700);
                    QAccessibleInterface* control = QAccessible::queryAccessibleInterface(pot);
                    QCOMPARE(control->valueInterface()->currentValue().toInt(), 700);
                    ++pots;
                }
                if (SwitchButton* sw = panel.switchControls[i]) {
                    QCOMPARE(accessibleText(sw, QAccessible::Value), panel.switchOffTexts[i]);
                    sw->setChecked(true);
                    QCOMPARE(accessibleText(sw, QAccessible::Value), panel.switchOnTexts[i]);
                    ++switches;
                }
                if (QComboBox* box = panel.multiSwitchBoxes[i]) {
                    box->setCurrentIndex(box->count() - 1);
                    QCOMPARE(accessibleText(box, QAccessible::Value),
                             box->itemText(box->count() - 1));
                    ++selectors;
                }
            }
            panel.close();
        }
        QVERIFY(pots > 0 && switches > 0 && selectors > 0);
    }

    // The preset change selector is named as its label reads in either mode.
    void bankSelectNamedInBankMode()
    {
        rig->context.state.bankMode = true;
        QVERIFY(openPanel(catalogueEffects().value(1)));
        QCOMPARE(accessibleText(rig->panel().presetAssignBox, QAccessible::Name),
                 QString("Bank Select"));
    }

    // A screen reader hears the device linked or lost and the upload's status.
    void mainWindowStateIsAnnounced()
    {
        QSignalSpy announced(&rig->main(), &TformMain::announced);
        rig->link();
        QVERIFY(rig->linked());
        QVERIFY(announced.contains(QVariantList{rig->find<QLabel>("lblDeviceName")->text()}));
        rig->main().setStatusText("Upload complete");
        QCOMPARE(announced.last(), QVariantList{"Upload complete"});
        QCOMPARE(accessibleText(rig->find("lblStatus"), QAccessible::Name),
                 QString("Upload complete"));
        QCOMPARE(accessibleText(rig->find("lblDeviceName"), QAccessible::Name),
                 rig->find<QLabel>("lblDeviceName")->text());
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
