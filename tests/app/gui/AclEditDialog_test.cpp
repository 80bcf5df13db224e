// The access-policy editor over a logged-in main window and the test cloud:
// how it shows a new and a stored policy, the list text it sends (the exact
// "acl" object the cloud records for create_acl and modify_acl), the gateway
// question, the member dialog's changes kept or dropped, refusals, the
// section bar and the wheel over the combo boxes.
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest>
#include <functional>
#include <memory>

#include "app/RowTexts.h"
#include "app/gui/AclEditDialog.h"
#include "app/gui/AclMemberDialog.h"
#include "app/gui/GuiUtil.h"
#include "app/gui/MainWindow.h"
#include "support/CloudCalls.h"
#include "support/DialogWatcher.h"
#include "support/GuiClient.h"
#include "support/GuiTest.h"

using gt::core::Array;
using gt::core::String;
using gt::test::cloudParams;
using gt::test::DialogWatcher;
using gt::test::GuiClient;
using gt::test::jsonObject;

namespace {

// Longest wait for the window's own login in initTestCase, in milliseconds: 30000 is half a minute
// before QTRY_VERIFY_WITH_TIMEOUT gives up.
constexpr int kLoginMs = 30000;
// Must equal the "id" in kStored: storedPolicy looks the policy up under it, and the modify checks
// expect it as acl_id.
constexpr long long kPolicyId = 5;

// A stored policy: black list on, white list waiting, the gateway on with a
// member whose expiry the cloud gives as null.
constexpr char kStored[] = R"({"cmd": "put", "kind": "acls", "item": {
    "id": 5, "user_id": 1, "label": "office", "ip_filter": "enabled_black", "gateway": "enabled",
    "create_time": 1700000000, "ip": {"white": "9.9.9.9", "black": "1.2.3.4;10.0.*.*"},
    "members": [{"name": "abcd", "pwd": "cloud-digest", "state": "enabled", "remark": "r",
                 "expire_time": null}]}})";

// Turns parseList's result into a QStringList, in order and with empty entries kept, so QCOMPARE
// can match it against a data row and print both sides on a mismatch.
QStringList list(Array<String> const& entries) {
    QStringList out;
    for (String const& entry : entries)
        out << toQString(entry);
    return out;
}

}  // namespace

// One main window is opened and logged in once for all test functions; each test drives an
// AclEditDialog modally through run and then reads what the test cloud recorded with cloudParams.
class AclEditDialogTest : public QObject {
    Q_OBJECT

private:
    // Owns the test client and its cloud; m_window comes from its open and is handed back to it in
    // cleanupTestCase.
    std::unique_ptr<GuiClient> m_env;
    std::unique_ptr<MainWindow> m_window;

    // Looks a child up by object name and stops the whole program with qFatal when it is missing,
    // since most lookups run inside the editor's loop, where a failed QVERIFY would only leave the
    // lambda and the next line would use a null pointer.
    template <class T>
    static T* child(QWidget* parent, char const* name) {
        T* widget = parent->findChild<T*>(QString::fromLatin1(name));
        if (!widget) qFatal("no %s", name);
        return widget;
    }

    // Sends one JSON command to the test cloud and returns its answer text; "ok" means it was
    // taken.
    std::string command(QJsonObject const& object) { return gt::test::cloudCommand(m_env->cloud(), object); }

    // Puts kStored into the cloud, has the window read its list again and returns the window's
    // copy of policy kPolicyId. The checks sit in lambdas because QCOMPARE and QVERIFY return,
    // which a function with a value can't; a failure is still recorded, and a default Acl comes
    // back.
    tunnel::Acl storedPolicy() {
        [&] { QCOMPARE(command(jsonObject(kStored)), std::string("ok")); }();
        tunnel::Acl acl;
        [&] {
            QVERIFY(m_window->refreshAcls());
            QVERIFY(m_window->aclManager()->find(kPolicyId, &acl));
        }();
        return acl;
    }

    // Runs the editor on acl: body acts on it from inside its loop, prompts
    // answer the boxes that body makes it show. exec's result.
    bool run(tunnel::Acl const& acl, std::function<void(AclEditDialog*)> body,
             QList<DialogWatcher::Step> const& prompts = {}) {
        // On the stack and parented to the main window, so it is destroyed when run returns.
        AclEditDialog editor(m_window.get());
        // The watcher answers dialogs in the order they appear; the first one seen is the editor
        // itself, so m_lastSeen[0] is the editor and any box it raises follows at index 1 and on.
        DialogWatcher script;
        // The first step ignores its dialog argument and hands body the editor, captured by
        // reference, while exec's loop is running.
        script.then([&](QDialog*) { body(&editor); });
        // Each prompt answers the next dialog that body makes appear, in list order.
        for (DialogWatcher::Step const& step : prompts)
            script.then(step);
        // Blocks in the editor's own loop until body closes it; true when it closed as saved.
        bool const saved = editor.exec(acl);
        // done is false while a queued step never ran; titles names the dialogs that did appear,
        // for the failure message.
        [&] { QVERIFY2(script.done(), qPrintable(script.titles())); }();
        // A dialog with no step left for it counts as unexpected, so a box the test did not plan
        // for fails here.
        [&] { QCOMPARE(script.unexpected(), 0); }();
        // Kept for the caller, since the watcher is gone once run returns; each run overwrites it.
        m_lastSeen = script.seen();
        return saved;
    }
    QList<DialogWatcher::Seen> m_lastSeen;

    static void typeInto(QPlainTextEdit* box, QStringList const& lines) {
        // Select all then Delete empties the box first; on an empty box the two do nothing.
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        for (int i = 0; i < lines.count(); ++i) {
            // Return goes before every line but the first, so no break follows the last line
            // unless that line is empty.
            if (i > 0) QTest::keyClick(box, Qt::Key_Return);
            QTest::keyClicks(box, lines[i]);
        }
    }

private slots:
    // The account is saved before the window opens, so the window logs in with it by itself; the
    // test only waits for that.
    void initTestCase() {
        m_env.reset(new GuiClient);
        GuiClient::saveAccount(GuiClient::NAME, GuiClient::PASSWORD);
        m_window = m_env->open();
        QVERIFY(m_window);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isLoggedIn(), kLoginMs);
    }
    void cleanup() {
        // Run after every test function and data row; the exact call counts that later tests check
        // rely on these two commands leaving no recorded call behind.
        m_env->cloud().command("clear");
        m_env->cloud().command("forget");
    }
    // The window goes back to the client, which tears it down with the rest.
    void cleanupTestCase() { m_env->reset(m_window); }

    void listText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("one entry") << "1.2.3.4" << QStringList{"1.2.3.4"};
        QTest::newRow("blank line and final break") << "1.1.1.1\n\n2.2.2.2\n"
                                                    << QStringList{"1.1.1.1", "2.2.2.2", ""};
        QTest::newRow("CR LF and bare CR") << "a\r\nb\rc\r\n\r\nd" << QStringList{"a", "b", "c", "d"};
        QTest::newRow("break at the start") << "\n\n\na" << QStringList{"", "a"};
        QTest::newRow("blanks and wildcards kept") << " 10.0.*.* \n*" << QStringList{" 10.0.*.* ", "*"};
        QTest::newRow("only breaks") << "\r\n\r\n" << QStringList{"", ""};
    }
    void listText() {
        QFETCH(QString, text);
        QFETCH(QStringList, entries);
        QCOMPARE(list(AclEditDialog::parseList(text)), entries);
    }

    // A default Acl stands for a new policy: the box shows the hint and is disabled, both modes
    // sit at index 0, a nested exec is turned down, and OK creates the policy exactly as it was
    // opened.
    void newPolicyOpensBlankAndCreatesAsIs() {
        QString hint;
        bool boxEnabled = true;
        int filter = -1;
        int gateway = -1;
        // Starts true, so only a false from the nested exec can pass the check below.
        bool secondExec = true;
        bool const saved = run(tunnel::Acl(), [&](AclEditDialog* editor) {
            QPlainTextEdit* box = child<QPlainTextEdit>(editor, "editIp");
            hint = box->toPlainText();
            boxEnabled = box->isEnabled();
            filter = child<QComboBox>(editor, "comboBoxIpFilter")->currentIndex();
            gateway = child<QComboBox>(editor, "comboBoxGateway")->currentIndex();
            // The editor is already in exec here; the second call must return false at once, or
            // the lambda would never reach btnOK.
            secondExec = editor->exec(tunnel::Acl());
            gt::test::click(editor, "btnOK");
        });
        QVERIFY(saved);
        // With no filter chosen, the box holds IP_HINT as its text, not a list.
        QCOMPARE(hint, QString::fromUtf16(AclEditDialog::IP_HINT));
        QVERIFY(!boxEnabled);
        QCOMPARE(filter, 0);
        QCOMPARE(gateway, 0);
        QVERIFY(!secondExec);
        QList<QJsonObject> const creates = cloudParams(m_env->cloud(), "create_acl");
        QCOMPARE(creates.count(), 1);
        // What a blank editor sends: id -1, both modes "disabled", both lists as "", no members
        // and forwards 0.
        QCOMPARE(creates[0].value("acl").toObject(),
                 jsonObject(R"({"id": -1, "label": "", "ip_filter": "disabled", "gateway": "disabled",
                               "create_time": 0, "ip": {"white": "", "black": ""}, "members": [],
                               "forwards": 0})"));
        // A new policy goes out only as create_acl.
        QVERIFY(cloudParams(m_env->cloud(), "modify_acl").isEmpty());
    }

    // kStored has the black list on, so the black list is on show and the white one waits in the
    // box's IP_WHITE property until the mode changes.
    void storedPolicyShowsItsListsAndSendsWhatWasTyped() {
        tunnel::Acl const acl = storedPolicy();
        QString blackShown;
        bool blackEnabled = false;
        int filter = -1;
        int gateway = -1;
        QString whiteWaiting;
        QString whiteShown;
        bool const saved = run(acl, [&](AclEditDialog* editor) {
            QPlainTextEdit* box = child<QPlainTextEdit>(editor, "editIp");
            QComboBox* mode = child<QComboBox>(editor, "comboBoxIpFilter");
            filter = mode->currentIndex();
            gateway = child<QComboBox>(editor, "comboBoxGateway")->currentIndex();
            blackShown = box->toPlainText();
            blackEnabled = box->isEnabled();
            // The white list's text waits in this property while the black one is on show.
            whiteWaiting = box->property(AclEditDialog::IP_WHITE).toString();
            mode->setCurrentIndex(AclEditDialog::IP_WHITE_LIST);
            whiteShown = box->toPlainText();
            typeInto(box, {"1.1.1.1", "", "2.2.2.2", ""});
            // Back to no filter: both lists stay as last typed.
            mode->setCurrentIndex(AclEditDialog::IP_DISABLED);
            // The spaces are kept: the label goes out untrimmed as " 办公室 ".
            child<QLineEdit>(editor, "editLabel")->setText(QStringLiteral(" 办公室 "));
            gt::test::click(editor, "btnOK");
        });
        QVERIFY(saved);
        // Index 2 is the black list mode that kStored's "enabled_black" opens in.
        QCOMPARE(filter, 2);
        // A policy whose gateway is on opens without the question.
        QCOMPARE(gateway, 1);
        // Only the editor was seen: no question box came up.
        QCOMPARE(m_lastSeen.count(), 1);
        QCOMPARE(blackShown, "1.2.3.4\n10.0.*.*");
        QVERIFY(blackEnabled);
        QCOMPARE(whiteWaiting, "9.9.9.9");
        QCOMPARE(whiteShown, "9.9.9.9");

        QList<QJsonObject> const modifies = cloudParams(m_env->cloud(), "modify_acl");
        QCOMPARE(modifies.count(), 1);
        QCOMPARE(modifies[0].value("acl_id").toInteger(), kPolicyId);
        // Compared with kStored: ip_filter is now "disabled" yet both lists still go out, the
        // member's stored "cloud-digest" pwd goes out as "", its null expire_time as 0,
        // create_time is kept and forwards 0 is added.
        QCOMPARE(modifies[0].value("acl").toObject(),
                 jsonObject(R"({"id": 5, "label": " 办公室 ", "ip_filter": "disabled", "gateway": "enabled",
                               "create_time": 1700000000,
                               "ip": {"white": "1.1.1.1;2.2.2.2;", "black": "1.2.3.4;10.0.*.*"},
                               "members": [{"name": "abcd", "pwd": "", "state": "enabled", "remark": "r",
                                            "expire_time": 0}],
                               "forwards": 0})"));
        QVERIFY(cloudParams(m_env->cloud(), "create_acl").isEmpty());
    }

    // Turning the gateway on asks first: a No keeps index 0 and a Yes moves it to 1. Turning it
    // off again asks nothing, since only two answers are queued and run fails on an unexpected
    // dialog.
    void gatewayAsksBeforeItTurnsOn() {
        QList<int> indexes;
        bool const saved = run(tunnel::Acl(),
                               [&](AclEditDialog* editor) {
                                   QComboBox* gateway = child<QComboBox>(editor, "comboBoxGateway");
                                   // The user's choices: "强制开启" twice (refused, then agreed), then
                                   // "不使用".
                                   QTest::keyClick(gateway, Qt::Key_Down);
                                   indexes << gateway->currentIndex();
                                   QTest::keyClick(gateway, Qt::Key_Down);
                                   indexes << gateway->currentIndex();
                                   QTest::keyClick(gateway, Qt::Key_Up);
                                   indexes << gateway->currentIndex();
                                   gt::test::click(editor, "btnCancel");
                               },
                               {DialogWatcher::no(), DialogWatcher::yes()});
        QVERIFY(!saved);
        // Down refused stays at 0, Down agreed gives 1, Up gives 0.
        QCOMPARE(indexes, QList<int>({0, 1, 0}));
        // The editor and the two questions; entries 1 and 2 are the questions.
        QCOMPARE(m_lastSeen.count(), 3);
        for (int i : {1, 2}) {
            QCOMPARE(m_lastSeen[i].className, "InformationDialog");
            QCOMPARE(m_lastSeen[i].title, "网关授权");
            QVERIFY2(m_lastSeen[i].text.contains("访问者必须同时运行网关服务（详细说明）。"),
                     qPrintable(m_lastSeen[i].text));
            QVERIFY(m_lastSeen[i].text.endsWith("确认开启？"));
        }
        // Cancel sends nothing.
        QVERIFY(cloudParams(m_env->cloud(), "create_acl").isEmpty());
    }

    void membersGoOutWithTheSaveAndNotWithACancel_data() {
        QTest::addColumn<bool>("save");
        QTest::newRow("saved") << true;
        QTest::newRow("cancelled") << false;
    }
    // btnMember opens the member dialog, whose step clicks btnAdd. The three type steps answer, in
    // order, the boxes that adding raises ("newbie", "pw", then an empty one) before the step
    // closes the member dialog.
    void membersGoOutWithTheSaveAndNotWithACancel() {
        QFETCH(bool, save);
        tunnel::Acl const acl = storedPolicy();
        bool const saved =
            run(acl,
                [&](AclEditDialog* editor) {
                    gt::test::click(editor, "btnMember");
                    // Members changed in the member dialog reach the cloud only with this OK;
                    // Cancel drops them.
                    gt::test::click(editor, save ? "btnOK" : "btnCancel");
                },
                {[](QDialog* members) {
                     gt::test::click(members, "btnAdd");
                     members->close();
                 },
                 DialogWatcher::type("newbie"), DialogWatcher::type("pw"), DialogWatcher::type("")});
        QCOMPARE(saved, save);
        // Entry 0 is the editor, entry 1 the member dialog.
        QCOMPARE(m_lastSeen[1].className, "AclMemberDialog");
        QList<QJsonObject> const modifies = cloudParams(m_env->cloud(), "modify_acl");
        // The caller's record is never changed: the editor works on a copy.
        QCOMPARE(acl.members.count(), 1);
        if (!save) {
            QVERIFY(modifies.isEmpty());
            return;
        }
        QCOMPARE(modifies.count(), 1);
        QJsonArray const members = modifies[0].value("acl").toObject().value("members").toArray();
        // The stored member and the one added.
        QCOMPARE(members.count(), 2);
        // The stored member goes out with pwd "" and expire_time 0, as in the save of a stored
        // policy.
        QCOMPARE(members[0].toObject(), jsonObject(R"({"name": "abcd", "pwd": "", "state": "enabled",
                                                      "remark": "r", "expire_time": 0})"));
        QJsonObject added =
            jsonObject(R"({"name": "newbie", "state": "enabled", "remark": "", "expire_time": 0})");
        // The new member's password goes out as passwordDigest("pw"), not as typed.
        added.insert("pwd", toQString(AclMemberDialog::passwordDigest("pw")));
        QCOMPARE(members[1].toObject(), added);
    }

    // Each row gives the method the cloud refuses and the warning title expected for it.
    void refusalWarnsAndKeepsTheEditorOpen_data() {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("title");
        QTest::newRow("create") << false << "create_acl"
                                << "未能创建";
        QTest::newRow("modify") << true << "modify_acl"
                                << "未能保存";
    }
    void refusalWarnsAndKeepsTheEditorOpen() {
        QFETCH(bool, stored);
        QFETCH(QString, method);
        QFETCH(QString, title);
        tunnel::Acl const acl = stored ? storedPolicy() : tunnel::Acl();
        // The cloud's reason is shown as it is, markup and all.
        QString const reason = QStringLiteral("<b>refused</b> & <i>why</i>");
        // The cloud answers the next call of method alone with an rpc_error carrying code 203 and
        // reason; times 1 lets the second OK go through.
        QJsonObject fault{{"cmd", "fault"},    {"kind", "rpc_error"}, {"code", 203},
                          {"message", reason}, {"method", method},    {"times", 1}};
        QCOMPARE(command(fault), std::string("ok"));
        bool openAfterRefusal = false;
        QString labelAfterRefusal;
        bool const saved = run(acl,
                               [&](AclEditDialog* editor) {
                                   child<QLineEdit>(editor, "editLabel")->setText("second try");
                                   // This OK is refused. The queued ok step answers the warning,
                                   // and the editor stays open with the text as typed.
                                   gt::test::click(editor, "btnOK");
                                   openAfterRefusal = editor->isVisible();
                                   labelAfterRefusal = child<QLineEdit>(editor, "editLabel")->text();
                                   // The second OK goes through and closes the editor as saved.
                                   gt::test::click(editor, "btnOK");
                               },
                               {DialogWatcher::ok()});
        QVERIFY(saved);
        QVERIFY(openAfterRefusal);
        QCOMPARE(labelAfterRefusal, "second try");
        QCOMPARE(m_lastSeen.count(), 2);
        QCOMPARE(m_lastSeen[1].title, title);
        QCOMPARE(m_lastSeen[1].text, reason);
        QList<QJsonObject> const calls = cloudParams(m_env->cloud(), method);
        QCOMPARE(calls.count(), 2);
        // The retry sends the same acl object as the refused call.
        QCOMPARE(calls[0].value("acl"), calls[1].value("acl"));
    }

    // An entry outside the list format is refused before the cloud is
    // called, naming its list, line and text; the list on show gets the
    // focus with that line selected, one waiting in its mode is named.
    void entriesOutsideTheFormatAreRefused_data() {
        QTest::addColumn<int>("shown");
        QTest::addColumn<QStringList>("white");
        QTest::addColumn<QStringList>("black");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selectedLine");
        // The message is the list's name, "第 N 行", the entry in quotes, then this format text.
        QString const format =
            "”不是 IPv4 地址。IP地址一行一个，每段为 0-255 的数字或通配符 *，如 192.168.1.*";
        QTest::newRow("white list on show")
            << int(AclEditDialog::IP_WHITE_LIST) << QStringList{"1.1.1.1", "abc"} << QStringList{}
            << "白名单第 2 行“abc" + format << 1;
        QTest::newRow("black list on show")
            << int(AclEditDialog::IP_BLACK_LIST) << QStringList{"8.8.8.8"}
            << QStringList{"10.0.*.*", "", "999.1.1.1"} << "黑名单第 3 行“999.1.1.1" + format << 2;
        // With no filter on show, the white list waiting in its mode is still checked and named.
        QTest::newRow("list waiting in its mode") << int(AclEditDialog::IP_DISABLED) << QStringList{"1.2.3"}
                                                  << QStringList{} << "白名单第 1 行“1.2.3" + format << -1;
        // A pasted list on one line is named by its beginning, so that the
        // message fits its box; the editor selects the whole line.
        QTest::newRow("long line") << int(AclEditDialog::IP_WHITE_LIST)
                                   << QStringList{"192.168.1.1,192.168.1.2,192.168.1.3"} << QStringList{}
                                   << "白名单第 1 行“192.168.1.1,192.168…" + format << 0;
    }
    void entriesOutsideTheFormatAreRefused() {
        QFETCH(int, shown);
        QFETCH(QStringList, white);
        QFETCH(QStringList, black);
        QFETCH(QString, text);
        QFETCH(int, selectedLine);
        bool openAfterRefusal = false;
        bool boxFocused = false;
        int cursorLine = -1;
        QString selected;
        QString keptWhite;
        bool const saved = run(tunnel::Acl(),
                               [&](AclEditDialog* editor) {
                                   QPlainTextEdit* box = child<QPlainTextEdit>(editor, "editIp");
                                   QComboBox* mode = child<QComboBox>(editor, "comboBoxIpFilter");
                                   // Each list is typed under its own mode, then the mode under
                                   // test is put on show.
                                   mode->setCurrentIndex(AclEditDialog::IP_WHITE_LIST);
                                   typeInto(box, white);
                                   mode->setCurrentIndex(AclEditDialog::IP_BLACK_LIST);
                                   typeInto(box, black);
                                   mode->setCurrentIndex(shown);
                                   gt::test::click(editor, "btnOK");
                                   openAfterRefusal = editor->isVisible();
                                   // After the refusal the focus is on the list box.
                                   boxFocused = editor->focusWidget() == box;
                                   // blockNumber is the 0-based line the cursor is on, compared
                                   // with selectedLine.
                                   cursorLine = box->textCursor().blockNumber();
                                   selected = box->textCursor().selectedText();
                                   // Read in every row, even when the white list is on show: the
                                   // property still holds the white list's text joined with '\n',
                                   // so nothing typed is lost.
                                   keptWhite = box->property(AclEditDialog::IP_WHITE).toString();
                                   gt::test::click(editor, "btnCancel");
                               },
                               {DialogWatcher::ok()});
        QVERIFY(!saved);
        QVERIFY(openAfterRefusal);
        QCOMPARE(m_lastSeen.count(), 2);
        QCOMPARE(m_lastSeen[1].title, QString("提示"));
        QCOMPARE(m_lastSeen[1].text, text);
        if (selectedLine >= 0) {
            QVERIFY(boxFocused);
            QCOMPARE(cursorLine, selectedLine);
            // The selection is the whole offending line as typed.
            QCOMPARE(selected, (shown == AclEditDialog::IP_WHITE_LIST ? white : black)[selectedLine]);
        }
        QCOMPARE(keptWhite, white.join('\n'));
        // The check runs before any cloud call.
        QVERIFY(cloudParams(m_env->cloud(), "create_acl").isEmpty());
        QVERIFY(cloudParams(m_env->cloud(), "modify_acl").isEmpty());
    }

    // An address entry of a megabyte from the cloud reaches the box cut (a
    // line without breaks is laid out whole to be wrapped: half a minute
    // on the first paint); it is no address, and the save refuses it.
    void aLongEntryFromTheCloudIsCutInTheBox() {
        tunnel::Acl acl;
        acl.id = kPolicyId;
        acl.ip_filter = tunnel::Acl::ENABLED_WHITE;
        // 1 << 20 is 1048576 characters on one line with no break.
        String const huge = String(1 << 20, u'1');
        acl.white.add(u"9.9.9.9");
        acl.white.add(huge);
        acl.white.add(u"8.8.8.8");
        acl.black.add(huge);
        // shown is CELL_CHARS - 1 ones followed by one ellipsis character, CELL_CHARS characters
        // in all.
        int const cut = tunnel::RowTexts::CELL_CHARS;
        QString const shown = QString(cut - 1, QChar(u'1')) + QChar(0x2026);
        QString whiteShown;
        QString blackWaiting;
        bool openAfterRefusal = false;
        bool const saved = run(acl,
                               [&](AclEditDialog* editor) {
                                   QPlainTextEdit* box = child<QPlainTextEdit>(editor, "editIp");
                                   whiteShown = box->toPlainText();
                                   // The waiting black list is cut the same way.
                                   blackWaiting = box->property(AclEditDialog::IP_BLACK).toString();
                                   gt::test::click(editor, "btnOK");
                                   openAfterRefusal = editor->isVisible();
                                   gt::test::click(editor, "btnCancel");
                               },
                               {DialogWatcher::ok()});
        QVERIFY(!saved);
        // Only the long line is cut; the entries around it show whole.
        QCOMPARE(whiteShown, "9.9.9.9\n" + shown + "\n8.8.8.8");
        QCOMPARE(blackWaiting, shown);
        QVERIFY(openAfterRefusal);
        QCOMPARE(m_lastSeen.count(), 2);
        QVERIFY2(m_lastSeen[1].text.startsWith("白名单第 2 行“1111"), qPrintable(m_lastSeen[1].text));
        QVERIFY(cloudParams(m_env->cloud(), "modify_acl").isEmpty());
    }

    // The cloud got the save but its answer never came: the editor sends
    // nothing again by itself, reads the list again and settles it from
    // there: carried out, the editor closes as saved (pressed again, a
    // creation would make a second policy); not carried out, it says the
    // outcome is unknown and keeps what was typed.
    void unknownOutcomeWarnsAndKeepsTheEditorOpen_data() {
        // In "drop" rows the cloud does not carry the call out; in "lost" rows it carries it out
        // and the answer is lost. made says which.
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("made");
        QTest::newRow("create not carried out") << false << "create_acl"
                                                << "drop" << false;
        QTest::newRow("modify not carried out") << true << "modify_acl"
                                                << "drop" << false;
        QTest::newRow("create carried out") << false << "create_acl"
                                            << "lost" << true;
        QTest::newRow("modify carried out") << true << "modify_acl"
                                            << "lost" << true;
    }
    void unknownOutcomeWarnsAndKeepsTheEditorOpen() {
        QFETCH(bool, stored);
        QFETCH(QString, method);
        QFETCH(QString, fault);
        QFETCH(bool, made);
        tunnel::Acl const acl = stored ? storedPolicy() : tunnel::Acl();
        // Policies of that name the cloud holds before (an earlier row's).
        auto typedPolicies = [&] {
            // Counts the window's policies labelled "typed".
            int count = 0;
            for (tunnel::Acl const& listed : m_window->aclManager()->acls())
                count += listed.label == String(u"typed") ? 1 : 0;
            return count;
        };
        // Read first so that typedBefore counts policies left by earlier rows.
        QVERIFY(m_window->refreshAcls());
        int const typedBefore = typedPolicies();
        // The chosen kind hits only the next call of method.
        QJsonObject const faultCommand{{"cmd", "fault"}, {"kind", fault}, {"method", method}, {"times", 1}};
        QCOMPARE(command(faultCommand), std::string("ok"));
        bool openAfter = false;
        QString labelAfter;
        bool const saved = run(acl,
                               [&](AclEditDialog* editor) {
                                   child<QLineEdit>(editor, "editLabel")->setText("typed");
                                   gt::test::click(editor, "btnOK");
                                   openAfter = editor->isVisible();
                                   labelAfter = child<QLineEdit>(editor, "editLabel")->text();
                                   // In made rows the editor has already closed itself as saved.
                                   if (openAfter) gt::test::click(editor, "btnCancel");
                               },
                               {DialogWatcher::ok()});
        QCOMPARE(saved, made);
        QCOMPARE(openAfter, !made);
        // The label stays as typed whether or not the editor closed.
        QCOMPARE(labelAfter, "typed");
        QCOMPARE(m_lastSeen.count(), 2);
        // Entry 1 is the box telling how the save ended.
        QCOMPARE(m_lastSeen[1].title, made ? QString("已完成") : QString("结果未知"));
        if (!made)
            QVERIFY2(m_lastSeen[1].text.startsWith("HTTP: 服务器已连接, 但没有响应就断开了连接\n"),
                     qPrintable(m_lastSeen[1].text));
        // Sent once: the editor does not resend by itself.
        QCOMPARE(cloudParams(m_env->cloud(), method).count(), 1);
        // The list the window holds is the cloud's, read after the call.
        QCOMPARE(typedPolicies() - typedBefore, made ? 1 : 0);
    }

    // The three section buttons follow the main column's scroll position, and clicking a button
    // scrolls to its section.
    void sectionBarFollowsTheColumn() {
        run(tunnel::Acl(), [&](AclEditDialog* editor) {
            QScrollBar* bar = child<QScrollArea>(editor, "scrollAreaMain")->verticalScrollBar();
            QPushButton* sections[] = {child<QPushButton>(editor, "btnSection1"),
                                       child<QPushButton>(editor, "btnSection2"),
                                       child<QPushButton>(editor, "btnSection3")};
            QWidget* section2 = child<QWidget>(editor, "labelSection2");
            QVERIFY(sections[0]->isChecked());
            // The column must be taller than its area, or the bar cannot move.
            QVERIFY(bar->maximum() > 0);
            bar->setValue(bar->maximum());
            QVERIFY(sections[2]->isChecked());
            // One step above the bottom already checks the second section, not the third.
            bar->setValue(bar->maximum() - 1);
            QVERIFY(sections[1]->isChecked());
            QTest::mouseClick(sections[0], Qt::LeftButton);
            // Section 1 scrolls to the top.
            QCOMPARE(bar->value(), 0);
            QVERIFY(sections[0]->isChecked());
            QTest::mouseClick(sections[1], Qt::LeftButton);
            // Section 2 scrolls so that its label sits at the top: the bar's value equals the
            // label's y.
            QCOMPARE(bar->value(), section2->y());
            QVERIFY(sections[1]->isChecked());

            // The wheel over a combo box neither picks an entry nor scrolls.
            for (char const* name : {"comboBoxIpFilter", "comboBoxGateway"}) {
                QComboBox* combo = child<QComboBox>(editor, name);
                int const before = combo->currentIndex();
                int const scrolled = bar->value();
                QPointF const at(combo->width() / 2, combo->height() / 2);
                // One wheel notch down at the combo's centre: angleDelta (0, -120) and no pixel
                // delta.
                QWheelEvent wheel(at, combo->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                // Sent straight to the combo, as a real wheel over it would be.
                QApplication::sendEvent(combo, &wheel);
                QCOMPARE(combo->currentIndex(), before);
                // Neither the combo's choice nor the column moved.
                QCOMPARE(bar->value(), scrolled);
            }
            // btnClose ends the editor; run's result is not checked here.
            gt::test::click(editor, "btnClose");
        });
        QVERIFY(cloudParams(m_env->cloud(), "create_acl").isEmpty());
    }

    // The list help box has its title, the three headings, and no "<p>" in its recorded text.
    void listHelpShowsTheThreeParagraphs() {
        run(tunnel::Acl(),
            [&](AclEditDialog* editor) {
                gt::test::click(editor, "btnIpTip");
                gt::test::click(editor, "btnCancel");
            },
            {DialogWatcher::ok()});
        QCOMPARE(m_lastSeen.count(), 2);
        QCOMPARE(m_lastSeen[1].title, "地址授权");
        for (char const* heading : {"开启IP白名单", "开启IP黑名单", "列表格式"})
            QVERIFY2(m_lastSeen[1].text.contains(QString::fromUtf8(heading)), qPrintable(m_lastSeen[1].text));
        QVERIFY(!m_lastSeen[1].text.contains("<p>"));
    }
};

GT_GUI_CLIENT_TEST_MAIN(AclEditDialogTest)
#include "AclEditDialog_test.moc"
