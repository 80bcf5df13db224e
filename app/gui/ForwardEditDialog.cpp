/*
 * Drives one dialog that either creates a mapping of a chosen kind for a device or edits an
 * existing mapping. execCreate loads the domain prefixes, then the regions that offer the kind,
 * then the quota, and refuses to open when any load fails or no usable line remains. Filling the
 * region box makes its first entry current; the region handler then lays out the kind, picks a
 * protocol the region offers and fills the public-address box from that region's nodes and the
 * prefixes. execEdit loads only the quota, lays the kind out from the mapping's protocol and shows
 * region, address and port as single disabled entries. Both modes build the bandwidth tips from
 * m_quota and m_forward, and every cloud failure ends in a warning titled "未能刷新".
 */
#include "app/gui/ForwardEditDialog.h"

#include <initializer_list>

#include <QAbstractItemModel>
#include <QIcon>
#include <QLabel>
#include <QScrollBar>
#include <algorithm>

#include "app/DeviceBinding.h"
#include "app/IContext.h"
#include "app/QuotaFigures.h"
#include "app/RowTexts.h"
#include "app/TcpPing.h"
#include "app/gui/CloudCall.h"
#include "app/gui/DialogParent.h"
#include "app/gui/ForwardWizardDialog.h"
#include "app/gui/FramelessWindow.h"
#include "app/gui/GuiUtil.h"
#include "app/gui/IMainWindow.h"
#include "app/gui/InformationDialog.h"
#include "app/gui/MessageDialog.h"
#include "app/gui/PrefixList.h"
#include "app/gui/SectionNavigator.h"
#include "app/gui/UiScale.h"
#include "app/gui/WebLinks.h"
#include "gt/core/lang/Fatal.h"
#include "gt/net/socket/SocketAddress.h"
#include "tunnel/api/ApiClient.h"
#include "ui_ForwardEditDialog.h"

using gt::core::Array;
using gt::core::String;

namespace {

// Unscaled height of a box entry; setItemHeights passes it through UiScale::scaled.
constexpr int kItemHeight = 28;
// Dynamic property on each protocol radio that holds the protocol name it stands for, for example
// "tcp", or "" on the proxy kind's hidden second radio.
constexpr char kProtocolProperty[] = "protocol";

// Every entry of the box gets the client's item height.
void setItemHeights(QComboBox* box) {
    // Only rows that exist now get the hint, so each caller runs this after the box is filled.
    QAbstractItemModel* model = box->model();
    QSize const hint(0, UiScale::scaled(kItemHeight));
    for (int row = 0; row < model->rowCount(); ++row)
        model->setData(model->index(row, 0), hint, Qt::SizeHintRole);
}

// Gives a radio both its visible label and its Latin-1 protocol name.
void setProtocol(QRadioButton* radio, QString const& text, char const* protocol) {
    radio->setText(text);
    radio->setProperty(kProtocolProperty, QString::fromLatin1(protocol));
}

// Replaces the entries with one current entry of the client's height; used for fixed texts such as
// the port note and for the disabled boxes in edit mode.
void setOnlyEntry(QComboBox* box, QString const& text) {
    box->clear();
    box->addItem(QIcon(), text);
    box->setCurrentIndex(0);
    setItemHeights(box);
}

// A store link of the bandwidth tips.
QString storeLink(QString const& url, QString const& text) {
    // The url is HTML-escaped but the text is not, so callers pass only plain literals; the link
    // is orange and not underlined.
    return QStringLiteral("<a href='%1'><span style='text-decoration: none; color:#ffa924;'>%2</span></a>")
        .arg(url.toHtmlEscaped(), text);
}

}  // namespace

// A device id of -1 and NO_KIND mean no create request yet; execCreate sets both.
ForwardEditDialog::ForwardEditDialog(IMainWindow* mainWindow)
    : QDialog(mainWindow->mainWidget()),
      m_ui(std::make_unique<Ui::ForwardEditDialog>()),
      m_mainWindow(mainWindow),
      m_sections(nullptr),
      m_kind(ForwardWizardDialog::NO_KIND),
      m_deviceId(-1),
      m_outcomeUnknown(false),
      m_nodesLoaded(false) {
    GT_ASSERT(m_mainWindow);
    m_ui->setupUi(this);
    // Only these three boxes get the frameless popup setup.
    for (QComboBox* box :
         std::initializer_list<QComboBox*>{m_ui->comboBoxRegion, m_ui->comboBoxDomain, m_ui->comboBoxPort})
        FramelessWindow::setupPopup(box);
    // Pairs the four section buttons with their labels in the scroll area; the scroll helpers
    // below use section indices 2 and 3.
    m_sections = new SectionNavigator(m_ui->scrollAreaMain, {{m_ui->btnSection1, m_ui->labelSection1},
                                                             {m_ui->btnSection2, m_ui->labelSection2},
                                                             {m_ui->btnSection3, m_ui->labelSection3},
                                                             {m_ui->btnSection4, m_ui->labelSection4}});
    // The own-domain field lies under the public-address box; only the
    // website layout of a region with own domains shows it.
    m_ui->editDomainCustom->hide();
    // The store links go through WebLinks, which tells the user when no
    // browser took them.
    for (QLabel* tip : {m_ui->labelBandwidthFixedTip, m_ui->labelBandwidthFloatTip}) {
        // With external opening off, Qt emits linkActivated instead of opening the link itself, so
        // the lambda below is the only path to a browser.
        tip->setOpenExternalLinks(false);
        connect(tip, &QLabel::linkActivated, this,
                [this](QString const& url) { InformationDialog::openLink(url, this); });
    }
    // Runs after setupUi, so it applies to the widgets already built.
    FramelessWindow::setupDialog(this, mainWindow->mainWidget());
}

ForwardEditDialog::~ForwardEditDialog() = default;

// Returns true only when the dialog was accepted; a second call while it shows returns false and
// changes nothing.
bool ForwardEditDialog::execCreate(int kind, long long deviceId, gt::core::Array<long long> const& known) {
    if (isVisible()) return false;
    m_deviceId = deviceId;
    m_known = known;
    m_kind = kind;
    m_ui->labelMain->setText(QStringLiteral("创建映射"));
    m_ui->btnDelay->setEnabled(true);
    m_ui->btnOk->setText(QStringLiteral("创建"));
    // Each create starts on the first protocol and on fixed bandwidth; the region handler may
    // change the protocol, and a quota with no fixed bandwidth changes the bandwidth choice.
    m_ui->radioProtocol1->setChecked(true);
    m_ui->radioBandwidthFixed->setChecked(true);
    QString kindName;
    switch (kind) {
        case ForwardWizardDialog::KIND_NATIVE:
            kindName = QStringLiteral("原生端口");
            break;
        case ForwardWizardDialog::KIND_WEBSITE:
            kindName = QStringLiteral("网站应用");
            break;
        case ForwardWizardDialog::KIND_PROXY:
            kindName = QStringLiteral("代理服务");
            break;
        default:
            break;
    }
    m_ui->editLabel->setText(kindName);
    // Prefixes must load first: adding the first region runs the region handler, which builds
    // every address from m_prefixes.
    if (!_loadPrefixes() || !_loadRegions(kind)) return false;
    // Without a line the form could only be filled in to fail at the end:
    // say so before it opens, right after the kind was chosen.
    // So it could with the one line there is when that line has no node,
    // which leaves no public address to choose, or when its nodes could not
    // be read (said already).
    bool const noNode = m_regions.count() == 1 && m_ui->comboBoxDomain->count() == 0;
    if (m_regions.isEmpty() || noNode) {
        // When the node load failed, its warning was already shown, so the dialog closes without a
        // second one.
        if (noNode && !m_nodesLoaded) return false;
        _warning(QStringLiteral("无开放线路"),
                 kindName.isEmpty()
                     ? QStringLiteral("当前没有开放的线路。")
                     : QStringLiteral("当前没有线路开放%1，请选择其他映射类型。").arg(kindName));
        return false;
    }
    // The quota loads last, after the line checks could already have stopped the dialog.
    if (!_loadQuota()) return false;
    _updateBandwidthTip();
    // A limit of 0 or less leaves no fixed bandwidth to give, so floating bandwidth is
    // preselected.
    if (m_quota.limit.bandwidth < 1) m_ui->radioBandwidthFloat->setChecked(true);
    return exec() == QDialog::Accepted;
}

// Returns true only when accepted; the device id is reset to -1 because an edit names no device.
bool ForwardEditDialog::execEdit(tunnel::Forward const& forward) {
    if (isVisible()) return false;
    m_deviceId = -1;
    m_forward = forward;
    m_ui->labelMain->setText(QStringLiteral("修改映射"));
    m_ui->btnDelay->setEnabled(false);
    m_ui->btnOk->setText(QStringLiteral("保存"));
    // The quota loads before the form is filled; its spin range counts m_forward's bandwidth, so
    // m_forward must already be set.
    if (!_loadQuota()) return false;

    QString const protocol = toQString(forward.protocol);
    // http and https count as website, socks5 as proxy, and any other protocol as native.
    bool const website = protocol == QLatin1String("http") || protocol == QLatin1String("https");
    if (website) {
        // A non-empty own domain selects the own-domain layout, with the text field instead of the
        // address box.
        _setupWebsiteKind(!forward.host_custom.isEmpty());
    } else if (protocol == QLatin1String("socks5")) {
        _setupProxyKind();
    } else {
        _setupNativeKind();
    }
    m_ui->editLabel->setText(toQString(forward.label));
    // No regions are loaded in this mode, so the region handler leaves the
    // fixed public address alone.
    setOnlyEntry(m_ui->comboBoxRegion, toQString(tunnel::RowTexts::cut(forward.region_label)));
    m_ui->comboBoxRegion->setEnabled(false);
    // Shows the fixed address as prefix "." domain, cut like the address entries of create mode.
    setOnlyEntry(m_ui->comboBoxDomain,
                 toQString(tunnel::RowTexts::cut(forward.host_prefix + u"." + forward.host_domain)));
    m_ui->comboBoxDomain->setEnabled(false);
    m_ui->editDomainCustom->setText(toQString(forward.host_custom));
    m_ui->editDomainCustom->setEnabled(false);
    // A website keeps the default-port note set by its layout; other kinds show the fixed server
    // port.
    if (!website) setOnlyEntry(m_ui->comboBoxPort, QString::number(forward.server_port));
    m_ui->comboBoxPort->setEnabled(false);
    // A proxy has no client fields of its own: its placeholders name the built-in service.
    if (protocol == QLatin1String("socks5")) {
        m_ui->editClientHost->clear();
        m_ui->editClientPort->clear();
    } else {
        m_ui->editClientHost->setText(toQString(forward.client_host));
        m_ui->editClientPort->setText(QString::number(forward.client_port));
    }
    // tcp, http and socks5 take the first radio; anything else takes the second, such as udp or
    // https.
    bool const first = protocol == QLatin1String("tcp") || protocol == QLatin1String("http") ||
                       protocol == QLatin1String("socks5");
    (first ? m_ui->radioProtocol1 : m_ui->radioProtocol2)->setChecked(true);
    m_ui->radioProtocol1->setEnabled(false);
    m_ui->radioProtocol2->setEnabled(false);
    (forward.bandwidth > 0 ? m_ui->radioBandwidthFixed : m_ui->radioBandwidthFloat)->setChecked(true);
    m_ui->spinBoxBandwidthFixed->setValue(forward.bandwidth);
    _updateBandwidthTip();
    return exec() == QDialog::Accepted;
}

// Native layout: a TCP and a UDP radio, the port assigned by the service, and editable client
// fields.
void ForwardEditDialog::_setupNativeKind() {
    m_ui->labelDomain->setText(QStringLiteral("公网域名："));
    setOnlyEntry(m_ui->comboBoxPort, QStringLiteral("动态分配"));
    setProtocol(m_ui->radioProtocol1, QStringLiteral("TCP"), "tcp");
    setProtocol(m_ui->radioProtocol2, QStringLiteral("UDP-未启用"), "udp");
    m_ui->radioProtocol2->show();
    _setClientFields(true);
}

// Website layout: the own-domain field replaces the address box when ownDomain is set; HTTP and
// HTTPS radios.
void ForwardEditDialog::_setupWebsiteKind(bool ownDomain) {
    m_ui->labelDomain->setText(ownDomain ? QStringLiteral("自有域名：") : QStringLiteral("公网域名："));
    m_ui->comboBoxDomain->setVisible(!ownDomain);
    m_ui->editDomainCustom->setVisible(ownDomain);
    setOnlyEntry(m_ui->comboBoxPort, QStringLiteral("默认（80/443）"));
    setProtocol(m_ui->radioProtocol1, QStringLiteral("HTTP"), "http");
    setProtocol(m_ui->radioProtocol2, QStringLiteral("HTTPS"), "https");
    m_ui->radioProtocol2->show();
    _setClientFields(true);
}

// Proxy layout: one SOCKS5 radio, with the second hidden so _chooseProtocol never picks it.
void ForwardEditDialog::_setupProxyKind() {
    m_ui->labelDomain->setText(QStringLiteral("公网域名："));
    setOnlyEntry(m_ui->comboBoxPort, QStringLiteral("动态分配"));
    setProtocol(m_ui->radioProtocol1, QStringLiteral("SOCKS5"), "socks5");
    setProtocol(m_ui->radioProtocol2, QStringLiteral("NONE"), "");
    m_ui->radioProtocol2->hide();
    _setClientFields(false);
}

void ForwardEditDialog::_setClientFields(bool editable) {
    // The proxy kind's target is the service's own built-in proxy.
    m_ui->editClientHost->setText(editable ? QStringLiteral("127.0.0.1") : QString());
    m_ui->editClientHost->setPlaceholderText(editable ? QString() : QStringLiteral("（内置服务）127.0.0.1"));
    m_ui->editClientHost->setEnabled(editable);
    m_ui->editClientPort->clear();
    m_ui->editClientPort->setPlaceholderText(editable ? QString() : QStringLiteral("（内置服务）1080"));
    m_ui->editClientPort->setEnabled(editable);
}

// Checks the first offered radio; when neither is offered, it clears both.
void ForwardEditDialog::_chooseProtocol() {
    // Whether the dialog shows yet or not: a radio the region does not offer
    // never stays checked.
    auto offered = [](QRadioButton* radio) {
        // isEnabledTo and isHidden judge the radio itself, so the answer is the same before the
        // dialog is shown or while its parents are disabled.
        return radio->isEnabledTo(radio->parentWidget()) && !radio->isHidden();
    };
    QRadioButton* chosen = offered(m_ui->radioProtocol1)   ? m_ui->radioProtocol1
                           : offered(m_ui->radioProtocol2) ? m_ui->radioProtocol2
                                                           : nullptr;
    if (chosen) {
        chosen->setChecked(true);
        return;
    }
    // An auto-exclusive group does not let its checked radio be unchecked, so exclusivity is
    // turned off around the reset.
    for (QRadioButton* radio : {m_ui->radioProtocol1, m_ui->radioProtocol2}) {
        radio->setAutoExclusive(false);
        radio->setChecked(false);
        radio->setAutoExclusive(true);
    }
}

// Fails when the prefixes cannot be loaded or when the list is empty, because with no prefix no
// public address can be built.
bool ForwardEditDialog::_loadPrefixes() {
    if (!PrefixList::load(m_mainWindow, this, &m_prefixes)) return false;
    if (m_prefixes.isEmpty()) {
        _warning(QStringLiteral("错误"), QStringLiteral("没有域名前缀"));
        return false;
    }
    return true;
}

// Replaces m_regions with the cloud's regions, keeping only the enabled ones that offer the kind,
// and refills the region box.
bool ForwardEditDialog::_loadRegions(int kind) {
    tunnel::ApiClient* api = m_mainWindow->context()->apiClient();
    Array<tunnel::Region> regions;
    QString error;
    if (!cloudCall(
            m_mainWindow, QStringLiteral("正在加载…"), api, [&] { return api->enumRegions(&regions); },
            &error)) {
        _warning(QStringLiteral("未能刷新"), error);
        return false;
    }
    m_regions = regions;
    // Walking backwards keeps removeAt from shifting entries not yet visited.
    for (int i = m_regions.count() - 1; i >= 0; --i) {
        tunnel::Region const& region = m_regions[i];
        // A disabled region is always dropped; with NO_KIND every enabled region stays.
        bool drop = region.is_disabled;
        switch (kind) {
            case ForwardWizardDialog::KIND_NATIVE:
                drop = drop || (!region.support_tcp && !region.support_udp);
                break;
            case ForwardWizardDialog::KIND_WEBSITE:
                drop = drop || (!region.support_http && !region.support_https);
                break;
            case ForwardWizardDialog::KIND_PROXY:
                drop = drop || !region.support_tcp;
                break;
            default:
                break;
        }
        if (drop) m_regions.removeAt(i);
    }
    // The first entry makes the box current, which lays the kind out and
    // loads that region's nodes.
    m_ui->comboBoxRegion->clear();
    // A long name is cut with "…" in the closed box: the whole name is its tip.
    for (tunnel::Region const& region : m_regions) {
        m_ui->comboBoxRegion->addItem(QIcon(), toQString(tunnel::RowTexts::cut(region.label)));
        // The tip is cut to TIP_CHARS, so it can hold more of a long name than the entry does.
        m_ui->comboBoxRegion->setItemData(
            m_ui->comboBoxRegion->count() - 1,
            plainToolTip(toQString(tunnel::RowTexts::cut(region.label, tunnel::RowTexts::TIP_CHARS))),
            Qt::ToolTipRole);
    }
    // The first entry became current before it had its tip.
    m_ui->comboBoxRegion->setToolTip(
        m_ui->comboBoxRegion->itemData(m_ui->comboBoxRegion->currentIndex(), Qt::ToolTipRole).toString());
    setItemHeights(m_ui->comboBoxRegion);
    return true;
}

// On success, replaces m_quota and sets the fixed-bandwidth range from it.
bool ForwardEditDialog::_loadQuota() {
    tunnel::ApiClient* api = m_mainWindow->context()->apiClient();
    tunnel::QuotaInfo quota;
    QString error;
    if (!cloudCall(
            m_mainWindow, QStringLiteral("正在加载…"), api, [&] { return api->queryQuota(&quota); },
            &error)) {
        _warning(QStringLiteral("未能刷新"), error);
        return false;
    }
    m_quota = quota;
    // The upper bound comes from the quota together with the mapping's current bandwidth.
    m_ui->spinBoxBandwidthFixed->setRange(
        0, tunnel::QuotaFigures::bandwidthMaximum(m_quota, m_forward.bandwidth));
    return true;
}

// Redraws only the tip of the bandwidth choice that is checked.
void ForwardEditDialog::_updateBandwidthTip() {
    if (m_ui->radioBandwidthFixed->isChecked()) {
        int const limit = m_quota.limit.bandwidth;
        if (limit <= 0) {
            m_ui->labelBandwidthFixedTip->setText(
                QStringLiteral("（您当前没有固定带宽可分配） ") +
                storeLink(WebLinks::storePlan(), QStringLiteral("购买带宽")));
            return;
        }
        // The remaining figure depends on the quota, the mapping's bandwidth and the value now in
        // the spin box.
        int const remaining = tunnel::QuotaFigures::bandwidthLeft(m_quota, m_forward.bandwidth,
                                                                  m_ui->spinBoxBandwidthFixed->value());
        m_ui->labelBandwidthFixedTip->setText(
            QStringLiteral("（当前剩余可分配 %1/%2 Mbps） ").arg(remaining).arg(limit) +
            storeLink(WebLinks::storeModify(), QStringLiteral("升级带宽")));
        return;
    }
    // The floating tip shows how much traffic is left, formatted by formatTraffic.
    long long const left = tunnel::QuotaFigures::trafficLeft(m_quota);
    m_ui->labelBandwidthFloatTip->setText(QStringLiteral("带宽 1 Mbps，当前流量剩余 ") +
                                          toQString(formatTraffic(left)) + QStringLiteral("。") +
                                          storeLink(WebLinks::storeTraffic(), QStringLiteral("购买流量包")));
}

// Lays out the kind for the new region and, when the address box is enabled, reloads its nodes and
// rebuilds the addresses.
void ForwardEditDialog::on_comboBoxRegion_currentIndexChanged(int) {
    int const index = m_ui->comboBoxRegion->currentIndex();
    // Edit mode loads no regions, and a cleared box reports -1, so both leave the form as it is.
    if (index < 0 || index >= m_regions.count()) return;
    tunnel::Region const region = m_regions[index];
    // A region's support flags enable or disable each protocol radio, and for websites whether an
    // own domain can be entered.
    if (m_kind == ForwardWizardDialog::KIND_WEBSITE) {
        _setupWebsiteKind(region.support_domain);
        m_ui->radioProtocol1->setEnabled(region.support_http);
        m_ui->radioProtocol2->setEnabled(region.support_https);
    } else if (m_kind == ForwardWizardDialog::KIND_PROXY) {
        _setupProxyKind();
    } else {
        _setupNativeKind();
        m_ui->radioProtocol1->setEnabled(region.support_tcp);
        m_ui->radioProtocol2->setEnabled(region.support_udp);
    }
    _chooseProtocol();
    // Edit mode disables the address box, so its fixed address is never replaced.
    if (!m_ui->comboBoxDomain->isEnabled()) return;

    // A failed load leaves no entry of the previous region behind: its node
    // index would name a node of another region on save.
    m_ui->comboBoxDomain->clear();
    m_nodes.clear();
    m_nodesLoaded = false;
    tunnel::ApiClient* api = m_mainWindow->context()->apiClient();
    Array<tunnel::Node> nodes;
    long long const regionId = region.id;
    QString error;
    if (!cloudCall(
            m_mainWindow, QStringLiteral("正在加载…"), api, [&] { return api->enumNodes(&nodes, regionId); },
            &error)) {
        _warning(QStringLiteral("未能刷新"), error);
        return;
    }
    m_nodes = nodes;
    m_nodesLoaded = true;
    // Every prefix with every domain of every node: a cloud's lists could
    // make millions of entries, which a box builds and lays out on the GUI
    // thread. An account has a handful; the first MAX_ADDRESS_ENTRIES serve.
    for (int node = 0; node < m_nodes.count(); ++node) {
        for (String const& domain : m_nodes[node].domains) {
            for (String const& prefix : m_prefixes) {
                // This break ends only the prefix loop, but once the cap is reached the outer
                // loops add nothing more.
                if (m_ui->comboBoxDomain->count() >= MAX_ADDRESS_ENTRIES) break;
                String const address = prefix + u"." + domain;
                // Each entry's user data is its node's index, read back by _currentNodeIndex;
                // ADDRESS_ROLE keeps the uncut address.
                m_ui->comboBoxDomain->addItem(QIcon(), toQString(tunnel::RowTexts::cut(address)), node);
                m_ui->comboBoxDomain->setItemData(m_ui->comboBoxDomain->count() - 1, toQString(address),
                                                  ADDRESS_ROLE);
            }
        }
    }
    setItemHeights(m_ui->comboBoxDomain);
}

// Returns the node of the current address entry, or -1 when there is no entry, the data is not an
// int, or the index is outside m_nodes.
int ForwardEditDialog::_currentNodeIndex() const {
    int const entry = m_ui->comboBoxDomain->currentIndex();
    if (entry < 0) return -1;
    bool ok = false;
    int const node = m_ui->comboBoxDomain->itemData(entry).toInt(&ok);
    return ok && node >= 0 && node < m_nodes.count() ? node : -1;
}

// Probes the first server of the chosen node over TCP and reports the delay in milliseconds.
void ForwardEditDialog::on_btnDelay_clicked() {
    int const node = _currentNodeIndex();
    if (node < 0) {
        _warning(QStringLiteral("无效状态"), QStringLiteral("无开放节点，请更换其他线路。"));
        return;
    }
    if (m_nodes[node].servers.isEmpty()) {
        _warning(QStringLiteral("无效状态"), QStringLiteral("节点无开放服务器，请更换其他线路。"));
        return;
    }
    // Only servers[0] is probed, and it must parse as a socket address.
    gt::net::SocketAddress const address = gt::net::parseSocketAddress(m_nodes[node].servers[0]);
    if (address == gt::net::SocketAddress::none()) {
        _warning(QStringLiteral("提示"), QStringLiteral("该线路未能解析，请检查网络或尝试其他线路。"));
        return;
    }
    int ms = -1;
    // ms stays -1 unless the probe ran, and any negative result counts as no connection.
    m_mainWindow->execute(QStringLiteral("正在测试延迟…"),
                          [&] { ms = tunnel::TcpPing(DELAY_PROBE_MS, DELAY_PROBE_ATTEMPTS).ping(address); });
    if (ms < 0) {
        _warning(QStringLiteral("提示"), QStringLiteral("该线路未能连接，请检查网络或尝试其他线路。"));
        return;
    }
    _information(QStringLiteral("延迟测试"), QStringLiteral("线路延迟：%1 ms").arg(ms));
}

// Section index 2 holds the client fields.
void ForwardEditDialog::_scrollToClientSection() { m_sections->scrollTo(2); }

// Section index 3 holds the bandwidth.
void ForwardEditDialog::_scrollToBandwidthSection() { m_sections->scrollTo(3); }

// Tab 0 holds the fixed-bandwidth page.
void ForwardEditDialog::on_radioBandwidthFixed_toggled(bool checked) {
    if (!checked) return;
    m_ui->tabBandwidth->setCurrentIndex(0);
    _updateBandwidthTip();
}

// Tab 1 holds the floating-bandwidth page.
void ForwardEditDialog::on_radioBandwidthFloat_toggled(bool checked) {
    if (!checked) return;
    m_ui->tabBandwidth->setCurrentIndex(1);
    _updateBandwidthTip();
}

// editingFinished, not valueChanged, so the tip changes on Enter or when focus leaves, not on
// every step.
void ForwardEditDialog::on_spinBoxBandwidthFixed_editingFinished() { _updateBandwidthTip(); }

// Closing a visible QDialog rejects it, so exec returns a value other than Accepted and both exec
// methods return false.
void ForwardEditDialog::on_btnClose_clicked() { close(); }

void ForwardEditDialog::on_btnCancel_clicked() { close(); }

// Reads this computer's device id from the binding in the user properties.
long long ForwardEditDialog::_localDeviceId() const {
    return tunnel::DeviceBinding::deviceId(*m_mainWindow->context()->userProperties());
}

// Warnings go through DialogParent, which picks the window they appear over.
void ForwardEditDialog::_warning(QString const& title, QString const& text) {
    DialogParent::warn(this, title, text);
}

// The information box's parent is chosen by DialogParent::of.
void ForwardEditDialog::_information(QString const& title, QString const& text) {
    MessageDialog(DialogParent::of(this)).information(title, text);
}
