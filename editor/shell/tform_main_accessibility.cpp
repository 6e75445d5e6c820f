// The main window for the keyboard and for screen readers: the order Tab
// follows, and names for the controls whose caption says too little.

#include "tform_main.h"

#include "combo_box_accessible.h"

#include "library/ui/choice_list.h"
#include "params/ui/switch_button.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

void TformMain::setUpKeyboardAndScreenReaders()
{
    // Before any window makes its drop-down lists' interfaces.
    installComboBoxAccessibility();
    lstCategory->setAccessibleName(QStringLiteral("Category"));
    lstEffects->setAccessibleName(QStringLiteral("Effect"));
    swLive->setAccessibleName(QStringLiteral("Live"));
    const QString information = QStringLiteral("Effect Information");
    btnGetFXInfo->setAccessibleName(information);
    btnGetFXInfo->setToolTip(information);

    // Reading order: the left column top to bottom, then the lists on the right.
    QWidget* const order[] = {
        btnUpload,     btnOpenEffect, btnRequest, btnAssign, btnStoreSettingsOnPedal,
        rdbtnBank1,    rdbtnBank2,    rdbtnBank3, swLive,    btnGetFXInfo,
        btnUploadFile, lstCategory,   lstEffects};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TformMain::announce(QLabel* label)
{
    // A screen reader reads out a label whose name changed: the device that
    // was linked or lost, and what the pedal says of an upload.
    QAccessibleEvent event(label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
    emit announced(label->text());
}
