/*
 * Runs a page that slides in from below and lists the account's access policies in a table, from
 * which the user creates, edits or deletes one. reload asks the main window to refresh the policy
 * store, then rebuilds every row from aclManager's list and stores each policy's id on the row's
 * first cell. Edit and delete turn the current row back into a policy by that id, not by its
 * position. Edits go through AclEditDialog and deletions through cloudCall, and both read the list
 * again afterwards.
 */
#include "app/gui/AclManageWidget.h"

#include <QTableWidgetItem>

#include "app/AclManager.h"
#include "app/IContext.h"
#include "app/RowTexts.h"
#include "app/gui/AclEditDialog.h"
#include "app/gui/CloudCall.h"
#include "app/gui/DialogParent.h"
#include "app/gui/GuiUtil.h"
#include "app/gui/IMainWindow.h"
#include "app/gui/MessageDialog.h"
#include "app/gui/PageSlide.h"
#include "app/gui/UiScale.h"
#include "tunnel/api/ApiClient.h"
#include "ui_AclManageWidget.h"

namespace {

// Each row's first cell carries the id of its policy.
constexpr int kIdRole = Qt::UserRole;

}  // namespace

AclManageWidget::AclManageWidget(QWidget* parent, IMainWindow* mainWindow)
    : QWidget(parent), m_ui(new Ui::AclManageWidget), m_mainWindow(mainWindow) {
    m_ui->setupUi(this);
    // The page starts hidden: showPage shows it, and the slide's onSlidOut hides it again once it
    // has slid away.
    hide();
    m_slide = std::make_unique<PageSlide>(this, PageSlide::FROM_BELOW);
    m_slide->onSlidOut = [this] { hide(); };

    QTableWidget* table = m_ui->tableAcl;
    table->verticalHeader()->setDefaultSectionSize(UiScale::scaled(40));
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    int const widths[] = {136, 136, 136, 264};
    for (int column = 0; column < 4; ++column)
        table->setColumnWidth(column, UiScale::scaled(widths[column]));
    table->setHorizontalHeaderLabels({QStringLiteral("策略名称"), QStringLiteral("地址授权"),
                                      QStringLiteral("网关授权"), QStringLiteral("有效加载"), QString()});
    // Run once with nothing selected, so edit and delete start disabled and create starts enabled.
    on_tableAcl_itemSelectionChanged();
}

// Releases the slide in the destructor body, before any member or the QWidget base is torn down.
AclManageWidget::~AclManageWidget() { m_slide.reset(); }

// Returns reload's result, so a caller learns whether the policies could be read. When they
// cannot, the table keeps the rows it had.
bool AclManageWidget::showPage() {
    m_slide->slideIn();
    show();
    raise();
    return reload();
}

void AclManageWidget::closePage() {
    m_slide->slideOut();
    // Clearing the current item means a reopened page offers no policy to edit or delete until a
    // row is picked again.
    m_ui->tableAcl->setCurrentItem(nullptr);
}

bool AclManageWidget::reload() {
    // A failed refresh returns before the table is touched.
    if (!m_mainWindow->refreshAcls()) return false;
    gt::core::Array<tunnel::Acl> const& acls = m_mainWindow->aclManager()->acls();
    QTableWidget* table = m_ui->tableAcl;
    table->setRowCount(acls.count());
    for (int row = 0; row < acls.count(); ++row) {
        tunnel::Acl const& acl = acls[row];
        QTableWidgetItem* name = new QTableWidgetItem(toQString(tunnel::RowTexts::cut(acl.label)));
        // A long name is cut with "…" in its column: the whole name is its tip.
        name->setToolTip(
            plainToolTip(toQString(tunnel::RowTexts::cut(acl.label, tunnel::RowTexts::TIP_CHARS))));
        // _currentAcl reads this id back to find the policy, even after the store's order has
        // changed.
        name->setData(kIdRole, static_cast<qlonglong>(acl.id));
        table->setItem(row, 0, name);
        table->setItem(row, 1, new QTableWidgetItem(ipFilterText(acl)));
        table->setItem(row, 2, new QTableWidgetItem(gatewayText(acl)));
        table->setItem(row, 3, new QTableWidgetItem(forwardsText(acl)));
    }
    return true;
}

QString AclManageWidget::ipFilterText(tunnel::Acl const& acl) {
    return toQString(tunnel::RowTexts::aclIpFilter(acl));
}

QString AclManageWidget::gatewayText(tunnel::Acl const& acl) {
    return toQString(tunnel::RowTexts::aclGateway(acl));
}

QString AclManageWidget::forwardsText(tunnel::Acl const& acl) {
    return toQString(tunnel::RowTexts::aclForwards(acl));
}

void AclManageWidget::on_btnMin_clicked() { emit minimizeRequested(); }

void AclManageWidget::on_btnClose_clicked() { closePage(); }

void AclManageWidget::on_btnEdit_clicked() {
    tunnel::Acl acl;
    if (_currentAcl(&acl)) _edit(acl);
}

// Activating a row (double-click or Enter) does the same as the edit button.
void AclManageWidget::on_tableAcl_itemActivated(QTableWidgetItem*) { on_btnEdit_clicked(); }

void AclManageWidget::on_tableAcl_itemSelectionChanged() {
    bool const selected = !m_ui->tableAcl->selectedItems().isEmpty();
    m_ui->btnEdit->setEnabled(selected);
    m_ui->btnDel->setEnabled(selected);
    m_ui->btnCreate->setEnabled(true);
}

// A default-constructed policy opens the editor for a new one.
void AclManageWidget::on_btnCreate_clicked() { _edit(tunnel::Acl()); }

void AclManageWidget::on_btnDel_clicked() {
    tunnel::Acl acl;
    if (!_currentAcl(&acl)) return;
    // The id is copied out here because the worker lambda captures it by reference.
    long long const id = acl.id;
    if (!MessageDialog(DialogParent::of(this))
             .question(QStringLiteral("删除访问策略"),
                       QStringLiteral("该访问策略删除后，配置不可恢复。确认删除？")))
        return;
    tunnel::ApiClient* api = m_mainWindow->context()->apiClient();
    QString error;
    bool unknown = false;
    if (!cloudCall(
            m_mainWindow, QStringLiteral("正在删除…"), api, [&] { return api->removeAcl(id); }, &error,
            &unknown)) {
        // A known failure leaves the list as it was, because nothing changed in the cloud.
        if (!unknown) {
            DialogParent::warn(this, QStringLiteral("未能删除"), error);
            return;
        }
        // The list read again shows whether the policy is gone.
        reload();
        DialogParent::warn(this, QStringLiteral("结果未知"), unknownOutcomeText(error));
        return;
    }
    // Unlike a save, a deletion is not pushed to the service: it learns of
    // it at its next reload.
    reload();
    // The rows below move up: a selection left in place would offer another
    // policy to the next press of 删除.
    m_ui->tableAcl->clearSelection();
    m_ui->tableAcl->setCurrentItem(nullptr);
    on_tableAcl_itemSelectionChanged();
}

bool AclManageWidget::_currentAcl(tunnel::Acl* acl) const {
    QTableWidget const* table = m_ui->tableAcl;
    int const row = table->currentRow();
    // Example: the store now holds 3 policies while the table still shows 5, and row 4 is current,
    // so this returns false before the cell is read.
    if (row < 0 || row >= m_mainWindow->aclManager()->acls().count()) return false;
    QTableWidgetItem const* item = table->item(row, 0);
    if (!item) return false;
    // The store may have been refreshed elsewhere since the table was
    // filled: the row stands for the policy it shows, wherever that is now.
    return m_mainWindow->aclManager()->find(item->data(kIdRole).toLongLong(), acl);
}

void AclManageWidget::_edit(tunnel::Acl const& acl) {
    AclEditDialog editor(m_mainWindow);
    // The list is read again after a save, and also after a failed save whose outcome is unknown.
    // A cancel or a known failure returns without a reload.
    if (!editor.exec(acl) && !editor.outcomeWasUnknown()) return;
    reload();
    // Only an edit asks the main window to refresh the service.
    m_mainWindow->refreshService();
}
