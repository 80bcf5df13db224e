#include "app/gui/AclEditDialog.h"

#include <QComboBox>
#include <QEvent>
#include <QSignalBlocker>
#include <QSize>
#include <QTextBlock>
#include <QTextCursor>

#include "app/AclManager.h"
#include "app/IContext.h"
#include "app/IpListFormat.h"
#include "app/RowTexts.h"
#include "app/gui/AclMemberDialog.h"
#include "app/gui/CloudCall.h"
#include "app/gui/DialogParent.h"
#include "app/gui/FramelessWindow.h"
#include "app/gui/GuiUtil.h"
#include "app/gui/IMainWindow.h"
#include "app/gui/InformationDialog.h"
#include "app/gui/MessageDialog.h"
#include "app/gui/SectionNavigator.h"
#include "app/gui/UiScale.h"
#include "app/gui/WebLinks.h"
#include "gt/core/util/Strings.h"
#include "tunnel/api/ApiClient.h"
#include "ui_AclEditDialog.h"

using gt::core::Array;
using gt::core::String;

char const* const AclEditDialog::IP_WHITE = "ipWhite";
char const* const AclEditDialog::IP_BLACK = "ipBlack";
char const* const AclEditDialog::WRITING = "isWritting";
char16_t const* const AclEditDialog::IP_HINT = u"# IP一行一个，支持通配符 *";

namespace {

// An entry longer than a cell is no address the list format takes, and the
// save refuses it whatever it holds; shown whole, one line of a megabyte
// from the cloud held the box's first paint for half a minute (a line
// without break opportunities is laid out whole to be wrapped).
QString joinLines(Array<String> const& list) {
    QStringList lines;
    for (String const& entry : list)
        lines << toQString(tunnel::RowTexts::cut(entry));
    return lines.join(QStringLiteral("\r\n"));
}

void addItems(QComboBox* comboBox, QStringList const& items) {
    FramelessWindow::setupPopup(comboBox);
    for (QString const& item : items)
        comboBox->addItem(item);
    for (int i = 0; i < comboBox->count(); ++i)
        comboBox->setItemData(i, QSize(0, UiScale::scaled(28)), Qt::SizeHintRole);
}

}  // namespace

AclEditDialog::AclEditDialog(IMainWindow* mainWindow)
    : QDialog(mainWindow->mainWidget()),
      m_ui(new Ui::AclEditDialog),
      m_mainWindow(mainWindow),
      m_sections(nullptr),
      m_outcomeUnknown(false) {
    m_ui->setupUi(this);
    // The first item of the filter runs the mode rule: the box starts
    // disabled and shows the hint.
    addItems(m_ui->comboBoxIpFilter,
             {QStringLiteral("不使用"), QStringLiteral("IP白名单"), QStringLiteral("IP黑名单")});
    m_ui->comboBoxIpFilter->installEventFilter(this);
    addItems(m_ui->comboBoxGateway, {QStringLiteral("不使用"), QStringLiteral("强制开启")});
    m_ui->comboBoxGateway->installEventFilter(this);

    m_sections = new SectionNavigator(m_ui->scrollAreaMain, {{m_ui->btnSection1, m_ui->labelSection1},
                                                             {m_ui->btnSection2, m_ui->labelSection2},
                                                             {m_ui->btnSection3, m_ui->labelSection3}});
    FramelessWindow::setupDialog(this, mainWindow->mainWidget());
}

AclEditDialog::~AclEditDialog() = default;

bool AclEditDialog::exec(tunnel::Acl const& acl) {
    if (isVisible()) return false;
    m_ui->editLabel->setText(toQString(acl.label));
    QPlainTextEdit* box = m_ui->editIp;
    box->setProperty(IP_WHITE, joinLines(acl.white));
    box->setProperty(IP_BLACK, joinLines(acl.black));
    int filter = IP_DISABLED;
    if (acl.ip_filter == tunnel::Acl::ENABLED_WHITE) {
        filter = IP_WHITE_LIST;
    } else if (acl.ip_filter == tunnel::Acl::ENABLED_BLACK) {
        filter = IP_BLACK_LIST;
    }
    {
        // The mode rule runs below whether or not the index changes, so the
        // box never keeps a list of an earlier run.
        QSignalBlocker const block(m_ui->comboBoxIpFilter);
        m_ui->comboBoxIpFilter->setCurrentIndex(filter);
    }
    on_comboBoxIpFilter_currentIndexChanged(filter);
    m_ui->comboBoxGateway->setCurrentIndex(acl.gateway == tunnel::Acl::ENABLED ? GATEWAY_ENABLED
                                                                               : GATEWAY_DISABLED);
    m_acl = acl;

    bool const saved = QDialog::exec() == QDialog::Accepted;
    m_acl = tunnel::Acl();
    return saved;
}

Array<String> AclEditDialog::parseList(QString const& text) {
    QString lines = text;
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    while (lines.contains(QStringLiteral("\n\n")))
        lines.replace(QStringLiteral("\n\n"), QStringLiteral("\n"));
    return gt::core::Strings(fromQString(lines), u"\n");
}

bool AclEditDialog::eventFilter(QObject* object, QEvent* event) {
    if (event->type() == QEvent::Wheel && qobject_cast<QComboBox*>(object)) return true;
    return QDialog::eventFilter(object, event);
}

void AclEditDialog::on_btnClose_clicked() { close(); }

void AclEditDialog::on_btnCancel_clicked() { close(); }

bool AclEditDialog::_checkLists() {
    int const shown = m_ui->comboBoxIpFilter->currentIndex();
    for (int mode : {IP_WHITE_LIST, IP_BLACK_LIST}) {
        String line;
        QString const text = m_ui->editIp->property(mode == IP_WHITE_LIST ? IP_WHITE : IP_BLACK).toString();
        int const number = tunnel::IpListFormat::firstBadLine(fromQString(text), &line);
        if (number == 0) continue;
        // The list on show gets the cursor on the line to correct; the
        // other one is named, to be corrected in its mode.
        if (mode == shown) {
            m_sections->scrollTo(1);
            QTextBlock const block = m_ui->editIp->document()->findBlockByNumber(number - 1);
            if (block.isValid()) {
                QTextCursor cursor(block);
                cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
                m_ui->editIp->setTextCursor(cursor);
            }
            m_ui->editIp->setFocus();
        }
        MessageDialog(DialogParent::of(this))
            .information(QStringLiteral("提示"),
                         toQString(tunnel::IpListFormat::problem(mode == IP_WHITE_LIST, number, line)));
        return false;
    }
    return true;
}

void AclEditDialog::on_btnOK_clicked() {
    // An entry that no peer's address can match as meant is refused before
    // anything is sent.
    if (!_checkLists()) return;
    m_acl.label = fromQString(m_ui->editLabel->text());
    int const filter = m_ui->comboBoxIpFilter->currentIndex();
    m_acl.ip_filter = filter == IP_WHITE_LIST   ? tunnel::Acl::ENABLED_WHITE
                      : filter == IP_BLACK_LIST ? tunnel::Acl::ENABLED_BLACK
                                                : tunnel::Acl::DISABLED;
    // Both lists go out whatever the mode, as last typed.
    m_acl.white = parseList(m_ui->editIp->property(IP_WHITE).toString());
    m_acl.black = parseList(m_ui->editIp->property(IP_BLACK).toString());
    m_acl.gateway = m_ui->comboBoxGateway->currentIndex() == GATEWAY_ENABLED ? tunnel::Acl::ENABLED
                                                                             : tunnel::Acl::DISABLED;

    tunnel::ApiClient* api = m_mainWindow->context()->apiClient();
    bool const creating = m_acl.id < 0;
    tunnel::Acl const acl = m_acl;
    // The policies listed before the call: a new one in the list read after
    // an unknown outcome is not among them.
    Array<long long> known;
    for (tunnel::Acl const& listed : m_mainWindow->aclManager()->acls())
        known.add(listed.id);
    QString error;
    bool unknown = false;
    if (cloudCall(
            m_mainWindow, QStringLiteral("正在保存…"), api,
            [&] { return creating ? api->createAcl(acl) : api->modifyAcl(acl.id, acl); }, &error, &unknown)) {
        accept();
        return;
    }
    if (unknown) {
        // The policies as the cloud has them now decide: saved as sent, the
        // editor closes as saved (pressed again, a creation would make a
        // second policy); otherwise it keeps what was typed, and the page
        // shows the list once it closes.
        m_outcomeUnknown = true;
        if (!m_mainWindow->refreshAcls()) {
            DialogParent::warn(
                this, QStringLiteral("结果未知"),
                error + QStringLiteral("\n服务器可能已经执行了本次操作，但未能重新读取列表。"
                                       "请稍后刷新列表查看结果，需要时再重试，以免重复操作。"));
            return;
        }
        if (m_mainWindow->aclManager()->savedAs(acl, known) >= 0) {
            MessageDialog(DialogParent::of(this))
                .information(QStringLiteral("已完成"),
                             QStringLiteral("服务器没有及时响应，但重新读取的列表表明本次操作已经完成。"));
            accept();
            return;
        }
        DialogParent::warn(this, QStringLiteral("结果未知"), unknownOutcomeText(error));
        return;
    }
    DialogParent::warn(this, creating ? QStringLiteral("未能创建") : QStringLiteral("未能保存"), error);
}

void AclEditDialog::on_comboBoxIpFilter_currentIndexChanged(int index) {
    QPlainTextEdit* box = m_ui->editIp;
    box->setProperty(WRITING, true);
    box->clear();
    if (index == IP_WHITE_LIST || index == IP_BLACK_LIST) {
        box->appendPlainText(box->property(index == IP_WHITE_LIST ? IP_WHITE : IP_BLACK).toString());
        box->setEnabled(true);
    } else {
        box->appendPlainText(toQString(IP_HINT));
        box->setEnabled(false);
    }
    box->setProperty(WRITING, false);
}

void AclEditDialog::on_editIp_textChanged() {
    QPlainTextEdit* box = m_ui->editIp;
    if (box->property(WRITING).toBool()) return;
    int const index = m_ui->comboBoxIpFilter->currentIndex();
    if (index == IP_WHITE_LIST) {
        box->setProperty(IP_WHITE, box->toPlainText());
    } else if (index == IP_BLACK_LIST) {
        box->setProperty(IP_BLACK, box->toPlainText());
    }
}

void AclEditDialog::on_btnMember_clicked() {
    AclMemberDialog dialog(this);
    dialog.exec(&m_acl.members);
}

void AclEditDialog::on_btnIpTip_clicked() {
    InformationDialog(this, true)
        .information(
            QStringLiteral("地址授权"),
            QStringLiteral(
                "<p><strong>开启IP白名单</strong><br>启用白名单时，白名单以外的一切IP来源都将被阻止。"
                "列表为空将阻止一切IP来源，请谨慎开启。</p>"
                "<p><strong>开启IP黑名单</strong><br>启用黑名单时，黑名单中的IP来源将被阻止。</p>"
                "<p><strong>列表格式</strong><br>IP地址一行一个，支持 * 作为通配符。</p>"));
}

void AclEditDialog::on_comboBoxGateway_activated(int index) {
    if (index != GATEWAY_ENABLED) return;
    QString const text = QStringLiteral(
                             "网关授权一旦开启后，加载了该策略的映射，将无法通过公网地址直接访问，"
                             "访问者必须同时运行网关服务（<a href='") +
                         WebLinks::gatewayHelp().toHtmlEscaped() +
                         QStringLiteral("'><font color='#CE891D'>详细说明</font></a>）。<br>确认开启？");
    if (!InformationDialog(this, true).question(QStringLiteral("网关授权"), text))
        m_ui->comboBoxGateway->setCurrentIndex(GATEWAY_DISABLED);
}
