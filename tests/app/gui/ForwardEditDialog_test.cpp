// The forward editor against the test cloud: what it loads and offers for a
// kind and region, the checks before a save, the probe of a LAN target on
// this computer, and the params of create_forward and modify_forward.
#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QtTest>
#include <limits>
#include <memory>

#include "app/RowTexts.h"
#include "app/gui/ForwardEditDialog.h"
#include "app/gui/ForwardWizardDialog.h"
#include "app/gui/MessageDialog.h"
#include "support/CloudCalls.h"
#include "support/DialogSteps.h"
#include "support/GuiForwardAccount.h"
#include "support/ShownText.h"
#include "tunnel/api/user/Forward.h"

using gt::test::clickLater;
using gt::test::GuiForwardAccount;
using gt::test::jsonObject;
using gt::test::recordedParams;
using gt::test::SeenDialog;
using gt::test::whenDialog;

namespace {

// Looks up a descendant widget by its object name. qFatal ends the whole run when the name is not
// found, so a test never goes on with a null pointer and the missing name is printed.
template <class W>
W* child(QWidget* dialog, char const* name) {
    W* widget = dialog->findChild<W*>(QString::fromLatin1(name));
    if (!widget) qFatal("no widget %s", name);
    return widget;
}

// The record of forward 100 as the page hands it over.
tunnel::Forward demoTcp(int bandwidth) {
    // device_id 10 is the device that creates with GuiForwardAccount::LOCAL_DEVICE send (see the
    // website test), so editing this record counts as a mapping on this computer and its LAN
    // target gets probed. region_label matches region 1's "本机", and client_port 8080 is what
    // failedSaveWarnsAndStaysOpen expects to find kept in the port field.
    tunnel::Forward forward;
    forward.id = 100;
    forward.device_id = 10;
    forward.node_id = 1;
    forward.label = u"demo tcp";
    forward.protocol = u"tcp";
    forward.host_prefix = u"demo";
    forward.host_domain = u"qvr.test";
    forward.server_port = 20100;
    forward.client_host = u"127.0.0.1";
    forward.client_port = 8080;
    forward.bandwidth = bandwidth;
    forward.region_label = u"本机";
    return forward;
}

// Builds a "put accounts" command that rewrites account 1 with the prefix "demo" and a bandwidth
// quota only. For example, quotaAccount(4, 3) gives a limit of 4 and 3 in use. The traffic figures
// are left out, and bandwidthTips shows them read as 0.
std::string quotaAccount(int limit, int used) {
    return "put accounts {\"id\": 1, \"name\": \"8613800000000\", \"pwd\": \"demo-password\", \"prefixes\": "
           "[\"demo\"], \"quota\": {\"limit\": {\"bandwidth\": " +
           std::to_string(limit) + "}, \"used\": {\"bandwidth\": " + std::to_string(used) + "}}}";
}

}  // namespace

// m_account is built once for the whole run. init opens the client window before each test and
// cleanup closes it after, so each test drives a freshly opened window against the same test cloud
// helper.
class ForwardEditDialogTest : public QObject {
    Q_OBJECT

private:
    // Owns the account helper. It stays null until initTestCase, so cloud() and every slot depend
    // on that slot having run first.
    std::unique_ptr<GuiForwardAccount> m_account;

    gt::test::TestCloud& cloud() { return m_account->cloud(); }
    // Answers the next message box with its first button ("是" or "确定").
    static std::shared_ptr<SeenDialog> answer(char const* button = "btn_1") {
        // Registers a handler for the next MessageDialog before the action that raises it. The
        // returned SeenDialog is filled when the box appears, so its title, text and shown flag
        // are read only after the raising call has returned.
        return whenDialog<MessageDialog>([button](MessageDialog* dialog) { clickLater(dialog, button); });
    }

private slots:
    // Only creates the helper. Opening happens per test in init, and a failed open fails that
    // test.
    void initTestCase() { m_account.reset(new GuiForwardAccount); }
    void init() { QVERIFY(m_account->open()); }
    void cleanup() { m_account->close(); }

    // A region that offers only UDP: the dialog never opens, or saves, with
    // the TCP choice it starts from.
    void neverOffersAProtocolTheRegionLacks() {
        // Region 1 becomes UDP-only and region 3 TCP-only. Switching between them checks that the
        // protocol choice moves to whatever each region offers, and that the unsupported button is
        // disabled.
        cloud().command(
            "put regions {\"id\": 1, \"label\": \"本机\", \"support_tcp\": false, \"support_udp\": true}");
        cloud().command("put regions {\"id\": 3, \"label\": \"TCP线路\", \"support_tcp\": true}");
        ForwardEditDialog dialog(m_account->window());
        whenDialog<ForwardEditDialog>([](ForwardEditDialog* d) {
            QRadioButton* tcp = child<QRadioButton>(d, "radioProtocol1");
            QRadioButton* udp = child<QRadioButton>(d, "radioProtocol2");
            QVERIFY(!tcp->isEnabled());
            QVERIFY(!tcp->isChecked());
            QVERIFY(udp->isChecked());
            // The second region offers TCP only: the choice follows it.
            child<QComboBox>(d, "comboBoxRegion")->setCurrentIndex(1);
            QVERIFY(tcp->isChecked());
            QVERIFY(!udp->isEnabled());
            child<QComboBox>(d, "comboBoxRegion")->setCurrentIndex(0);
            child<QLineEdit>(d, "editClientPort")->setText("27015");
            child<QRadioButton>(d, "radioBandwidthFloat")->click();
            clickLater(d, "btnOk");
        });
        // With the float radio chosen, bandwidth is sent as 0. The region and protocol sent are
        // the UDP-only first entry that the box was switched back to.
        QVERIFY(dialog.execCreate(ForwardWizardDialog::KIND_NATIVE, GuiForwardAccount::LOCAL_DEVICE));
        QList<QJsonObject> const created = recordedParams(cloud(), "create_forward");
        QCOMPARE(created.size(), 1);
        QCOMPARE(created[0].value("protocol").toString(), QString("udp"));
        QCOMPARE(created[0].value("node_id").toInt(), 1);
        QCOMPARE(created[0].value("bandwidth").toInt(), 0);
    }

    // A region that offers neither kind's protocol (kind 0 filters nothing)
    // leaves both unchecked.
    void noProtocolWhenTheRegionOffersNone() {
        // Region 1 now offers only HTTP, and NO_KIND imposes no protocol. The form still opens,
        // but with neither radio checked and an empty name.
        cloud().command("put regions {\"id\": 1, \"label\": \"本机\", \"support_http\": true}");
        ForwardEditDialog dialog(m_account->window());
        whenDialog<ForwardEditDialog>([](ForwardEditDialog* d) {
            QVERIFY(!child<QRadioButton>(d, "radioProtocol1")->isChecked());
            QVERIFY(!child<QRadioButton>(d, "radioProtocol2")->isChecked());
            QCOMPARE(child<QLineEdit>(d, "editLabel")->text(), QString());
            clickLater(d, "btnCancel");
        });
        // Cancel makes execCreate return false, so only the form's opening state is checked here.
        QVERIFY(!dialog.execCreate(ForwardWizardDialog::NO_KIND, GuiForwardAccount::LOCAL_DEVICE));
    }

    void websiteWithOwnDomainSendsItLowered() {
        ForwardEditDialog dialog(m_account->window());
        whenDialog<ForwardEditDialog>([](ForwardEditDialog* d) {
            QCOMPARE(child<QComboBox>(d, "comboBoxRegion")->count(), 1);  // the website region only
            QCOMPARE(child<QLabel>(d, "labelDomain")->text(), QString("自有域名："));
            QVERIFY(child<QLineEdit>(d, "editDomainCustom")->isVisible());
            QVERIFY(!child<QComboBox>(d, "comboBoxDomain")->isVisible());
            QVERIFY(child<QRadioButton>(d, "radioProtocol1")->isChecked());
            child<QLineEdit>(d, "editDomainCustom")->setText("WWW.Example.COM");
            child<QLineEdit>(d, "editClientPort")->setText("8");
            child<QRadioButton>(d, "radioBandwidthFixed")->click();
            child<QSpinBox>(d, "spinBoxBandwidthFixed")->setValue(1);
            clickLater(d, "btnOk");
        });
        // Nothing listens on port 8 here: the save asks, and is told to go on.
        auto question = answer("btn_1");
        QVERIFY(dialog.execCreate(ForwardWizardDialog::KIND_WEBSITE, GuiForwardAccount::LOCAL_DEVICE));
        QCOMPARE(question->title, QString("内网地址"));
        QCOMPARE(recordedParams(cloud(), "create_forward"),
                 QList<QJsonObject>{jsonObject(
                     "{\"device_id\": 10, \"node_id\": 2, \"label\": \"网站应用\", \"protocol\": \"http\","
                     " \"host_prefix\": \"demo\", \"host_domain\": \"web.test\", \"host_custom\": "
                     "\"www.example.com\","
                     " \"client_host\": \"127.0.0.1\", \"client_port\": 8, \"bandwidth\": 1}")});
    }

    // Names of any length from the cloud: the line and public-address boxes
    // show them cut (a box lays its entries out whole, on every repaint),
    // and the save still sends the whole prefix and domain.
    void longCloudNamesAreCutInTheBoxesAndSentWhole() {
        // 100000-character region and domain names. Every entry in both boxes must stay within
        // RowTexts::CELL_CHARS characters, while the create call still carries the whole domain.
        std::string const region(100000, 'r');
        std::string const domain(100000, 'd');
        cloud().command("put regions {\"id\": 1, \"label\": \"" + region + "\", \"support_tcp\": true}");
        cloud().command(
            "put nodes {\"id\": 1, \"region_id\": 1, \"servers\": [\"127.0.0.1:9\"], "
            "\"domains\": [\"" +
            domain + "\"]}");
        // A port that is listening, so the LAN probe succeeds and no question box interrupts the
        // save.
        gt::test::ListeningPort target;
        ForwardEditDialog dialog(m_account->window());
        QList<int> lengths;
        whenDialog<ForwardEditDialog>([&](ForwardEditDialog* d) {
            for (char const* name : {"comboBoxRegion", "comboBoxDomain"}) {
                QComboBox* box = child<QComboBox>(d, name);
                for (int i = 0; i < box->count(); ++i)
                    lengths << box->itemText(i).size();
            }
            child<QLineEdit>(d, "editClientPort")->setText(QString::number(target.port()));
            child<QRadioButton>(d, "radioBandwidthFloat")->click();
            clickLater(d, "btnOk");
        });
        QVERIFY(dialog.execCreate(ForwardWizardDialog::KIND_NATIVE, GuiForwardAccount::LOCAL_DEVICE));
        QVERIFY(!lengths.isEmpty());
        for (int length : lengths)
            QVERIFY2(length <= tunnel::RowTexts::CELL_CHARS, qPrintable(QString::number(length)));
        QList<QJsonObject> const sent = recordedParams(cloud(), "create_forward");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].value("host_prefix").toString(), QString("demo"));
        // The sent domain is the full 100000 characters, so what is saved comes from the cloud's
        // data and not from the cut text shown in the box.
        QCOMPARE(sent[0].value("host_domain").toString(), QString::fromStdString(domain));
    }

    // A cloud's lists of domains (times the account's prefixes) could fill
    // the public-address box with millions of entries: it offers the first
    // MAX_ADDRESS_ENTRIES, in the cloud's order.
    void thePublicAddressesOfferedAreBounded() {
        // Builds a JSON list of 3000 domains. i = 0 adds "\"d0.test\"" and i = 1 adds ",
        // \"d1.test\"", so a comma comes before every entry but the first.
        std::string domains;
        for (int i = 0; i < 3000; ++i)
            domains += (i ? ", \"d" : "\"d") + std::to_string(i) + ".test\"";
        cloud().command(
            "put nodes {\"id\": 1, \"region_id\": 1, \"servers\": [\"127.0.0.1:9\"], \"domains\": [" +
            domains + "]}");
        ForwardEditDialog dialog(m_account->window());
        int count = -1;
        QString first;
        whenDialog<ForwardEditDialog>([&](ForwardEditDialog* d) {
            QComboBox* box = child<QComboBox>(d, "comboBoxDomain");
            count = box->count();
            first = box->itemText(0);
            clickLater(d, "btnCancel");
        });
        QVERIFY(!dialog.execCreate(ForwardWizardDialog::KIND_NATIVE, GuiForwardAccount::LOCAL_DEVICE));
        // 1024 of the 3000 domains are offered. The first entry, "demo.d0.test", is the account's
        // prefix "demo" joined by a dot to the cloud's first domain, which shows the cloud's order
        // is kept.
        QCOMPARE(count, 1024);
        QCOMPARE(first, QString("demo.d0.test"));
    }

    // A failed node load leaves no entry of the earlier region, and the save
    // then names no node instead of another region's.
    void failedNodeLoadClearsThePublicAddresses() {
        // The first region loads one address. Only the next enum_nodes call fails (times=1), so
        // switching to the second region empties the address box and shows the load warning.
        ForwardEditDialog dialog(m_account->window());
        std::shared_ptr<SeenDialog> loadWarning, saveWarning;
        whenDialog<ForwardEditDialog>([&](ForwardEditDialog* d) {
            QComboBox* domains = child<QComboBox>(d, "comboBoxDomain");
            QCOMPARE(domains->count(), 1);
            cloud().command("fault rpc_error method=enum_nodes code=500 message=节点查询失败 times=1");
            // Registered before setCurrentIndex, because changing the region runs the node load
            // and raises its warning during that call.
            loadWarning = answer();
            child<QComboBox>(d, "comboBoxRegion")->setCurrentIndex(1);
            QCOMPARE(domains->count(), 0);
            child<QLineEdit>(d, "editClientPort")->setText("27015");
            child<QRadioButton>(d, "radioBandwidthFloat")->click();
            saveWarning = answer();
            // A direct click, not clickLater: the save check and its 无效状态 warning run inside this
            // call, and then the dialog is cancelled. So execCreate returns false and no
            // create_forward is recorded.
            child<QPushButton>(d, "btnOk")->click();
            clickLater(d, "btnCancel");
        });
        QVERIFY(!dialog.execCreate(ForwardWizardDialog::KIND_NATIVE, GuiForwardAccount::LOCAL_DEVICE));
        QCOMPARE(loadWarning->title, QString("未能刷新"));
        QCOMPARE(loadWarning->text, QString("节点查询失败"));
        QCOMPARE(saveWarning->title, QString("无效状态"));
        QCOMPARE(saveWarning->text, QString("无开放节点，请更换其他线路。"));
        QVERIFY(recordedParams(cloud(), "create_forward").isEmpty());
    }

    // Every refusal names its field, focuses it, keeps what was typed and
    // calls nothing; the LAN target is checked in either mode.
    void checksBeforeTheSave_data() {
        // Each row gives edit or create mode, the LAN host and port text, whether fixed bandwidth
        // is chosen, the refusal text expected, and the object name of the field that should hold
        // focus afterwards.
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("focused");
        QString const portText = "请填写 1-65535 之间的内网端口";
        QString const hostText = "请填写正确的内网主机（IPv4 地址或主机名）";
        QTest::newRow("no LAN port") << false << "127.0.0.1"
                                     << "" << false << "请填写内网端口"
                                     << "editClientPort";
        QTest::newRow("no bandwidth") << false << "127.0.0.1"
                                      << "8080" << true << "分配带宽不能为 0 Mbps"
                                      << "spinBoxBandwidthFixed";
        QTest::newRow("port 0") << false << "127.0.0.1"
                                << "0" << false << portText << "editClientPort";
        QTest::newRow("port 65536") << false << "127.0.0.1"
                                    << "65536" << false << portText << "editClientPort";
        QTest::newRow("port 99999") << false << "127.0.0.1"
                                    << "99999" << false << portText << "editClientPort";
        // A pasted port longer than a port: the field keeps it whole, so it
        // is refused instead of cut to a port of its first five digits.
        QTest::newRow("port 4294967376") << false << "127.0.0.1"
                                         << "4294967376" << false << portText << "editClientPort";
        QTest::newRow("port without digits") << false << "127.0.0.1"
                                             << "http" << false << portText << "editClientPort";
        QTest::newRow("no LAN host") << false << ""
                                     << "8080" << false << "请填写内网主机"
                                     << "editClientHost";
        QTest::newRow("host 999.1.1.1") << false << "999.1.1.1"
                                        << "8080" << false << hostText << "editClientHost";
        QTest::newRow("host with a blank") << false << "nas box"
                                           << "8080" << false << hostText << "editClientHost";
        // The same host and port checks run through execEdit of demoTcp(1), so editing an existing
        // mapping refuses what creating does.
        QTest::newRow("edit: port 65536") << true << "127.0.0.1"
                                          << "65536" << false << portText << "editClientPort";
        QTest::newRow("edit: host 1.2.3") << true << "1.2.3"
                                          << "8080" << false << hostText << "editClientHost";
    }
    // Fills host and port, picks the bandwidth mode and clicks OK directly, so the refusal is
    // answered and the focus and field texts are read while the dialog is still open. It is then
    // cancelled, so exec returns false.
    void checksBeforeTheSave() {
        QFETCH(bool, edit);
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(bool, fixed);
        QFETCH(QString, text);
        QFETCH(QString, focused);
        ForwardEditDialog dialog(m_account->window());
        std::shared_ptr<SeenDialog> seen;
        QString focus, keptHost, keptPort;
        whenDialog<ForwardEditDialog>([&](ForwardEditDialog* d) {
            child<QLineEdit>(d, "editClientHost")->setText(host);
            child<QLineEdit>(d, "editClientPort")->setText(port);
            child<QRadioButton>(d, fixed ? "radioBandwidthFixed" : "radioBandwidthFloat")->click();
            // The spin box is set to 0 in every row. Only rows with fixed set expect the bandwidth
            // refusal; in float mode the value is not what is refused.
            child<QSpinBox>(d, "spinBoxBandwidthFixed")->setValue(0);
            seen = answer();
            child<QPushButton>(d, "btnOk")->click();
            // A null focus widget is turned into an empty name, so the comparison fails with a
            // readable value instead of crashing.
            focus = d->focusWidget() ? d->focusWidget()->objectName() : QString();
            keptHost = child<QLineEdit>(d, "editClientHost")->text();
            keptPort = child<QLineEdit>(d, "editClientPort")->text();
            clickLater(d, "btnCancel");
        });
        if (edit) {
            QVERIFY(!dialog.execEdit(demoTcp(1)));
        } else {
            QVERIFY(!dialog.execCreate(ForwardWizardDialog::KIND_NATIVE, GuiForwardAccount::LOCAL_DEVICE));
        }
        // Every refusal row uses the same title, "提示". Only the text and the focused field differ
        // between rows.
        QCOMPARE(seen->title, QString("提示"));
        QCOMPARE(seen->text, text);
        QCOMPARE(focus, focused);
        QCOMPARE(keptHost, host);
        QCOMPARE(keptPort, port);
        // Neither create_forward nor modify_forward may be recorded, in either mode, so a refusal
        // never reaches the cloud.
        QVERIFY(recordedParams(cloud(), "create_forward").isEmpty());
        QVERIFY(recordedParams(cloud(), "modify_forward").isEmpty());
    }

    // A LAN target of this computer that does not answer: "否" keeps the
    // dialog open and sends nothing; a mapping of another device is never
    // probed.
    void unreachableTargetIsQuestioned() {
        // closedPort gives a port number for the LAN target. On this computer's mapping the probe
        // then raises the 内网地址 question, which is answered "btn_2" ("否").
        int const closedPort = gt::test::ListeningPort::closedPort();
        ForwardEditDialog dialog(m_account->window());
        std::shared_ptr<SeenDialog> question;
        whenDialog<ForwardEditDialog>([&](ForwardEditDialog* d) {
            child<QLineEdit>(d, "editClientPort")->setText(QString::number(closedPort));
            question = answer("btn_2");
            child<QPushButton>(d, "btnOk")->click();
            // The dialog is still visible right after OK, because "否" returned to the form instead
            // of saving.
            QVERIFY(d->isVisible());
            clickLater(d, "btnCancel");
        });
        // Cancel after the refused save makes execEdit return false, and no modify_forward is
        // recorded.
        QVERIFY(!dialog.execEdit(demoTcp(1)));
        QCOMPARE(question->title, QString("内网地址"));
        QCOMPARE(question->text, QString("填写的内网主机端口似乎无法连接，您确实要使用该主机端口吗？"));
        QVERIFY(recordedParams(cloud(), "modify_forward").isEmpty());

        // The same record and port, but on GuiForwardAccount::OTHER_DEVICE. No message handler is
        // registered, so the save has to go through without any question box.
        tunnel::Forward remote = demoTcp(1);
        remote.device_id = GuiForwardAccount::OTHER_DEVICE;
        ForwardEditDialog other(m_account->window());
        whenDialog<ForwardEditDialog>([&](ForwardEditDialog* d) {
            child<QLineEdit>(d, "editClientPort")->setText(QString::number(closedPort));
            clickLater(d, "btnOk");
        });
        QVERIFY(other.execEdit(remote));
        // The first run sent nothing, so the single recorded call is this unprobed save.
        QCOMPARE(recordedParams(cloud(), "modify_forward").size(), 1);
    }

    // Editing keeps the mapping's own bandwidth within reach, also when the
    // plan now offers less than is in use.
    void editKeepsTheOwnBandwidth_data() {
        // maximum is the spin box's upper bound: what the plan leaves plus the mapping's own
        // share, but never below that share. Room left gives 4 − 3 + 1 = 2. Plan shrank gives 2 −
        // 5 + 5 = 2, which is below own 5, so the maximum stays 5.
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("used");
        QTest::addColumn<int>("own");
        QTest::addColumn<int>("maximum");
        QTest::newRow("room left") << 4 << 3 << 1 << 2;
        QTest::newRow("all in use") << 5 << 5 << 5 << 5;
        QTest::newRow("plan shrank") << 2 << 5 << 5 << 5;
    }
    void editKeepsTheOwnBandwidth() {
        QFETCH(int, limit);
        QFETCH(int, used);
        QFETCH(int, own);
        QFETCH(int, maximum);
        // Replaces account 1 with this row's quota before the editor loads it.
        cloud().command(quotaAccount(limit, used));
        gt::test::ListeningPort target;
        tunnel::Forward forward = demoTcp(own);
        // Points the record at a listening port, so the local probe passes and OK saves without a
        // question.
        forward.client_port = target.port();
        ForwardEditDialog dialog(m_account->window());
        whenDialog<ForwardEditDialog>([&](ForwardEditDialog* d) {
            QSpinBox* spin = child<QSpinBox>(d, "spinBoxBandwidthFixed");
            QCOMPARE(spin->maximum(), maximum);
            QCOMPARE(spin->value(), own);
            // The tip counts from the same budget: never below nothing.
            QVERIFY(child<QLabel>(d, "labelBandwidthFixedTip")
                        ->text()
                        .startsWith(QString("（当前剩余可分配 %1/%2 Mbps）").arg(maximum - own).arg(limit)));
            QVERIFY(child<QRadioButton>(d, "radioBandwidthFixed")->isChecked());
            // In edit mode the public address and protocol are locked; only the name, LAN target
            // and bandwidth can change.
            QVERIFY(!child<QComboBox>(d, "comboBoxDomain")->isEnabled());
            QVERIFY(!child<QRadioButton>(d, "radioProtocol1")->isEnabled());
            child<QLineEdit>(d, "editLabel")->setText("only the name");
            clickLater(d, "btnOk");
        });
        QVERIFY(dialog.execEdit(forward));
        QString const expected =
            QString(
                "{\"forward_id\": 100, \"fields\": {\"label\": \"only the name\", "
                "\"client_host\": \"127.0.0.1\", \"client_port\": %1, \"bandwidth\": %2}}")
                .arg(target.port())
                .arg(own);
        // modify_forward carries forward_id plus a fields object with only label, client_host,
        // client_port and bandwidth. The prefix, domain and protocol are not re-sent.
        QCOMPARE(recordedParams(cloud(), "modify_forward"),
                 QList<QJsonObject>{jsonObject(expected.toUtf8().constData())});
    }

    // A name from the cloud longer than the name box takes: saved as it
    // came when the box was left alone, as typed when it was changed.
    void aLongNameFromTheCloudIsKeptWholeUnlessChanged_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("left alone") << QString();
        QTest::newRow("changed") << QString("new name");
    }
    void aLongNameFromTheCloudIsKeptWholeUnlessChanged() {
        QFETCH(QString, typed);
        gt::test::ListeningPort target;
        tunnel::Forward forward = demoTcp(1);
        forward.client_port = target.port();
        // A 100-character name. The label field shows fewer characters, yet leaving it alone must
        // send all 100.
        QString const whole = QString(100, QChar(u'名'));
        forward.label = gt::core::String(100, u'名');
        ForwardEditDialog dialog(m_account->window());
        QString shown;
        whenDialog<ForwardEditDialog>([&](ForwardEditDialog* d) {
            QLineEdit* name = child<QLineEdit>(d, "editLabel");
            shown = name->text();
            // An empty typed value means the field is not touched at all.
            if (!typed.isEmpty()) name->setText(typed);
            clickLater(d, "btnOk");
        });
        QVERIFY(dialog.execEdit(forward));
        QVERIFY(shown.size() < whole.size());
        QList<QJsonObject> const sent = recordedParams(cloud(), "modify_forward");
        QCOMPARE(sent.size(), 1);
        // The sent label is the record's whole name when nothing was typed, otherwise the typed
        // text.
        QCOMPARE(sent[0]["fields"].toObject()["label"].toString(), typed.isEmpty() ? whole : typed);
    }

    // Figures at the ends of their types, from the cloud and in the record:
    // the editor opens, its budget stays within the spin box's range and no
    // sum overflows (the sanitizer build stops at one).
    void extremeFiguresOpenTheEditor_data() {
        // limit and used are JSON objects spliced into the account command. own is the record's
        // bandwidth, taken from the ends of int, plus −1 for the last row.
        QTest::addColumn<QString>("limit");
        QTest::addColumn<QString>("used");
        QTest::addColumn<int>("own");
        QString const int32Max = "2147483647";
        QString const int32Min = "-2147483648";
        QString const int64Max = "9223372036854775807";
        QString const int64Min = "-9223372036854775808";
        // QString::arg with two strings replaces every %2, so the traffic figure fills both
        // traffic_free and traffic_paid.
        auto figures = [](QString const& bandwidth, QString const& traffic) {
            return QString("{\"bandwidth\": %1, \"traffic_free\": %2, \"traffic_paid\": %2}")
                .arg(bandwidth, traffic);
        };
        QTest::newRow("highest limit, lowest use")
            << figures(int32Max, int64Max) << figures(int32Min, int64Min) << std::numeric_limits<int>::max();
        QTest::newRow("lowest limit, highest use")
            << figures(int32Min, int64Min) << figures(int32Max, int64Max) << std::numeric_limits<int>::min();
        // 1e300 and -1e300 lie beyond every integer type the figures could be read into.
        QTest::newRow("past the types") << figures("1e300", "-1e300") << figures("-1e300", "1e300") << -1;
    }
    void extremeFiguresOpenTheEditor() {
        QFETCH(QString, limit);
        QFETCH(QString, used);
        QFETCH(int, own);
        cloud().command(
            QString("put accounts {\"id\": 1, \"name\": \"8613800000000\", \"pwd\": \"demo-password\", "
                    "\"prefixes\": [\"demo\"], \"quota\": {\"limit\": %1, \"used\": %2}}")
                .arg(limit, used)
                .toStdString());
        tunnel::Forward forward = demoTcp(own);
        // The record's ports are set to the ends of int as well, so opening the editor does not
        // depend on them being valid ports.
        forward.server_port = std::numeric_limits<int>::min();
        forward.client_port = std::numeric_limits<int>::max();
        ForwardEditDialog dialog(m_account->window());
        whenDialog<ForwardEditDialog>([&](ForwardEditDialog* d) {
            QSpinBox* spin = child<QSpinBox>(d, "spinBoxBandwidthFixed");
            // Whatever the figures, the spin box range must start at 0 with a non-negative top,
            // and the value shown must lie inside it.
            QVERIFY(spin->minimum() == 0 && spin->maximum() >= 0);
            QVERIFY(spin->value() >= 0 && spin->value() <= spin->maximum());
            child<QRadioButton>(d, "radioBandwidthFixed")->click();
            // Pushing the value to the maximum in fixed mode, then returning to float, recomputes
            // both tips at the extreme. The float tip must still have text.
            spin->setValue(spin->maximum());
            child<QRadioButton>(d, "radioBandwidthFloat")->click();
            QVERIFY(!child<QLabel>(d, "labelBandwidthFloatTip")->text().isEmpty());
            clickLater(d, "btnCancel");
        });
        QVERIFY(!dialog.execEdit(forward));
    }

    void failedSaveWarnsAndStaysOpen() {
        // code 202 fails only the next modify_forward. The OTHER_DEVICE record skips the LAN
        // probe, so the save reaches the cloud directly.
        cloud().command("fault rpc_error method=modify_forward code=202 message=映射不存在 times=1");
        tunnel::Forward remote = demoTcp(1);
        remote.device_id = GuiForwardAccount::OTHER_DEVICE;
        ForwardEditDialog dialog(m_account->window());
        std::shared_ptr<SeenDialog> warning;
        whenDialog<ForwardEditDialog>([&](ForwardEditDialog* d) {
            warning = answer();
            child<QPushButton>(d, "btnOk")->click();
            QVERIFY(d->isVisible());
            // After the failed save the form stays open and keeps the record's port 8080
            // unchanged.
            QCOMPARE(child<QLineEdit>(d, "editClientPort")->text(), QString("8080"));
            clickLater(d, "btnCancel");
        });
        QVERIFY(!dialog.execEdit(remote));
        QCOMPARE(warning->title, QString("未能保存"));
        QCOMPARE(warning->text, QString("映射不存在"));
    }

    void noPrefixOpensNothing() {
        // Account 1 is rewritten with no prefixes at all.
        cloud().command("put accounts {\"id\": 1, \"name\": \"8613800000000\", \"pwd\": \"demo-password\"}");
        ForwardEditDialog dialog(m_account->window());
        // The editor's handler rejects it if it ever appears, so execCreate returns either way,
        // and editor->shown then tells whether the form opened.
        auto editor = whenDialog<ForwardEditDialog>([](ForwardEditDialog* d) { d->reject(); }, 500);
        auto warning = answer();
        QVERIFY(!dialog.execCreate(ForwardWizardDialog::KIND_NATIVE, GuiForwardAccount::LOCAL_DEVICE));
        QCOMPARE(warning->title, QString("错误"));
        QCOMPARE(warning->text, QString("没有域名前缀"));
        QVERIFY(!editor->shown);
    }

    // A kind that no line offers is told as soon as it was chosen; the form
    // never opens to fail at 创建.
    void aKindNoLineOffersOpensNothing_data() {
        // The kind is stored as int because execCreate takes it as one; the rows cast the
        // ForwardWizardDialog constants.
        QTest::addColumn<int>("kind");
        // Whether the website line stays open but loses its one node, which
        // leaves no public address to choose; else the line is disabled.
        QTest::addColumn<bool>("withoutNode");
        QTest::addColumn<QString>("text");
        QTest::newRow("website") << int(ForwardWizardDialog::KIND_WEBSITE) << false
                                 << "当前没有线路开放网站应用，请选择其他映射类型。";
        QTest::newRow("no kind") << int(ForwardWizardDialog::NO_KIND) << false << "当前没有开放的线路。";
        QTest::newRow("website, its one line without a node")
            << int(ForwardWizardDialog::KIND_WEBSITE) << true
            << "当前没有线路开放网站应用，请选择其他映射类型。";
    }
    void aKindNoLineOffersOpensNothing() {
        QFETCH(int, kind);
        QFETCH(bool, withoutNode);
        QFETCH(QString, text);
        // Node 2 is the website line's node (node_id 2 in the website test). Otherwise region 2
        // stays but is marked disabled.
        if (withoutNode) {
            cloud().command("remove nodes 2");
        } else {
            cloud().command(
                "put regions {\"id\": 2, \"label\": \"网站线路\", \"is_disabled\": true, "
                "\"support_http\": true}");
        }
        // Removing regions 1, 3 and 4 leaves region 2 as the only line, so the row's choice
        // decides whether any line is usable.
        for (int region : {1, 3, 4})
            cloud().command("remove regions " + std::to_string(region));
        ForwardEditDialog dialog(m_account->window());
        auto editor = whenDialog<ForwardEditDialog>([](ForwardEditDialog* d) { d->reject(); }, 500);
        auto warning = answer();
        QVERIFY(!dialog.execCreate(kind, GuiForwardAccount::LOCAL_DEVICE));
        QCOMPARE(warning->title, QString("无开放线路"));
        QCOMPARE(warning->text, text);
        QVERIFY(!editor->shown);
    }

    // The cloud's names of a line and of its public domain, however long:
    // the closed boxes cut them with "…" to their fields instead of clipping
    // a glyph, and the line's whole name is its tip, as text.
    void longLineAndDomainNamesAreCutWithAnEllipsis() {
        // The region name starts with HTML markup, so the tooltip comparison through shownText
        // checks that the markup appears as literal text.
        QString const region = QStringLiteral("<b>线</b>") + QString(48, QChar(u'长'));
        QString const domain = QString(60, QChar(u'd')) + ".test";
        cloud().command("put regions {\"id\": 1, \"label\": \"" + region.toStdString() +
                        "\", \"support_tcp\": true}");
        cloud().command(
            "put nodes {\"id\": 1, \"region_id\": 1, \"servers\": [\"127.0.0.1:9\"], "
            "\"domains\": [\"" +
            domain.toStdString() + "\"]}");
        ForwardEditDialog dialog(m_account->window());
        bool regionCut = false;
        bool domainCut = false;
        QString tip;
        auto editor = whenDialog<ForwardEditDialog>([&](ForwardEditDialog* d) {
            QComboBox* regions = child<QComboBox>(d, "comboBoxRegion");
            QComboBox* domains = child<QComboBox>(d, "comboBoxDomain");
            regionCut = gt::test::drawsCutWithEllipsis(regions, region);
            // The domain box is checked against its own current text, which is the prefix joined
            // to the 60-character domain.
            domainCut = gt::test::drawsCutWithEllipsis(domains, domains->currentText());
            tip = gt::test::shownText(regions->toolTip());
            d->reject();
        });
        QVERIFY(!dialog.execCreate(ForwardWizardDialog::KIND_NATIVE, GuiForwardAccount::LOCAL_DEVICE));
        QVERIFY(editor->shown);
        QVERIFY(regionCut);
        QVERIFY(domainCut);
        QCOMPARE(tip, region);
    }

    void bandwidthTips() {
        // A zero quota: no fixed bandwidth and no traffic left, so both tips fall back to their
        // empty-budget wording.
        cloud().command(quotaAccount(0, 0));
        ForwardEditDialog dialog(m_account->window());
        whenDialog<ForwardEditDialog>([](ForwardEditDialog* d) {
            // Without fixed bandwidth the dialog opens in traffic mode.
            QVERIFY(child<QRadioButton>(d, "radioBandwidthFloat")->isChecked());
            QVERIFY(child<QLabel>(d, "labelBandwidthFloatTip")->text().contains("当前流量剩余 0 M"));
            child<QRadioButton>(d, "radioBandwidthFixed")->click();
            // Only the tip's start is compared. It continues into a link whose target is not
            // checked here.
            QVERIFY(child<QLabel>(d, "labelBandwidthFixedTip")
                        ->text()
                        .startsWith("（您当前没有固定带宽可分配） <a href='"));
            clickLater(d, "btnCancel");
        });
        QVERIFY(!dialog.execCreate(ForwardWizardDialog::KIND_NATIVE, GuiForwardAccount::LOCAL_DEVICE));
    }

    // Clicking a section button scrolls its label to the top. Scrolling one pixel past section 2's
    // label checks btnSection2, and at the scroll bar's end btnSection4 is the checked one.
    void sectionButtonsFollowTheScrolling() {
        ForwardEditDialog dialog(m_account->window());
        whenDialog<ForwardEditDialog>([](ForwardEditDialog* d) {
            child<QPushButton>(d, "btnSection3")->click();
            QScrollBar* bar = child<QScrollArea>(d, "scrollAreaMain")->verticalScrollBar();
            QCOMPARE(bar->value(), child<QLabel>(d, "labelSection3")->y());
            bar->setValue(child<QLabel>(d, "labelSection2")->y() + 1);
            QVERIFY(child<QPushButton>(d, "btnSection2")->isChecked());
            bar->setValue(bar->maximum());
            QVERIFY(child<QPushButton>(d, "btnSection4")->isChecked());
            clickLater(d, "btnClose");
        });
        QVERIFY(!dialog.execEdit(demoTcp(1)));
    }

    void theCurrentSectionIsHighlighted() {
        ForwardEditDialog dialog(m_account->window());
        // drawsColour looks for this colour in each button's rendering. After clicking
        // btnSection3, only that button may show it.
        QColor const accent(QStringLiteral("#FFA924"));
        QList<bool> highlighted;
        whenDialog<ForwardEditDialog>([&](ForwardEditDialog* d) {
            child<QPushButton>(d, "btnSection3")->click();
            for (char const* name : {"btnSection1", "btnSection2", "btnSection3", "btnSection4"})
                highlighted << gt::test::drawsColour(child<QPushButton>(d, name), accent);
            clickLater(d, "btnClose");
        });
        QVERIFY(!dialog.execEdit(demoTcp(1)));
        QCOMPARE(highlighted, (QList<bool>{false, false, true, false}));
    }

    // The cloud got the create or save but its answer never came: it is not
    // sent again; the list read afresh tells whether it was carried out (the
    // editor closes as saved) or not (a warning, the editor keeps what was
    // typed for the user to decide).
    void anUnknownOutcomeIsSettledFromTheList_data() {
        // Per the data rows, "lost" means the cloud carried out the call and "drop" means it did
        // not; both hide the answer from the client once. edit picks modify over create, and made
        // is the outcome the list must reveal.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("made");
        QTest::newRow("create carried out") << "lost method=create_forward" << false << true;
        QTest::newRow("create not carried out") << "drop method=create_forward" << false << false;
        QTest::newRow("save carried out") << "lost method=modify_forward" << true << true;
        QTest::newRow("save not carried out") << "drop method=modify_forward" << true << false;
    }
    void anUnknownOutcomeIsSettledFromTheList() {
        QFETCH(QString, fault);
        QFETCH(bool, edit);
        QFETCH(bool, made);
        gt::test::ListeningPort target;
        // times=1 limits the fault to the first matching call, so a resend would reach the cloud
        // and show up as a second record.
        cloud().command("fault " + fault.toStdString() + " times=1");
        ForwardEditDialog dialog(m_account->window());
        std::shared_ptr<SeenDialog> seen;
        bool openAfter = false;
        QString labelAfter;
        whenDialog<ForwardEditDialog>([&](ForwardEditDialog* d) {
            child<QLineEdit>(d, "editLabel")->setText("typed name");
            child<QLineEdit>(d, "editClientPort")->setText(QString::number(target.port()));
            child<QRadioButton>(d, "radioBandwidthFloat")->click();
            seen = answer();
            // A direct click, so openAfter and labelAfter are read after the whole save, including
            // the list reread and its message box, has finished.
            child<QPushButton>(d, "btnOk")->click();
            openAfter = d->isVisible();
            labelAfter = child<QLineEdit>(d, "editLabel")->text();
            // Cancel is clicked only when the editor is still open; when the outcome was made, the
            // save itself already closed it.
            if (openAfter) clickLater(d, "btnCancel");
        });
        bool const saved =
            edit ? dialog.execEdit(demoTcp(1))
                 : dialog.execCreate(ForwardWizardDialog::KIND_NATIVE, GuiForwardAccount::LOCAL_DEVICE,
                                     gt::core::Array<long long>().add(100));
        QCOMPARE(saved, made);
        // outcomeWasUnknown is set in both outcomes, whether the reread list shows the change or
        // not.
        QVERIFY(dialog.outcomeWasUnknown());
        QCOMPARE(seen->title, made ? QString("已完成") : QString("结果未知"));
        if (!made)
            QVERIFY2(seen->text.startsWith("HTTP: 服务器已连接, 但没有响应就断开了连接\n"),
                     qPrintable(seen->text));
        QCOMPARE(openAfter, !made);
        // The typed name is still in the field in every row, including after the editor has closed
        // as saved.
        QCOMPARE(labelAfter, QString("typed name"));
        // Exactly one call is recorded, so the unknown outcome was settled from the list and the
        // call was never sent again.
        QCOMPARE(recordedParams(cloud(), edit ? "modify_forward" : "create_forward").size(), 1);
    }
};

// The test class is declared in this .cpp, so its Q_OBJECT code comes from the
// ForwardEditDialog_test.moc included right after this line.
GT_GUI_CLIENT_TEST_MAIN(ForwardEditDialogTest)
#include "ForwardEditDialog_test.moc"
