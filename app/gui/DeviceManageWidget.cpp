/*
 * Runs a page that slides in from below and lists the account's devices, and keeps this computer's
 * binding to one of them. reload refreshes through the main window and fills five read-only
 * columns, and a failed refresh empties the table. Edit and delete pick the device by its position
 * in deviceManager's list. checkDeviceBinding first checks that the settings file can be written,
 * reads the list again, and offers a takeover when the binding names a device that is not in this
 * account. When no binding is recorded, joinDevice creates a device in the cloud and saves its id
 * and token. m_statusText keeps a short status from each failed path.
 */
#include "app/gui/DeviceManageWidget.h"

#include <QHeaderView>
#include <QTableWidgetItem>

#include "app/DeviceBinding.h"
#include "app/DeviceManager.h"
#include "app/IContext.h"
#include "app/RowTexts.h"
#include "app/gui/CloudCall.h"
#include "app/gui/DeviceEditDialog.h"
#include "app/gui/DialogParent.h"
#include "app/gui/GuiUtil.h"
#include "app/gui/IMainWindow.h"
#include "app/gui/InputDialog.h"
#include "app/gui/MessageDialog.h"
#include "app/gui/PageSlide.h"
#include "app/gui/UiScale.h"
#include "gt/core/lang/Fatal.h"
#include "gt/core/lang/Long.h"
#include "gt/net/socket/SocketAddress.h"
#include "tunnel/api/ApiClient.h"
#include "ui_DeviceManageWidget.h"

using gt::core::String;

namespace {

// The row height is unscaled here; UiScale::scaled applies at use.
constexpr int kRowHeight = 40;
// Index of the fifth entry of kColumns; its header and every cell in it are centred.
constexpr int kStatusColumn = 4;

struct Column {
    char const* header;
    int width;
};
Column const kColumns[] = {
    {"设备名称", 136}, {"安装日期", 136}, {"最近登录", 136}, {"资源使用", 192}, {"状态", 72},
};

// A cell of the list: its text comes from the cloud, cut before the table
// lays it out.
QTableWidgetItem* cell(String const& text) {
    QTableWidgetItem* item = new QTableWidgetItem(toQString(tunnel::RowTexts::cut(text)));
    // Clearing the editable flag keeps typing from changing a cell; changes go through the edit
    // dialog.
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

}  // namespace

// Copied into m_statusText by the failure paths of joining, takeover and the settings check.
char16_t const* const DeviceManageWidget::NOT_JOINED_TEXT = u"本设备未加入";
char16_t const* const DeviceManageWidget::OTHER_ACCOUNT_TEXT = u"本设备运行在其他账号下";
char16_t const* const DeviceManageWidget::SETTINGS_TEXT = u"设置文件无法保存";

DeviceManageWidget::DeviceManageWidget(QWidget* parent, IMainWindow* mainWindow)
    : QWidget(parent), m_ui(std::make_unique<Ui::DeviceManageWidget>()), m_mainWindow(mainWindow) {
    GT_ASSERT(m_mainWindow);
    m_ui->setupUi(this);
    hide();

    m_slide = std::make_unique<PageSlide>(this, PageSlide::FROM_BELOW);
    m_slide->onSlidOut = [this] { hide(); };

    QTableWidget* table = m_ui->tableDevice;
    table->verticalHeader()->setDefaultSectionSize(UiScale::scaled(kRowHeight));
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QStringList headers;
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
        table->setColumnWidth(i, UiScale::scaled(kColumns[i].width));
        headers << QString::fromUtf8(kColumns[i].header);
    }
    table->setHorizontalHeaderLabels(headers);
    table->horizontalHeaderItem(kStatusColumn)->setTextAlignment(Qt::AlignCenter);
    on_tableDevice_itemSelectionChanged();
}

DeviceManageWidget::~DeviceManageWidget() = default;

void DeviceManageWidget::showPage() {
    m_slide->slideIn();
    show();
    raise();
    reload();
}

void DeviceManageWidget::closePage() {
    m_slide->slideOut();
    m_ui->tableDevice->setCurrentItem(nullptr);
}

void DeviceManageWidget::on_btnMin_clicked() { emit minimizeRequested(); }

void DeviceManageWidget::on_btnClose_clicked() { closePage(); }

void DeviceManageWidget::on_tableDevice_itemSelectionChanged() {
    bool const selected = !m_ui->tableDevice->selectedItems().isEmpty();
    m_ui->btnEdit->setEnabled(selected);
    m_ui->btnDel->setEnabled(selected);
}

bool DeviceManageWidget::reload() {
    QTableWidget* table = m_ui->tableDevice;
    if (!m_mainWindow->refreshDevices()) {
        // The rows may name devices that are gone by now: none is offered.
        table->setRowCount(0);
        return false;
    }
    auto const& devices = m_mainWindow->deviceManager()->devices();
    table->setRowCount(devices.count());
    for (int row = 0; row < devices.count(); ++row) {
        tunnel::Device const& device = devices[row];
        QTableWidgetItem* name = cell(device.label);
        // A long name is cut with "…" in its column: the whole name is its tip.
        name->setToolTip(
            plainToolTip(toQString(tunnel::RowTexts::cut(device.label, tunnel::RowTexts::TIP_CHARS))));
        table->setItem(row, 0, name);
        table->setItem(row, 1, cell(device.create_time.toDateString()));
        table->setItem(row, 2, cell(device.login_ip));
        table->setItem(row, 3, cell(tunnel::RowTexts::deviceForwards(device.forwards)));
        QTableWidgetItem* status = cell(tunnel::RowTexts::deviceOnline(device.is_online));
        status->setTextAlignment(Qt::AlignCenter);
        table->setItem(row, kStatusColumn, status);
    }
    return true;
}

int DeviceManageWidget::_currentDevice() const {
    int const row = m_ui->tableDevice->currentRow();
    // Valid because reload fills the rows in the store's order, row for row.
    if (row < 0 || row >= m_mainWindow->deviceManager()->devices().count()) return -1;
    return row;
}

void DeviceManageWidget::on_btnEdit_clicked() {
    int const row = _currentDevice();
    if (row < 0) return;
    // A copy is made because the dialog's own refresh on an unknown outcome may rebuild the store.
    tunnel::Device const device = m_mainWindow->deviceManager()->devices()[row];
    DeviceEditDialog dialog(m_mainWindow);
    // The list is read again, and the service refreshed, after a save or after an unknown outcome.
    if (!dialog.exec(device) && !dialog.outcomeWasUnknown()) return;
    reload();
    m_mainWindow->refreshService();
}

void DeviceManageWidget::on_tableDevice_itemActivated(QTableWidgetItem*) { on_btnEdit_clicked(); }

void DeviceManageWidget::on_btnDel_clicked() {
    int const row = _currentDevice();
    if (row < 0) return;
    // The id is taken before the question, whose nested loop could refresh the store and shift the
    // rows.
    long long const id = m_mainWindow->deviceManager()->devices()[row].id;
    MessageDialog question(DialogParent::of(this));
    if (!question.question(
            QStringLiteral("删除设备"),
            QStringLiteral("设备删除后不会卸载服务，在该主机登录账号即可重新加入。确认删除？")))
        return;
    tunnel::ApiClient* api = m_mainWindow->context()->apiClient();
    QString error;
    bool unknown = false;
    bool const removed = cloudCall(
        m_mainWindow, QStringLiteral("正在删除…"), api, [&] { return api->removeDevice(id); }, &error,
        &unknown);
    // An unknown outcome is handled like a success: the list is read again and the selection
    // dropped.
    if (removed || unknown) {
        // This computer's binding stays, also when it was this device: the
        // next binding check asks whether to take it over.
        reload();
        // The rows below move up: a selection left in place would offer
        // another device to the next press of 删除.
        m_ui->tableDevice->clearSelection();
        m_ui->tableDevice->setCurrentItem(nullptr);
        on_tableDevice_itemSelectionChanged();
        // The list read again shows whether the device is gone.
        if (unknown) DialogParent::warn(this, QStringLiteral("结果未知"), unknownOutcomeText(error));
        return;
    }
    DialogParent::warn(this, QStringLiteral("未能删除"), error);
}

bool DeviceManageWidget::isDeviceBound() const {
    return tunnel::DeviceBinding::isBound(*m_mainWindow->context()->userProperties());
}

bool DeviceManageWidget::isDeviceInAccount() const {
    if (!isDeviceBound()) return false;
    long long const id = tunnel::DeviceBinding::deviceId(*m_mainWindow->context()->userProperties());
    // Uses the list as of its last refresh. Passing nullptr only asks whether the id is present.
    return m_mainWindow->deviceManager()->find(id, nullptr);
}

bool DeviceManageWidget::_saveBinding(String const& id, String const& token, QString const& title) {
    String reason;
    if (tunnel::DeviceBinding::save(m_mainWindow->context()->userProperties(), id, token, &reason))
        return true;
    DialogParent::warn(this, title, QStringLiteral("本设备的绑定未能保存到设置文件。\n") + toQString(reason));
    return false;
}

// A device created in the cloud whose binding then cannot be saved is left
// behind in the account, and each try would leave another.
bool DeviceManageWidget::_canSaveBinding(QString const& title, char16_t const* status) {
    String problem;
    if (tunnel::DeviceBinding::canSave(m_mainWindow->context()->userProperties(), &problem)) return true;
    DialogParent::warn(this, title, toQString(problem));
    m_statusText = QString::fromUtf16(status);
    return false;
}

bool DeviceManageWidget::joinDevice() {
    // The host name is only the suggested default; the user may change it.
    QString const hostName = toQString(gt::net::hostName());
    tunnel::ApiClient* api = m_mainWindow->context()->apiClient();
    // The loop ends on a cancel, a settings failure or a created device. A known failure warns and
    // asks again.
    for (;;) {
        InputDialog input(DialogParent::of(this));
        if (!input.getText(QStringLiteral("新设备加入"),
                           QStringLiteral("请输入一个名称便于识别（比如：办公室主机）"), hostName,
                           Qt::AlignLeft)) {
            m_statusText = QString::fromUtf16(NOT_JOINED_TEXT);
            return false;
        }
        long long id = -1;
        String token;
        String const name = fromQString(input.text());
        // The file may have changed while the box was open.
        if (!_canSaveBinding(QStringLiteral("未能加入"), NOT_JOINED_TEXT)) return false;
        QString error;
        bool unknown = false;
        if (cloudCall(
                m_mainWindow, QStringLiteral("正在加入…"), api,
                [&] { return api->createDevice(name, &id, &token); }, &error, &unknown)) {
            // The refresh result is ignored: the device exists whether or not the list reads.
            m_mainWindow->refreshDevices();
            // The numeric id is saved as its decimal text.
            if (_saveBinding(gt::core::Long(id).toString(), token, QStringLiteral("未能加入"))) return true;
            m_statusText = QString::fromUtf16(NOT_JOINED_TEXT);
            return false;
        }
        if (unknown) {
            // A device the cloud made without the answer arriving cannot be
            // bound here (its token never came): the list shows it, to be
            // deleted, before another name is asked for.
            m_mainWindow->refreshDevices();
            DialogParent::warn(this, QStringLiteral("结果未知"), unknownOutcomeText(error));
            continue;
        }
        DialogParent::warn(this, QStringLiteral("未能加入"), error);
    }
}

bool DeviceManageWidget::checkDeviceBinding() {
    // Read again, which also shows a binding mended in the file since.
    if (!_canSaveBinding(QStringLiteral("无法绑定本设备"), SETTINGS_TEXT)) return false;
    bool const reloaded = reload();
    // A failed read leaves m_statusText as it was.
    if (!reloaded) return false;
    if (isDeviceBound() && !isDeviceInAccount()) {
        MessageDialog question(m_mainWindow->mainWidget());
        if (!question.question(
                QStringLiteral("设备接管"),
                QStringLiteral("当前设备正被其他账号使用，继续操作将断开原先账号，是否接管？"))) {
            m_statusText = QString::fromUtf16(OTHER_ACCOUNT_TEXT);
            return false;
        }
        // A takeover saves an empty id and token in place of the old binding before joining.
        if (!_saveBinding(String(), String(), QStringLiteral("未能接管"))) {
            m_statusText = QString::fromUtf16(OTHER_ACCOUNT_TEXT);
            return false;
        }
    }
    if (isDeviceBound() || joinDevice()) {
        reload();
        m_statusText.clear();
        // reloaded is true here, so the result of the second reload does not change the return.
        return reloaded;
    }
    return false;
}
