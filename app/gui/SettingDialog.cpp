/*
 * Lets the user change three client settings: start at login, the background service mode, and a
 * chosen local IPv4 address for the line. exec() loads the current state into the controls before
 * showing. Ticking the address box opens a SelectDialog of bindable addresses, and the pick is
 * kept as a dynamic property on that box. OK then applies the startup link, the service mode and
 * the address, in that order.
 */
#include "app/gui/SettingDialog.h"

#include <QCheckBox>

#include "app/ClientConstants.h"
#include "app/DeviceBinding.h"
#include "app/IContext.h"
#include "app/SvrControlService.h"
#include "app/gui/DialogParent.h"
#include "app/gui/FramelessWindow.h"
#include "app/gui/GuiUtil.h"
#include "app/gui/IMainWindow.h"
#include "app/gui/MessageDialog.h"
#include "app/gui/SelectDialog.h"
#include "app/util/NetworkAdapters.h"
#include "app/util/StartupLink.h"
#include "gt/core/io/SystemFolders.h"
#include "gt/core/lang/Fatal.h"
#include "tunnel/api/EncryptedProperties.h"
#include "ui_SettingDialog.h"

using gt::core::String;
using tunnel::ClientConstants;
using tunnel::NetworkAdapters;
using tunnel::StartupLink;

namespace {

// The name of a dynamic property on checkBoxLocalIp that holds the address picked in this dialog;
// on OK this value, not the tick, is compared and saved.
char const kLocalIpProperty[] = "local_ip";

}  // namespace

// listAddresses is a replaceable source of candidate addresses, ipv4Addresses by default; a null
// one offers none and leads to the warning.
SettingDialog::SettingDialog(IMainWindow* mainWindow)
    : QDialog(mainWindow->mainWidget()),
      listAddresses(&NetworkAdapters::ipv4Addresses),
      m_ui(std::make_unique<Ui::SettingDialog>()),
      m_mainWindow(mainWindow) {
    GT_ASSERT(m_mainWindow);
    m_ui->setupUi(this);
    FramelessWindow::setupDialog(this, mainWindow->mainWidget());
}

SettingDialog::~SettingDialog() = default;

void SettingDialog::_showAddress(QString const& address) {
    m_ui->checkBoxLocalIp->setProperty(kLocalIpProperty, address);
    m_ui->checkBoxLocalIp->setText(address.isEmpty() ? QStringLiteral("选定接入网卡")
                                                     : QStringLiteral("选定接入网卡（%1）").arg(address));
}

// Every showing reloads the controls from the stored state, so a cancelled earlier run leaves no
// trace.
int SettingDialog::exec() {
    m_ui->checkBoxAuto->setChecked(StartupLink::exists(ClientConstants::STARTUP_LINK_FILE()));
    m_ui->checkBoxService->setChecked(m_mainWindow->svrControl()->isServiceEnabled());
    // Not visible yet: the toggled handler leaves these changes alone.
    QString const address =
        toQString(tunnel::DeviceBinding::localAddress(*m_mainWindow->context()->userProperties()));
    m_ui->checkBoxLocalIp->setChecked(!address.isEmpty());
    _showAddress(address);
    return QDialog::exec();
}

void SettingDialog::on_btnClose_clicked() { close(); }

void SettingDialog::on_btnCancel_clicked() { close(); }

void SettingDialog::on_checkBoxLocalIp_toggled(bool checked) {
    // Only changes made while the dialog is shown count; exec() sets the tick before showing, and
    // that must not open the picker.
    if (!isVisible()) return;
    if (!checked) {
        _showAddress(QString());
        return;
    }
    QStringList offered;
    // Only the addresses that NetworkAdapters::bindable keeps are offered, in its order, and index
    // 0 is preselected.
    for (String const& address :
         NetworkAdapters::bindable(listAddresses ? listAddresses() : gt::core::Array<String>()))
        offered << toQString(address);
    if (offered.isEmpty()) {
        // Unchecking runs this handler again, which clears the choice; the
        // user learns why the tick did not stay.
        m_ui->checkBoxLocalIp->setChecked(false);
        _warn(QStringLiteral("没有可选定的网卡：本机没有已连接的 IPv4 网卡（回环地址不可用于接入线路）。"));
        return;
    }
    SelectDialog select(this);
    int const chosen =
        select.select(QStringLiteral("选定接入网卡"), QStringLiteral("使用以下网卡接入线路"), offered, 0);
    // -1 from a cancelled or empty selection, and any index outside the list, both undo the tick.
    if (chosen < 0 || chosen >= offered.size()) {
        // Unchecking runs this handler again, which clears the choice.
        m_ui->checkBoxLocalIp->setChecked(false);
        return;
    }
    // Only the property and label change here; nothing is stored until OK.
    _showAddress(offered[chosen]);
}

void SettingDialog::_warn(QString const& text) { DialogParent::warn(this, QStringLiteral("提示"), text); }

// Applies the settings in order and stops at the first failure with a warning, leaving the dialog
// open; steps already applied stay applied.
void SettingDialog::on_btnOk_clicked() {
    String const link = ClientConstants::STARTUP_LINK_FILE();
    bool const linked = StartupLink::exists(link);
    // The link is created or removed only when the box and the existing file disagree.
    if (m_ui->checkBoxAuto->isChecked() && !linked) {
        if (!StartupLink::create(link, gt::core::getProgramFile(), {u"--minimize=true"})) {
            _warn(QStringLiteral("开机时启动功能开启失败"));
            return;
        }
    } else if (!m_ui->checkBoxAuto->isChecked() && linked) {
        if (!StartupLink::remove(link)) {
            _warn(QStringLiteral("开机时启动功能关闭失败"));
            return;
        }
    }

    tunnel::SvrControlService* control = m_mainWindow->svrControl();
    bool const serviceMode = control->isServiceEnabled();
    // The mode switch runs behind the busy dialog only when the box differs from the current mode;
    // the lambda holds copies of control and serviceMode.
    if (m_ui->checkBoxService->isChecked() != serviceMode &&
        !m_mainWindow->executeResult(QStringLiteral("正在切换后台服务…"), [control, serviceMode] {
            return control->setServiceMode(!serviceMode);
        })) {
        _warn(toQString(control->lastError()));
        return;
    }

    tunnel::EncryptedProperties* settings = m_mainWindow->context()->userProperties();
    String const address = fromQString(m_ui->checkBoxLocalIp->property(kLocalIpProperty).toString());
    // Only a changed address, empty included, is saved and followed by a service restart; an
    // unchanged one does neither.
    if (address != tunnel::DeviceBinding::localAddress(*settings)) {
        String reason;
        // The service must not be restarted for a choice the file does not
        // hold, and this client must not show it as stored: a failed save
        // reads the file back.
        if (!tunnel::DeviceBinding::saveLocalAddress(settings, address, &reason)) {
            _warn(QStringLiteral("接入网卡未能保存到设置文件。\n") + toQString(reason));
            return;
        }
        // The service program reads the address when it starts.
        if (!m_mainWindow->executeResult(QStringLiteral("正在重启后台服务…"),
                                         [control] { return control->stop() && control->start(); })) {
            // Reached when stop or start failed; start is tried only after stop succeeds.
            _warn(toQString(control->lastError()));
            return;
        }
    }
    accept();
}
