// The forward editor's OK button: the checks of the LAN target and the
// bandwidth, the probe of a LAN target on this computer, and the one cloud
// call (create_forward or modify_forward) whose success ends the dialog;
// when its outcome is unknown, the list read again decides.

#include "app/ForwardDraft.h"
#include "app/IContext.h"
#include "app/TcpPing.h"
#include "app/gui/CloudCall.h"
#include "app/gui/DialogParent.h"
#include "app/gui/ForwardEditDialog.h"
#include "app/gui/GuiUtil.h"
#include "app/gui/IMainWindow.h"
#include "app/gui/MessageDialog.h"
#include "gt/net/socket/IpAddress.h"
#include "gt/net/socket/SocketAddress.h"
#include "tunnel/api/ApiClient.h"
#include "tunnel/api/user/Forward.h"
#include "ui_ForwardEditDialog.h"

using gt::core::Array;
using gt::core::String;

// Builds a ForwardDraft from the form and refuses a LAN target that fails checkClient, or a fixed
// bandwidth under 1, with a notice that scrolls to the field and focuses it. It then probes the
// target and sends one cloud call: modifyForward in edit mode, or createForward with the chosen
// node and protocol. Success accepts the dialog. An unknown outcome goes to _settleUnknown, and
// any other failure warns and leaves the dialog open with what was typed.
void ForwardEditDialog::on_btnOk_clicked() {
    tunnel::ForwardDraft draft;
    QString const label = m_ui->editLabel->text();
    // A name from the cloud longer than the box takes shows cut; left as it
    // showed, the mapping keeps its whole name.
    QString const cloudLabel = toQString(m_forward.label);
    // Example: a cloud name of 80 characters in a box whose maxLength is 64 shows its first 64. If
    // those 64 are left as they were, label equals cloudLabel.left(64) and is shorter, so the
    // draft keeps all 80. The size test keeps a name that fits the box from ever counting as
    // untouched.
    bool const untouched = _isEditMode() && label.size() < cloudLabel.size() &&
                           label == cloudLabel.left(m_ui->editLabel->maxLength());
    draft.label = untouched ? m_forward.label : fromQString(label);
    draft.clientHost = fromQString(m_ui->editClientHost->text());
    draft.clientPort = fromQString(m_ui->editClientPort->text());
    // A target that cannot name anything is refused here: the cloud would
    // keep it and the service could never reach it.
    String problem;
    tunnel::ForwardDraft::ClientField const field = draft.checkClient(&problem);
    if (field != tunnel::ForwardDraft::CLIENT_OK) {
        _scrollToClientSection();
        (field == tunnel::ForwardDraft::CLIENT_HOST ? m_ui->editClientHost : m_ui->editClientPort)
            ->setFocus();
        _information(QStringLiteral("提示"), toQString(problem));
        return;
    }
    bool const fixed = m_ui->radioBandwidthFixed->isChecked();
    // The value is checked only in the fixed mode; the spin box value is copied into the draft in
    // both modes.
    if (fixed && m_ui->spinBoxBandwidthFixed->value() < 1) {
        _scrollToBandwidthSection();
        m_ui->spinBoxBandwidthFixed->setFocus();
        _information(QStringLiteral("提示"), QStringLiteral("分配带宽不能为 0 Mbps"));
        return;
    }
    draft.fixedBandwidth = fixed;
    draft.fixedValue = m_ui->spinBoxBandwidthFixed->value();
    tunnel::ApiClient* api = m_mainWindow->context()->apiClient();

    if (_isEditMode()) {
        // Edit mode probes with the record's own protocol and the record's device. If the user
        // declines after a failed probe, the dialog returns to the port field without a cloud
        // call.
        if (!_checkClientAddress(m_forward.protocol, draft.clientHost, draft.port())) {
            _scrollToClientSection();
            m_ui->editClientPort->setFocus();
            return;
        }
        long long const id = m_forward.id;
        auto const fields = draft.modifyFields();
        QString error;
        bool unknown = false;
        if (cloudCall(
                m_mainWindow, QStringLiteral("正在保存…"), api,
                [&] { return api->modifyForward(id, fields); }, &error, &unknown)) {
            accept();
        } else if (unknown) {
            // Looks up the mapping by id in the device's list read again, and lets the draft
            // decide whether that record already holds the fields sent. An id missing from the
            // list counts as not saved.
            _settleUnknown(error, m_forward.device_id, [&](Array<tunnel::Forward> const& forwards) {
                for (tunnel::Forward const& forward : forwards) {
                    if (forward.id == id) return draft.isSavedIn(forward);
                }
                return false;
            });
        } else {
            _warning(QStringLiteral("未能保存"), error);
        }
        return;
    }

    // A create needs a loaded node behind the chosen public address; with none, nothing is sent.
    int const node = _currentNodeIndex();
    if (node < 0) {
        _warning(QStringLiteral("无效状态"), QStringLiteral("无开放节点，请更换其他线路。"));
        return;
    }
    // Each protocol radio carries its protocol string in its "protocol" property. With neither
    // checked, draft.protocol is not assigned here.
    if (m_ui->radioProtocol1->isChecked()) {
        draft.protocol = fromQString(m_ui->radioProtocol1->property("protocol").toString());
    } else if (m_ui->radioProtocol2->isChecked()) {
        draft.protocol = fromQString(m_ui->radioProtocol2->property("protocol").toString());
    }
    // The whole prefix.domain stored under ADDRESS_ROLE, not the cut text the entry shows.
    draft.address = fromQString(m_ui->comboBoxDomain->currentData(ADDRESS_ROLE).toString());
    draft.ownDomain = fromQString(m_ui->editDomainCustom->text());
    draft.ownDomainShown = !m_ui->editDomainCustom->isHidden();
    // The probe and createForward both use this one value, so the host that is checked is the host
    // that is sent.
    String const clientHost = draft.newClientHost();
    if (!_checkClientAddress(draft.protocol, clientHost, draft.port())) {
        _scrollToClientSection();
        m_ui->editClientPort->setFocus();
        return;
    }
    long long const deviceId = m_deviceId;
    long long const nodeId = m_nodes[node].id;
    QString error;
    bool unknown = false;
    if (cloudCall(
            m_mainWindow, QStringLiteral("正在保存…"), api,
            [&] {
                return api->createForward(deviceId, nodeId, draft.label, draft.protocol, draft.hostPrefix(),
                                          draft.hostDomain(), draft.hostCustom(), clientHost, draft.port(),
                                          draft.bandwidth());
            },
            &error, &unknown)) {
        accept();
    } else if (unknown) {
        // createdIn compares the new list with m_known (the ids before the create) and with the
        // device and node sent. An index of 0 or more is taken as proof that the create happened.
        _settleUnknown(error, deviceId, [&](Array<tunnel::Forward> const& forwards) {
            return draft.createdIn(forwards, m_known, deviceId, nodeId) >= 0;
        });
    } else {
        _warning(QStringLiteral("未能创建"), error);
    }
}

void ForwardEditDialog::_settleUnknown(QString const& error, long long deviceId,
                                       std::function<bool(Array<tunnel::Forward> const&)> const& found) {
    // Set first, so the caller reloads its list even when this ends without accept.
    m_outcomeUnknown = true;
    tunnel::ApiClient* api = m_mainWindow->context()->apiClient();
    Array<tunnel::Forward> forwards;
    QString readError;
    // A failed read leaves the outcome open. The warning asks the user to check later rather than
    // retry at once, since a retry could repeat the operation.
    if (!cloudCall(
            m_mainWindow, QStringLiteral("正在加载…"), api,
            [&] { return api->enumForwards(&forwards, deviceId); }, &readError)) {
        _warning(QStringLiteral("结果未知"),
                 error + QStringLiteral("\n服务器可能已经执行了本次操作，但未能重新读取列表：") + readError +
                     QStringLiteral("\n请稍后刷新列表查看结果，需要时再重试，以免重复操作。"));
        return;
    }
    if (found(forwards)) {
        _information(QStringLiteral("已完成"),
                     QStringLiteral("服务器没有及时响应，但重新读取的列表表明本次操作已经完成。"));
        accept();
        return;
    }
    _warning(QStringLiteral("结果未知"),
             error + QStringLiteral("\n重新读取的列表中还看不到本次操作的结果，服务器可能仍在处理。"
                                    "请稍后查看列表，需要时再重试，以免重复操作。"));
}

bool ForwardEditDialog::_checkClientAddress(String const& protocol, String const& host, int port) {
    // In edit mode m_deviceId is negative, so the device comes from the record.
    long long const device = _isEditMode() ? m_forward.device_id : m_deviceId;
    // A target on another computer cannot be reached from here.
    if (device != _localDeviceId()) return true;
    // Only TCP-based protocols are probed by a TCP connect; the others pass unchecked.
    if (protocol != String(u"tcp") && protocol != String(u"http") && protocol != String(u"https"))
        return true;
    // A port beyond the 16 bits of TCP names nothing that could answer.
    unsigned short const tcpPort = port > 0 && port <= 0xFFFF ? static_cast<unsigned short>(port) : 0;
    // The name lookup waits on the network as the probe does.
    bool const answered = m_mainWindow->executeResult(QStringLiteral("正在检测内网地址…"), [&] {
        gt::net::SocketAddress const target(gt::net::IpAddress::resolveFirst(host), tcpPort);
        // A single TcpPing attempt within CLIENT_PROBE_MS. A result of 0 or more counts as
        // answered.
        return tunnel::TcpPing(CLIENT_PROBE_MS, 1).ping(target) >= 0;
    });
    if (answered) return true;
    // When nothing answered, the user decides: yes continues the save, no returns false and the
    // caller focuses the port.
    return MessageDialog(DialogParent::of(this))
        .question(QStringLiteral("内网地址"),
                  QStringLiteral("填写的内网主机端口似乎无法连接，您确实要使用该主机端口吗？"));
}
