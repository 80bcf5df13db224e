/*
 * Runs the page that lists one device's mappings. The device box picks the device, and reload
 * reads that device's mappings from the cloud into m_forwards and into a table whose rows match
 * m_forwards by index. updateStatus fills the response and connection columns, but only when the
 * device is this computer. Create, edit, delete, move, access policy, copy and CNAME work on the
 * current row, through cloud calls behind the main window's busy window. Each change ends in
 * _modified or refreshDevices: the table is read again and the main window is asked to refresh the
 * service. Creating a mapping first needs a registered domain prefix, which requirePrefix can
 * register.
 */
#include "app/gui/ForwardManageWidget.h"

#include <QAction>
#include <QCursor>
#include <QHeaderView>
#include <QMenu>
#include <QStringList>
#include <QTableWidgetItem>
#include <algorithm>

#include "app/AclManager.h"
#include "app/DeviceBinding.h"
#include "app/DeviceManager.h"
#include "app/ForwardStatus.h"
#include "app/IContext.h"
#include "app/RowTexts.h"
#include "app/gui/CloudCall.h"
#include "app/gui/DialogParent.h"
#include "app/gui/ElidedComboBox.h"
#include "app/gui/ForwardEditDialog.h"
#include "app/gui/ForwardWizardDialog.h"
#include "app/gui/FramelessWindow.h"
#include "app/gui/GuiUtil.h"
#include "app/gui/IMainWindow.h"
#include "app/gui/InformationDialog.h"
#include "app/gui/InputDialog.h"
#include "app/gui/MessageDialog.h"
#include "app/gui/PageSlide.h"
#include "app/gui/PrefixList.h"
#include "app/gui/SelectDialog.h"
#include "app/gui/UiScale.h"
#include "app/util/Clipboard.h"
#include "gt/core/io/Thread.h"
#include "gt/core/lang/Fatal.h"
#include "tunnel/api/ApiClient.h"
#include "tunnel/api/user/Acl.h"
#include "tunnel/api/user/Device.h"
#include "tunnel/api/user/QuotaInfo.h"
#include "ui_ForwardManageWidget.h"

using gt::core::Any;
using gt::core::Array;
using gt::core::Dictionary;
using gt::core::String;

// Example domains used only in requirePrefix's confirmation text, where they follow the chosen
// prefix to show sample addresses.
char const* const ForwardManageWidget::PORT_EXAMPLE_DOMAIN = "tcp.quorvane.example";
char const* const ForwardManageWidget::WEBSITE_EXAMPLE_DOMAIN = "web.quorvane.example";

namespace {

constexpr int kRowHeight = 40;
// Wider device names are elided in the device list, or one long name would
// stretch its pop-up across the screen.
constexpr int kDeviceTextWidth = 240;
constexpr int kCopyNoticeMs = 1000;
// One width per column, in the order of the COLUMN_ constants. The constructor reads COLUMN_COUNT
// entries, so the array needs at least that many.
constexpr int kColumnWidths[] = {136, 160, 232, 72, 72};

bool isWebsite(String const& protocol) { return tunnel::RowTexts::isWebsite(protocol); }

// A cell of the status columns: centred; an existing cell is rewritten in
// place, which costs nothing when its text stays.
void setStatusCell(QTableWidget* table, int row, int column, QString const& text, QString const& toolTip) {
    QTableWidgetItem* item = table->item(row, column);
    // reload already puts an item in both status cells, so a new item is made only where a cell
    // has none.
    if (!item) {
        item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignCenter);
        table->setItem(row, column, item);
    }
    item->setText(text);
    // The service's error text for the forward: outside text.
    item->setToolTip(plainToolTip(toolTip));
}

}  // namespace

ForwardManageWidget::ForwardManageWidget(QWidget* parent, IMainWindow* mainWindow)
    : QWidget(parent),
      m_ui(std::make_unique<Ui::ForwardManageWidget>()),
      m_mainWindow(mainWindow),
      m_menu(nullptr),
      m_actCName(nullptr) {
    // Every method uses m_mainWindow without a null check.
    GT_ASSERT(m_mainWindow);
    m_ui->setupUi(this);
    // The page starts hidden; showPage slides it in.
    hide();

    m_slide = std::make_unique<PageSlide>(this, PageSlide::FROM_BELOW);
    // Hidden only once the slide-out ends, so the page stays visible while it slides away.
    m_slide->onSlidOut = [this] { hide(); };

    QTableWidget* table = m_ui->tableForward;
    table->verticalHeader()->setDefaultSectionSize(UiScale::scaled(kRowHeight));
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int column = 0; column < COLUMN_COUNT; ++column)
        table->setColumnWidth(column, UiScale::scaled(kColumnWidths[column]));
    table->setHorizontalHeaderLabels(QStringList{QStringLiteral("映射名称"), QStringLiteral("内网地址"),
                                                 QStringLiteral("公网地址"), QStringLiteral("响应"),
                                                 QStringLiteral("连接")});
    // The status headers are centred to match their cells, which reload and setStatusCell centre.
    table->horizontalHeaderItem(COLUMN_PING)->setTextAlignment(Qt::AlignCenter);
    table->horizontalHeaderItem(COLUMN_CHANNELS)->setTextAlignment(Qt::AlignCenter);

    FramelessWindow::setupPopup(m_ui->comboBoxInstance);

    // Actions are added in menu order. m_actCName is kept so the context-menu handler can show or
    // hide it for each row.
    m_menu = new QMenu(this);
    _addAction("actCopy", QStringLiteral("复制地址"), &ForwardManageWidget::_on_actCopy_triggered);
    m_actCName =
        _addAction("actCName", QStringLiteral("域名解析"), &ForwardManageWidget::_on_actCName_triggered);
    _addAction("actEdit", QStringLiteral("编辑"), &ForwardManageWidget::_on_actEdit_triggered);
    _addAction("actMove", QStringLiteral("移动"), &ForwardManageWidget::_on_actMove_triggered);
    _addAction("actAcl", QStringLiteral("限制"), &ForwardManageWidget::_on_actAcl_triggered);
    _addAction("actDel", QStringLiteral("删除"), &ForwardManageWidget::_on_actDel_triggered);
    FramelessWindow::setupMenu(m_menu);

    // Runs once so that Edit and Delete start disabled while nothing is selected.
    on_tableForward_itemSelectionChanged();
}

ForwardManageWidget::~ForwardManageWidget() = default;

QAction* ForwardManageWidget::_addAction(char const* name, QString const& text,
                                         void (ForwardManageWidget::*slot)()) {
    QAction* action = new QAction(text, this);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, slot);
    m_menu->addAction(action);
    return action;
}

// The table is filled by refreshDevices, which reloads after updating the device list.
void ForwardManageWidget::showPage() {
    m_slide->slideIn();
    show();
    raise();
    refreshDevices();
}

void ForwardManageWidget::closePage() { m_slide->slideOut(); }

void ForwardManageWidget::refreshDevices() {
    // When the main window fails to refresh the devices, the device box and the table stay as they
    // were.
    if (!m_mainWindow->refreshDevices()) return;
    ElidedComboBox* box = m_ui->comboBoxInstance;
    QStringList labels;
    // Cut before the elision, which lays the whole text out; the cut text is the entry's tip.
    for (tunnel::Device const& device : m_mainWindow->deviceManager()->devices())
        labels << toQString(tunnel::RowTexts::cut(device.label, tunnel::RowTexts::TIP_CHARS));
    // The entry to select comes from listIndex, given the previous index and this computer's id.
    long long const local = tunnel::DeviceBinding::deviceId(*m_mainWindow->context()->userProperties());
    // Quiet: one reload below, not one per change of the list while it refills.
    box->setEntries(labels, m_mainWindow->deviceManager()->listIndex(box->currentIndex(), local),
                    UiScale::scaled(kDeviceTextWidth));
    // Runs even when the selected index did not change, since the mappings of that device may
    // have.
    reload();
}

bool ForwardManageWidget::_hasDevice() const {
    int const index = m_ui->comboBoxInstance->currentIndex();
    // The box's index is valid only while it falls inside the device manager's current list.
    return index >= 0 && index < m_mainWindow->deviceManager()->devices().count();
}

bool ForwardManageWidget::isLocalDevice() const {
    if (!_hasDevice()) return false;
    long long const local = tunnel::DeviceBinding::deviceId(*m_mainWindow->context()->userProperties());
    return m_mainWindow->deviceManager()->devices()[m_ui->comboBoxInstance->currentIndex()].id == local;
}

QString ForwardManageWidget::publicAddress(tunnel::Forward const& forward) {
    return toQString(tunnel::RowTexts::forwardPublic(forward));
}

// With no device, the rows are cleared. A failed read also clears them. A successful read replaces
// m_forwards and rebuilds every row, putting a placeholder in the status cells:
// ForwardStatus::UNKNOWN for this computer, 非本机 for any other device. For this computer it then
// asks for status.
void ForwardManageWidget::reload() {
    QTableWidget* table = m_ui->tableForward;
    if (!_hasDevice()) {
        m_forwards.clear();
        table->setRowCount(0);
        return;
    }
    bool const local = isLocalDevice();
    long long const deviceId =
        m_mainWindow->deviceManager()->devices()[m_ui->comboBoxInstance->currentIndex()].id;
    Array<tunnel::Forward> forwards;
    tunnel::ApiClient* api = m_mainWindow->context()->apiClient();
    QString error;
    if (!cloudCall(
            m_mainWindow, QStringLiteral("正在加载…"), api,
            [&] { return api->enumForwards(&forwards, deviceId); }, &error)) {
        // The rows may be another device's (the list just changed) or gone:
        // none stays to be edited, moved or deleted under this device.
        m_forwards.clear();
        table->setRowCount(0);
        DialogParent::warn(this, QStringLiteral("未能获取转发列表"), error);
        return;
    }
    // m_forwards changes only after a successful read, so the table's rows and m_forwards are
    // replaced together.
    m_forwards.swap(forwards);
    QString const state = local ? toQString(tunnel::ForwardStatus::UNKNOWN) : QStringLiteral("非本机");
    // Cloud texts, cut before the table lays them out; the copy of the
    // public address takes the record's whole text. A long one is cut with
    // "…" in its column: its tip shows it whole, as text.
    auto cell = [](String const& text) {
        auto* item = new QTableWidgetItem(toQString(tunnel::RowTexts::cut(text)));
        item->setToolTip(plainToolTip(toQString(tunnel::RowTexts::cut(text, tunnel::RowTexts::TIP_CHARS))));
        return item;
    };
    // setItem then replaces every cell of every row, so no item from the previous list remains.
    table->setRowCount(m_forwards.count());
    for (int row = 0; row < m_forwards.count(); ++row) {
        tunnel::Forward const& forward = m_forwards[row];
        table->setItem(row, COLUMN_LABEL, cell(forward.label));
        table->setItem(row, COLUMN_CLIENT, cell(tunnel::RowTexts::forwardClient(forward)));
        table->setItem(row, COLUMN_PUBLIC, cell(tunnel::RowTexts::forwardPublic(forward)));
        for (int column : {COLUMN_PING, COLUMN_CHANNELS}) {
            QTableWidgetItem* item = new QTableWidgetItem(state);
            item->setTextAlignment(Qt::AlignCenter);
            table->setItem(row, column, item);
        }
    }
    // Only this computer's mappings have a live status. statusWanted asks for the entries that
    // updateStatus then merges.
    if (local) emit statusWanted();
}

void ForwardManageWidget::updateStatus(Array<Any> const& entries) {
    if (!isLocalDevice()) return;
    // merge pairs the status entries with m_forwards in row order, using the quota's floating
    // bandwidth limit.
    Array<tunnel::ForwardStatus> const rows =
        tunnel::ForwardStatus::merge(entries, m_forwards, m_mainWindow->quota().limit.bandwidth_float);
    QTableWidget* table = m_ui->tableForward;
    // Writes no further than the smaller of the two counts. Example: 5 merged rows on a table of 3
    // rows write rows 0 to 2.
    int const count = std::min(rows.count(), table->rowCount());
    for (int row = 0; row < count; ++row) {
        // The same error text becomes the tip of both status cells in the row.
        QString const error = toQString(tunnel::RowTexts::cut(rows[row].error, tunnel::RowTexts::TIP_CHARS));
        setStatusCell(table, row, COLUMN_PING, toQString(rows[row].ping), error);
        setStatusCell(table, row, COLUMN_CHANNELS, toQString(rows[row].channels), error);
    }
}

int ForwardManageWidget::_currentRow() const {
    int const row = m_ui->tableForward->currentRow();
    // A current row is used only while it indexes m_forwards. Each action checks for -1 before it
    // reads a record.
    return row >= 0 && row < m_forwards.count() ? row : -1;
}

void ForwardManageWidget::on_tableForward_customContextMenuRequested(QPoint const&) {
    int const row = _currentRow();
    if (row < 0) return;
    tunnel::Forward const& forward = m_forwards[row];
    // Applies the same test as _on_actCName_triggered, so the entry shows only for a website with
    // an own domain.
    m_actCName->setVisible(isWebsite(forward.protocol) && !forward.host_custom.isEmpty());
    m_menu->popup(QCursor::pos());
}

void ForwardManageWidget::on_tableForward_itemSelectionChanged() {
    // Edit and Delete follow the selected items, while the actions read the current row.
    bool const selected = !m_ui->tableForward->selectedItems().isEmpty();
    m_ui->btnEdit->setEnabled(selected);
    m_ui->btnDel->setEnabled(selected);
}

void ForwardManageWidget::on_comboBoxInstance_currentIndexChanged(int) { reload(); }

void ForwardManageWidget::on_btnMin_clicked() { emit minimizeRequested(); }

void ForwardManageWidget::on_btnClose_clicked() { closePage(); }

// Works in this order: a device must be chosen, a prefix must be registered, a kind must be picked
// in the wizard, and then the editor runs. Leaving at any step creates nothing.
void ForwardManageWidget::on_btnCreate_clicked() {
    if (!_hasDevice()) return;
    long long const deviceId =
        m_mainWindow->deviceManager()->devices()[m_ui->comboBoxInstance->currentIndex()].id;
    if (!requirePrefix()) return;
    int kind = ForwardWizardDialog::NO_KIND;
    if (!ForwardWizardDialog(m_mainWindow->mainWidget()).select(&kind)) return;
    // The ids shown before the create. After an unknown outcome, execCreate uses them to tell the
    // new mapping apart.
    Array<long long> known;
    for (tunnel::Forward const& forward : m_forwards)
        known.add(forward.id);
    ForwardEditDialog editor(m_mainWindow);
    // An unknown outcome also reloads, since the cloud may have made the mapping even though the
    // dialog was not accepted.
    if (editor.execCreate(kind, deviceId, known) || editor.outcomeWasUnknown()) _modified();
}

void ForwardManageWidget::on_btnEdit_clicked() { _edit(); }
void ForwardManageWidget::_on_actEdit_triggered() { _edit(); }
void ForwardManageWidget::on_tableForward_itemActivated(QTableWidgetItem*) { _edit(); }

void ForwardManageWidget::_edit() {
    int const row = _currentRow();
    if (row < 0) return;
    // A copy, not a reference: _modified's reload replaces m_forwards, and the record does not
    // depend on it.
    tunnel::Forward const forward = m_forwards[row];
    ForwardEditDialog editor(m_mainWindow);
    if (editor.execEdit(forward) || editor.outcomeWasUnknown()) _modified();
}

void ForwardManageWidget::on_btnDel_clicked() { _delete(); }
void ForwardManageWidget::_on_actDel_triggered() { _delete(); }

void ForwardManageWidget::_delete() {
    int const row = _currentRow();
    if (row < 0) return;
    long long const id = m_forwards[row].id;
    // The warning names what the deletion releases: the website address for a website mapping, the
    // public port for any other.
    QString const text =
        (isWebsite(m_forwards[row].protocol) ? QStringLiteral("该映射删除后，网站地址将会关闭。")
                                             : QStringLiteral("该映射删除后，公网端口将会释放。")) +
        QStringLiteral("确认删除？");
    if (!MessageDialog(DialogParent::of(this)).question(QStringLiteral("删除映射"), text)) return;
    tunnel::ApiClient* api = m_mainWindow->context()->apiClient();
    QString error;
    bool unknown = false;
    bool const removed = cloudCall(
        m_mainWindow, QStringLiteral("正在删除…"), api, [&] { return api->removeForward(id); }, &error,
        &unknown);
    // An unknown outcome is handled like a removal. The list read again shows whether the mapping
    // still exists, and the warning follows.
    if (removed || unknown) {
        // The devices count their mappings: the list is refreshed with them.
        refreshDevices();
        // The rows below move up: a selection left in place would offer
        // another mapping to the next press of 删除.
        m_ui->tableForward->clearSelection();
        m_ui->tableForward->setCurrentItem(nullptr);
        on_tableForward_itemSelectionChanged();
        // The service would otherwise keep the tunnel published until its
        // next poll of the cloud.
        m_mainWindow->refreshService();
        // The list read again shows whether the mapping is gone.
        if (unknown) _warning(QStringLiteral("结果未知"), unknownOutcomeText(error));
    } else {
        _warning(QStringLiteral("未能删除"), error);
    }
}

// The whole address goes to the clipboard. On success, a notice shows it in the busy window. On
// failure, the address is shown HTML-escaped so it can be copied by hand.
void ForwardManageWidget::_on_actCopy_triggered() {
    int const row = _currentRow();
    if (row < 0) return;
    QString const address = publicAddress(m_forwards[row]);
    if (tunnel::Clipboard::setText(fromQString(address))) {
        // The clipboard gets the whole address; the notice a cell's length
        // of it (a prefix of megabytes from the cloud held each paint of the
        // busy window for seconds).
        m_mainWindow->execute(
            toQString(tunnel::RowTexts::cut(fromQString(address))) + QStringLiteral("\r\n已复制到剪贴板"),
            [] { gt::core::Thread::sleep(kCopyNoticeMs); });
        return;
    }
    InformationDialog(m_mainWindow->mainWidget(), true)
        .information(
            QStringLiteral("复制"),
            QStringLiteral(
                "剪贴板错误！请使用鼠标选中以下地址，按 Ctrl+V 手工复制：<br><font color='#FFA924'>") +
                address.toHtmlEscaped() + QStringLiteral("</font>"));
}

void ForwardManageWidget::_on_actCName_triggered() {
    int const row = _currentRow();
    if (row < 0) return;
    tunnel::Forward const& forward = m_forwards[row];
    if (isWebsite(forward.protocol) && !forward.host_custom.isEmpty()) {
        // The CNAME target is the address the mapping was given (prefix.domain), not the own
        // domain in host_custom.
        QString const target = toQString(forward.host_prefix + u"." + forward.host_domain);
        InformationDialog(m_mainWindow->mainWidget(), true)
            .information(QStringLiteral("域名解析"),
                         QStringLiteral("主机头已经绑定，请登录您的 DNS 管理后台，将您的自有域名通过 CNAME "
                                        "方式指向以下地址：<br><font color='#FFA924'>") +
                             target.toHtmlEscaped() + QStringLiteral("</font>"));
        return;
    }
    // Reached for a row that is not a website with an own domain.
    MessageDialog(m_mainWindow->mainWidget())
        .information(QStringLiteral("提示"), QStringLiteral("该类型映射无需解析，可直接使用。"));
}

void ForwardManageWidget::_on_actMove_triggered() {
    int const row = _currentRow();
    if (row < 0) return;
    // The mapping's current device is preselected. Choosing that same device still sends the
    // change.
    long long const id = m_forwards[row].id;
    Array<tunnel::Device> const devices = m_mainWindow->deviceManager()->devices();
    QStringList items;
    int current = -1;
    for (int i = 0; i < devices.count(); ++i) {
        items << toQString(tunnel::RowTexts::cut(devices[i].label));
        if (current < 0 && devices[i].id == m_forwards[row].device_id) current = i;
    }
    int const chosen =
        SelectDialog(m_mainWindow->mainWidget())
            .select(QStringLiteral("移动到其他设备"), QStringLiteral("将该映射移动到："), items, current);
    // Any index outside the device list sends nothing.
    if (chosen < 0 || chosen >= devices.count()) return;
    Dictionary<Any> fields;
    fields.set(u"device_id", Any(devices[chosen].id));
    _modify(id, fields);
}

void ForwardManageWidget::_on_actAcl_triggered() {
    int const row = _currentRow();
    if (row < 0) return;
    tunnel::Forward const forward = m_forwards[row];
    // Access policies apply only to tcp mappings. The policy list is read again before it is
    // offered.
    if (forward.protocol != String(u"tcp")) {
        MessageDialog(DialogParent::of(this))
            .information(QStringLiteral("访问策略"), QStringLiteral("访问策略当前仅支持原生端口映射。"));
        return;
    }
    if (!m_mainWindow->refreshAcls()) return;
    Array<tunnel::Acl> const acls = m_mainWindow->aclManager()->acls();
    if (acls.isEmpty()) {
        MessageDialog(DialogParent::of(this))
            .information(QStringLiteral("访问策略"),
                         QStringLiteral("无可用访问策略，请在主界面【管理工具】中创建。"));
        return;
    }
    QStringList items;
    int current = -1;
    for (int i = 0; i < acls.count(); ++i) {
        items << toQString(tunnel::RowTexts::cut(acls[i].label));
        if (current < 0 && acls[i].id == forward.acl_id) current = i;
    }
    // The extra last entry, at index acls.count(), takes the policy off.
    items << QStringLiteral("关闭");
    // Example: with 3 policies and an acl_id that matches none, current is 3, so the off entry
    // starts selected.
    if (current < 0) current = acls.count();
    int const chosen =
        SelectDialog(m_mainWindow->mainWidget())
            .select(QStringLiteral("访问策略"), QStringLiteral("加载访问策略："), items, current);
    // Indexes 0 to acls.count() are valid; acls.count() itself means off.
    if (chosen < 0 || chosen > acls.count()) return;
    Dictionary<Any> fields;
    // An empty value (JSON null) takes the policy off.
    fields.set(u"acl_id", chosen < acls.count() ? Any(acls[chosen].id) : Any());
    _modify(forward.id, fields);
}

// Returns true only once the loaded prefix list is not empty. With no prefix, it asks for one
// until checkPrefix accepts it, then shows sample addresses for confirmation and registers it.
// Every path that is neither a cancel nor a known failure loops back and loads the prefixes again.
bool ForwardManageWidget::requirePrefix() {
    tunnel::ApiClient* api = m_mainWindow->context()->apiClient();
    for (;;) {
        Array<String> prefixes;
        if (!PrefixList::load(m_mainWindow, this, &prefixes)) return false;
        if (!prefixes.isEmpty()) return true;

        QString error;
        QString prefix;
        for (;;) {
            InputDialog input(DialogParent::of(this));
            if (!input.getText(QStringLiteral("注册域名前缀"),
                               QStringLiteral("您需要注册一个域名前缀，完成后将不能修改"), prefix))
                return false;
            // Lowercased before the check and the registration. The lowered text is also the
            // default of the next prompt after a refused check.
            prefix = toQString(fromQString(input.text()).toLower());
            String const wanted = fromQString(prefix);
            if (cloudCall(
                    m_mainWindow, QStringLiteral("正在检查…"), api, [&] { return api->checkPrefix(wanted); },
                    &error))
                break;
            MessageDialog(DialogParent::of(this)).warning(QStringLiteral("注册域名前缀"), error);
        }
        QString const shown =
            QStringLiteral("<font color='#FFA924'>") + prefix.toHtmlEscaped() + QStringLiteral("</font>");
        QString const text =
            QStringLiteral(
                "<p>当您创建映射时，将会使用该前缀生成如下样式的连接地址。</p>"
                "<ol style='margin-left: -20px;'><li><p>带随机端口的连接地址：</p><p>") +
            shown + '.' + QString::fromLatin1(PORT_EXAMPLE_DOMAIN) +
            QStringLiteral(":12345</p></li><li><p>不带端口的网站地址：</p><p>http://") + shown + '.' +
            QString::fromLatin1(WEBSITE_EXAMPLE_DOMAIN) +
            QStringLiteral(
                "</p></li></ol><p>当前只能注册一次，完成后将不能修改。</p><p>确认使用该前缀吗？</p>");
        if (!InformationDialog(DialogParent::of(this), true).question(QStringLiteral("确认注册"), text))
            continue;
        String const chosen = fromQString(prefix);
        bool unknown = false;
        if (!cloudCall(
                m_mainWindow, QStringLiteral("正在注册…"), api, [&] { return api->createPrefixFree(chosen); },
                &error, &unknown)) {
            if (!unknown) {
                _warning(QStringLiteral("未能创建"), error);
                return false;
            }
            // Read the prefixes again: registered, it shows in the list.
            _warning(QStringLiteral("结果未知"),
                     error + QStringLiteral("\n服务器可能已经注册了该前缀，将重新读取前缀列表。"));
            // If the prefix was registered, the next load finds it and returns true. Otherwise the
            // user is asked again.
            continue;
        }
        // No return after success: the loop reads the prefixes again, so true always comes from
        // the list.
        MessageDialog(DialogParent::of(this), MessageDialog::RICH_TEXT)
            .complete(QStringLiteral("注册域名前缀"),
                      QStringLiteral("恭喜您，") + shown +
                          QStringLiteral(" 已注册成功！<br>接下来您可以开始添加映射。"));
    }
}

// Sends one modifyForward. Success and an unknown outcome both reload and refresh the service;
// only a known failure leaves the table as it was.
void ForwardManageWidget::_modify(long long id, Dictionary<Any> const& fields) {
    tunnel::ApiClient* api = m_mainWindow->context()->apiClient();
    QString error;
    bool unknown = false;
    if (cloudCall(
            m_mainWindow, QStringLiteral("正在保存…"), api, [&] { return api->modifyForward(id, fields); },
            &error, &unknown)) {
        _modified();
    } else if (unknown) {
        // Reloads before the warning, so the table behind it shows what the cloud now holds.
        _modified();
        _warning(QStringLiteral("结果未知"), unknownOutcomeText(error));
    } else {
        _warning(QStringLiteral("未能保存"), error);
    }
}

void ForwardManageWidget::_modified() {
    // Reload first, then ask the main window to refresh the service so that it picks up the
    // change.
    reload();
    m_mainWindow->refreshService();
}

void ForwardManageWidget::_warning(QString const& title, QString const& error) {
    DialogParent::warn(this, title, error);
}
