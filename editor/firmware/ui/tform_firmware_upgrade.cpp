/*
 * Shows the firmware upgrade window and hands the user's choices to FirmwareUpgrade, while
 * UpgradeMode decides when the window opens or closes. The combo box and button call into the
 * upgrade; progress, hiding, opening and closing come back through callbacks that the constructor
 * installs and the destructor empties. Both units must outlive the window, which keeps references
 * to them and to the upgrade's own fields. Closing the window also leaves the bootloader, and is
 * refused while an upgrade runs.
 */
#include "tform_firmware_upgrade.h"

#include "core/main_window_view.h"
#include "firmware/firmware_versions.h"
#include "placement/screen_placement.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {
// Only these images may be chosen; the older ones stay in the list, hidden.
constexpr int FirstOfferedImage = 3;
} // namespace

// The three public references are bound from the parameter, not from m_upgrade, which is declared
// after them and so is not yet initialised here.
TformFirmwareUpgrade::TformFirmwareUpgrade(FirmwareUpgrade& upgrade, UpgradeMode& mode,
                                           MainWindowView& mainWindow, QWidget* parent)
    : QWidget(parent, Qt::Window), firmwareNumber(upgrade.firmwareNumber),
      chunkCount(upgrade.chunkCount), chunks(upgrade.chunks), m_upgrade(upgrade), m_mode(mode),
      m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("formFirmwareUpgrade"));
    setWindowTitle(QStringLiteral("Firmware Upgrade"));
    resize(160, 144);
    cmbFirmwareChoose = new QComboBox(this);
    cmbFirmwareChoose->setAccessibleName(QStringLiteral("Firmware"));
    for (std::uint32_t number : firmwareVersions)
        cmbFirmwareChoose->addItem(FirmwareUpgrade::resourceName(int(number)), int(number));
    // Hidden from the list and disabled, so that neither the keys nor the
    // mouse wheel can reach them.
    auto* list = qobject_cast<QListView*>(cmbFirmwareChoose->view());
    auto* items = qobject_cast<QStandardItemModel*>(cmbFirmwareChoose->model());
    // Rows 0 to 2. The version list must be at least that long, since item(row) gives null for a
    // missing row.
    for (int row = 0; row < FirstOfferedImage; ++row) {
        list->setRowHidden(row, true);
        items->item(row)->setEnabled(false);
    }
    btnUpgradeFirmware = new QPushButton(QStringLiteral("Upgrade Firmware"), this);
    ProgressBar1 = new QProgressBar(this);
    lblStep = new QLabel(this);
    lblStep->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cmbFirmwareChoose);
    layout->addWidget(btnUpgradeFirmware);
    layout->addWidget(ProgressBar1);
    layout->addWidget(lblStep);
    // Connected after the items are added: the first addItem() makes row 0 current, which must not
    // count as a choice.
    connect(cmbFirmwareChoose, &QComboBox::currentIndexChanged, this,
            &TformFirmwareUpgrade::FirmwareSelect);
    connect(btnUpgradeFirmware, &QPushButton::clicked, this, [this] { btnUpgradeFirmwareClick(); });

    upgrade.progress = [this](const UpgradeProgress& progress) { showProgress(progress); };
    // hide() sends no close event, so unlike close() below it does not run closeEvent() and its
    // leaveBootloader().
    upgrade.hideWindow = [this] { hide(); };
    mode.openWindow = [this] { place(); };
    mode.windowShown = [this] { return isVisible(); };
    mode.closeWindow = [this] { close(); };
}

TformFirmwareUpgrade::~TformFirmwareUpgrade()
{
    // The callbacks capture this window, so none may stay behind. UpgradeMode tests its three
    // before calling them.
    m_upgrade.progress = {};
    m_upgrade.hideWindow = {};
    m_mode.openWindow = {};
    m_mode.windowShown = {};
    m_mode.closeWindow = {};
}

void TformFirmwareUpgrade::place()
{
    ScreenPlacement::openBeside(*this, m_mainWindow.windowFrame(), WindowPlacement::Side::Below);
    show();
}

void TformFirmwareUpgrade::menuStartFirmwareUpgradeClick()
{
    place();
}

void TformFirmwareUpgrade::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each showing offers the newest image, and that counts as a selection.
    cmbFirmwareChoose->setCurrentIndex(-1);
    // The signal needs a change of index: without the step through -1, a last row still current
    // from the previous showing would select nothing.
    cmbFirmwareChoose->setCurrentIndex(cmbFirmwareChoose->count() - 1);
}

void TformFirmwareUpgrade::FirmwareSelect()
{
    // The reset to -1 in showEvent() arrives here too and is dropped.
    if (cmbFirmwareChoose->currentIndex() >= 0)
        m_upgrade.FirmwareSelect(cmbFirmwareChoose->currentData().toInt());
}

void TformFirmwareUpgrade::showProgress(const UpgradeProgress& progress)
{
    using Step = UpgradeProgress::Step;
    switch (progress.step) {
    case Step::Idle:
        btnUpgradeFirmware->setEnabled(true);
        ProgressBar1->setValue(0);
        break;
    case Step::Writing:
        // Maximum first: QProgressBar ignores a value outside its range, so with the default
        // maximum of 100, chunk 110 of 120 would not show.
        ProgressBar1->setMaximum(progress.total);
        ProgressBar1->setValue(progress.done);
        break;
    default: break; // the bar shows the chunks written, the label the step
    }
    lblStep->setText(progress.text);
}

bool TformFirmwareUpgrade::btnUpgradeFirmwareClick()
{
    if (m_upgrade.running())
        return false; // one sequence at a time
    btnUpgradeFirmware->setEnabled(false);
    const FirmwareResult result = m_upgrade.upgrade(firmwareNumber);
    // Enabled after a failure as well, so that the upgrade can be tried again.
    btnUpgradeFirmware->setEnabled(true);
    return result.done();
}

void TformFirmwareUpgrade::closeEvent(QCloseEvent* event)
{
    if (m_upgrade.running()) {
        event->ignore(); // the running sequence finishes first
        return;
    }
    event->accept();
    m_upgrade.leaveBootloader();
}
