// The access-policy page inside a logged-in main window, against the test
// cloud: the cell texts, the slide, adding and editing through the editor
// (the list reloads and the service is told), deleting (it is not), refusals
// and a store that changed since the table was filled.
//
// Whether the service was told is seen on the signal mailbox: with no
// service program running, "QvrSvr --refresh" removes a left-over
// svr.signal, so the file goes exactly when the page sent the refresh.
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>
#include <memory>

#include "app/ClientConstants.h"
#include "app/RowTexts.h"
#include "app/gui/AclManageWidget.h"
#include "app/gui/GuiUtil.h"
#include "app/gui/MainWindow.h"
#include "support/CloudCalls.h"
#include "support/DialogWatcher.h"
#include "support/GuiClient.h"
#include "support/GuiTest.h"
#include "support/ShownText.h"

using gt::core::Any;
using gt::core::Array;
using gt::core::Dictionary;
using gt::core::String;
using gt::test::cloudMethods;
using gt::test::cloudParams;
using gt::test::DialogWatcher;
using gt::test::GuiClient;
using gt::test::jsonObject;

namespace {

// Longest wait for the login, and then for the service program to start, in milliseconds.
constexpr int kLoginMs = 30000;

// Two policies: one that shows markup in its name, with a white list and a
// gateway member; one without filter or gateway whose members do not count,
// loaded by the demo forward (set by the test).
constexpr char kFirst[] = R"({"cmd": "put", "kind": "acls", "item": {
    "id": 7, "user_id": 1, "label": "<b>x</b>", "ip_filter": "enabled_white", "gateway": "enabled",
    "ip": {"white": "1.1.1.1;2.2.2.*", "black": "3.3.3.3"},
    "members": [{"name": "abcd", "state": "enabled", "remark": "", "expire_time": 0}]}})";
// Policy 8 has no filter and the gateway off, so its white list and two members show as "不限制" and
// "不使用"; init points forward 100 at it, giving "映射 1 条".
constexpr char kSecond[] = R"({"cmd": "put", "kind": "acls", "item": {
    "id": 8, "user_id": 1, "label": "second", "ip_filter": "disabled", "gateway": "disabled",
    "ip": {"white": "1.1.1.1", "black": ""},
    "members": [{"name": "m1"}, {"name": "m2"}]}})";

// Builds an Acl with the given modes and counts of white entries, black entries, members and
// forwards, for the cellTexts rows; only the counts matter, not the entries' values.
tunnel::Acl acl(char const* ipFilter, int white, int black, char const* gateway, int members, int forwards) {
    tunnel::Acl a;
    a.ip_filter = String::fromUtf8(ipFilter);
    a.gateway = String::fromUtf8(gateway);
    for (int i = 0; i < white; ++i)
        a.white.add(u"1.1.1.1");
    for (int i = 0; i < black; ++i)
        a.black.add(u"2.2.2.2");
    for (int i = 0; i < members; ++i)
        a.members.add(tunnel::AclMember());
    a.forwards = forwards;
    return a;
}

// The mailbox file in the client's data directory; refreshSent reads whether the page ran the
// refresh from whether this file is gone.
QString signalFile() { return toQString(tunnel::ClientConstants::DATA_DIR()) + "/svr.signal"; }

}  // namespace

// Needed so that tunnel::Acl can be a QTest data column in cellTexts_data.
Q_DECLARE_METATYPE(tunnel::Acl)

class AclManageWidgetTest : public QObject {
    Q_OBJECT

private:
    // Owns the test client and its cloud; the window is handed back to it in cleanupTestCase.
    std::unique_ptr<GuiClient> m_env;
    std::unique_ptr<MainWindow> m_window;

    AclManageWidget* page() { return m_window->aclWidget(); }
    QTableWidget* table() { return page()->findChild<QTableWidget*>("tableAcl"); }
    QPushButton* button(char const* name) { return page()->findChild<QPushButton*>(name); }
    QStringList row(int r) {
        QStringList cells;
        for (int c = 0; c < 4; ++c)
            cells << (table()->item(r, c) ? table()->item(r, c)->text() : QStringLiteral("<none>"));
        return cells;
    }
    // The names of all rows, from top to bottom.
    QStringList column0() {
        QStringList cells;
        for (int r = 0; r < table()->rowCount(); ++r)
            cells << row(r)[0];
        return cells;
    }

    // Takes either a QJsonObject or raw JSON text; both forms are used below.
    template <class Command>
    std::string command(Command const& command) {
        return gt::test::cloudCommand(m_env->cloud(), command);
    }

    void showPage() {
        // The window's slot is called by name through the meta-object, as its menu action would
        // call it; the page counts as shown once its slide has brought it to (0, 0).
        QMetaObject::invokeMethod(m_window.get(), "_on_actUtilAcl_triggered");
        QTRY_COMPARE(page()->pos(), QPoint(0, 0));
        QVERIFY(page()->isVisible());
    }
    // A left-over mailbox that "QvrSvr --refresh" removes.
    static void leaveSignalFile() {
        // Creates the file empty, or empties one left from before.
        QFile file(signalFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    // The file's absence is the sign: it goes only when the page ran the refresh.
    static bool refreshSent() { return !QFile::exists(signalFile()); }

private slots:
    void initTestCase() {
        m_env.reset(new GuiClient);
        GuiClient::saveAccount(GuiClient::NAME, GuiClient::PASSWORD);
        m_window = m_env->open();
        QVERIFY(m_window);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isLoggedIn(), kLoginMs);
        // The window starts the service program; the test wants none.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->svrControl()->isRunning(), kLoginMs);
        m_window->svrControl()->killConsole();
    }
    // Each test starts with kFirst and kSecond alone, forward 100 on policy 8, the page shown and
    // filled, recorded calls forgotten and the mailbox in place. forget and the mailbox come after
    // showPage, so the page's opening load counts for neither.
    void init() {
        // The two policies alone (loading a state would end the session).
        std::string const state = m_env->cloud().command("state");
        // The answer is "ok " followed by the state as JSON; substr(3) skips the prefix.
        QVERIFY(state.rfind("ok ", 0) == 0);
        for (QJsonValue const& stored : QJsonDocument::fromJson(QByteArray::fromStdString(state.substr(3)))
                                            .object()
                                            .value("acls")
                                            .toArray())
            QCOMPARE(command(QJsonObject{
                         {"cmd", "remove"}, {"kind", "acls"}, {"id", stored.toObject().value("id")}}),
                     std::string("ok"));
        QCOMPARE(command(kFirst), std::string("ok"));
        QCOMPARE(command(kSecond), std::string("ok"));
        Dictionary<Any> fields;
        fields.set(u"acl_id", Any(8LL));
        // Gives policy 8 its one forward, for the "映射 1 条" cell.
        QVERIFY(m_window->context()->apiClient()->modifyForward(100, fields));
        showPage();
        m_env->cloud().command("forget");
        leaveSignalFile();
    }
    void cleanup() {
        // Each test ends with the page closed and hidden before the cloud is reset.
        page()->closePage();
        QTRY_VERIFY(!page()->isVisible());
        m_env->cloud().command("clear");
        m_env->cloud().command("forget");
    }
    void cleanupTestCase() { m_env->reset(m_window); }

    // The rows show the rules: a list counts only when its mode is on, an empty list still shows
    // "0 条", members count only with the gateway on, a load of 0 or below shows "无", and mode
    // texts must match exactly, so "Enabled_White" and "ENABLED" read as off.
    void cellTexts_data() {
        QTest::addColumn<tunnel::Acl>("policy");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<QString>("load");
        QTest::newRow("list of a filter that is off") << acl("disabled", 3, 0, "disabled", 0, 0) << "不限制"
                                                      << "不使用"
                                                      << "无";
        QTest::newRow("empty white list") << acl("enabled_white", 0, 4, "enabled", 0, 2) << "白名单 0 条"
                                          << "成员 0 个"
                                          << "映射 2 条";
        QTest::newRow("black list") << acl("enabled_black", 1, 2, "disabled", 5, 1) << "黑名单 2 条"
                                    << "不使用"
                                    << "映射 1 条";
        QTest::newRow("unknown texts") << acl("Enabled_White", 1, 1, "ENABLED", 1, -3) << "不限制"
                                       << "不使用"
                                       << "无";
    }
    void cellTexts() {
        QFETCH(tunnel::Acl, policy);
        QFETCH(QString, filter);
        QFETCH(QString, gateway);
        QFETCH(QString, load);
        QCOMPARE(AclManageWidget::ipFilterText(policy), filter);
        QCOMPARE(AclManageWidget::gatewayText(policy), gateway);
        QCOMPARE(AclManageWidget::forwardsText(policy), load);
    }

    void tableShowsThePoliciesAndSlidesOut() {
        // The rows follow the stored order: kFirst, then kSecond.
        QCOMPARE(table()->rowCount(), 2);
        // The cloud's texts go into plain cells: markup shows as typed.
        QCOMPARE(row(0), QStringList({"<b>x</b>", "白名单 2 条", "成员 1 个", "无"}));
        QCOMPARE(row(1), QStringList({"second", "不限制", "不使用", "映射 1 条"}));
        QCOMPARE(table()->horizontalHeaderItem(0)->text(), "策略名称");
        QCOMPARE(table()->horizontalHeaderItem(3)->text(), "有效加载");
        // With nothing selected, only creating is possible.
        QVERIFY(!button("btnEdit")->isEnabled());
        QVERIFY(!button("btnDel")->isEnabled());
        QVERIFY(button("btnCreate")->isEnabled());
        table()->selectRow(1);
        QVERIFY(button("btnEdit")->isEnabled());
        QVERIFY(button("btnDel")->isEnabled());

        // Escape slides the page out; it hides when the slide ends.
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        // Right after Escape the page is still sliding, so it is still visible.
        QVERIFY(page()->isVisible());
        QTRY_VERIFY(!page()->isVisible());
        // Hiding the page clears the selection.
        QVERIFY(table()->selectedItems().isEmpty());
        // A second Escape with the page already hidden has nothing to do.
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QVERIFY(!page()->isVisible());
        QVERIFY(!refreshSent());
    }

    // A name of any length from the cloud reaches its cell cut: the table
    // lays a cell's whole text out to elide it on every paint.
    void aLongNameIsCutInItsCell() {
        // 20000 characters behind the markup, longer than either limit.
        QString const label = "<b>x</b> " + QString(20000, QChar(u'策')) + "end";
        QCOMPARE(command(QJsonObject{{"cmd", "put"},
                                     {"kind", "acls"},
                                     {"item", QJsonObject{{"id", 9}, {"user_id", 1}, {"label", label}}}}),
                 std::string("ok"));
        QVERIFY(page()->reload());
        QCOMPARE(table()->rowCount(), 3);
        // The cell holds CELL_CHARS - 1 characters and one ellipsis, CELL_CHARS in all.
        QCOMPARE(row(2), QStringList({label.left(tunnel::RowTexts::CELL_CHARS - 1) + QChar(0x2026), "不限制",
                                      "不使用", "无"}));
        // It is elided in its column: the tip shows it, as text, up to the
        // longer limit of tips.
        QCOMPARE(gt::test::shownText(table()->item(2, 0)->toolTip()),
                 label.left(tunnel::RowTexts::TIP_CHARS - 1) + QChar(0x2026));
        // The long row leaves the other rows as they were.
        QCOMPARE(row(1)[0], QString("second"));
    }

    void addingReloadsAndTellsTheService() {
        DialogWatcher script;
        script.then([](QDialog* editor) {
            // The editor is the first and only dialog: it is named and saved at once.
            editor->findChild<QLineEdit*>("editLabel")->setText("新策略");
            gt::test::click(editor, "btnOK");
        });
        QTest::mouseClick(button("btnCreate"), Qt::LeftButton);
        QTRY_VERIFY(script.done());
        QCOMPARE(script.seen().count(), 1);
        QCOMPARE(script.seen()[0].title, "编辑策略");
        QList<QJsonObject> const creates = cloudParams(m_env->cloud(), "create_acl");
        QCOMPARE(creates.count(), 1);
        // id -1 marks a create.
        QCOMPARE(creates[0].value("acl").toObject().value("id").toInteger(), -1);
        QCOMPARE(creates[0].value("acl").toObject().value("label").toString(), "新策略");
        QStringList const methods = cloudMethods(m_env->cloud());
        // indexOf finds the first call, so the list was read again after the create.
        QVERIFY2(methods.indexOf("enum_acls") > methods.indexOf("create_acl"), qPrintable(methods.join(",")));
        // The new row comes last, after the reload.
        QCOMPARE(column0(), QStringList({"<b>x</b>", "second", "新策略"}));
        QVERIFY(refreshSent());
    }

    void cancelledEditorChangesNothing() {
        DialogWatcher script;
        script.then([](QDialog* editor) { gt::test::click(editor, "btnCancel"); });
        QTest::mouseClick(button("btnCreate"), Qt::LeftButton);
        QTRY_VERIFY(script.done());
        // filter("acl") keeps every method whose name contains "acl", reads included; none was
        // called.
        QCOMPARE(cloudMethods(m_env->cloud()).filter("acl"), QStringList());
        QVERIFY(!refreshSent());
    }

    void doubleClickEditsThatPolicy() {
        QString shown;
        DialogWatcher script;
        script.then([&](QDialog* editor) {
            QLineEdit* label = editor->findChild<QLineEdit*>("editLabel");
            shown = label->text();
            label->setText("renamed");
            gt::test::click(editor, "btnOK");
        });
        QRect const rect = table()->visualItemRect(table()->item(1, 0));
        // The single click selects the row before the double click opens the editor on it.
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        QTest::mouseDClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        QTRY_VERIFY(script.done());
        // The editor opened on row 1's policy, "second".
        QCOMPARE(shown, "second");
        QList<QJsonObject> const modifies = cloudParams(m_env->cloud(), "modify_acl");
        QCOMPARE(modifies.count(), 1);
        QCOMPARE(modifies[0].value("acl_id").toInteger(), 8);
        QStringList const methods = cloudMethods(m_env->cloud());
        QVERIFY(methods.indexOf("enum_acls") > methods.indexOf("modify_acl"));
        QCOMPARE(column0(), QStringList({"<b>x</b>", "renamed"}));
        QVERIFY(refreshSent());
    }

    void deletingAsksReloadsAndTellsTheServiceNothing() {
        table()->selectRow(0);
        DialogWatcher script;
        // The first click's question is answered No, the second's Yes.
        script.then(DialogWatcher::no()).then(DialogWatcher::yes());
        QTest::mouseClick(button("btnDel"), Qt::LeftButton);
        // After the No, nothing was sent.
        QVERIFY(cloudParams(m_env->cloud(), "remove_acl").isEmpty());
        QTest::mouseClick(button("btnDel"), Qt::LeftButton);
        QTRY_VERIFY(script.done());
        QCOMPARE(script.seen()[0].title, "删除访问策略");
        QCOMPARE(script.seen()[0].text, "该访问策略删除后，配置不可恢复。确认删除？");
        QList<QJsonObject> const removes = cloudParams(m_env->cloud(), "remove_acl");
        QCOMPARE(removes.count(), 1);
        QCOMPARE(removes[0].value("acl_id").toInteger(), 7);
        // The list was read again without policy 7.
        QCOMPARE(column0(), QStringList{"second"});
        // Deleting leaves the mailbox in place: the service is not told.
        QVERIFY(!refreshSent());
        // The row that moved up is not selected in the deleted one's place.
        QVERIFY(table()->selectedItems().isEmpty());
        QVERIFY(!button("btnDel")->isEnabled());
        QVERIFY(!button("btnEdit")->isEnabled());
    }

    void refusedDeletionShowsTheReasonAndKeepsTheRows() {
        // The markup and the & show in the warning as they are.
        QString const reason = QStringLiteral("<b>在用</b> & loaded");
        QCOMPARE(command(QJsonObject{{"cmd", "fault"},
                                     {"kind", "rpc_error"},
                                     {"code", 203},
                                     {"message", reason},
                                     {"method", "remove_acl"},
                                     {"times", 1}}),
                 std::string("ok"));
        table()->selectRow(1);
        DialogWatcher script;
        // The deletion question is answered Yes, then the warning OK.
        script.then(DialogWatcher::yes()).then(DialogWatcher::ok());
        QTest::mouseClick(button("btnDel"), Qt::LeftButton);
        QTRY_VERIFY(script.done());
        QCOMPARE(script.seen().count(), 2);
        QCOMPARE(script.seen()[1].title, "未能删除");
        QCOMPARE(script.seen()[1].text, reason);
        // No list reload follows a refused deletion.
        QCOMPARE(cloudMethods(m_env->cloud()).filter("enum_acls"), QStringList());
        QCOMPARE(column0(), QStringList({"<b>x</b>", "second"}));
    }

    void failedReloadKeepsTheRows() {
        // Closed first, so that showPage fills the table again when it opens.
        page()->closePage();
        QTRY_VERIFY(!page()->isVisible());
        // Removed in the cloud only; the table still shows it.
        QCOMPARE(command(R"({"cmd": "remove", "kind": "acls", "id": 7})"), std::string("ok"));
        QCOMPARE(command(R"({"cmd": "fault", "kind": "rpc_error", "code": 500, "message": "busy",
                            "method": "enum_acls", "times": 1})"),
                 std::string("ok"));
        DialogWatcher script;
        script.then(DialogWatcher::ok());
        // The read fails, so showPage warns and returns false, and the rows from before stay.
        QVERIFY(!page()->showPage());
        QTRY_VERIFY(script.done());
        QCOMPARE(script.seen()[0].title, "未能刷新");
        QCOMPARE(column0(), QStringList({"<b>x</b>", "second"}));
        // The next read succeeds and drops policy 7.
        QVERIFY(page()->reload());
        QCOMPARE(column0(), QStringList{"second"});
    }

    void rowsStandForThePolicyTheyShow() {
        // The store is refreshed elsewhere after the table was filled.
        Array<tunnel::Acl> const shown = m_window->aclManager()->acls();
        Array<tunnel::Acl> reversed;
        reversed.add(shown[1]);
        reversed.add(shown[0]);
        // The store now lists 8 then 7, while the table still shows 7 first.
        m_window->aclManager()->setAcls(reversed);
        // Row 0 still shows policy 7, and 7 is what gets removed, not the store's first entry.
        table()->selectRow(0);
        DialogWatcher script;
        script.then(DialogWatcher::yes());
        QTest::mouseClick(button("btnDel"), Qt::LeftButton);
        QTRY_VERIFY(script.done());
        QList<QJsonObject> const removes = cloudParams(m_env->cloud(), "remove_acl");
        QCOMPARE(removes.count(), 1);
        QCOMPARE(removes[0].value("acl_id").toInteger(), 7);

        // A row whose policy is no longer stored does nothing.
        Array<tunnel::Acl> none;
        // With an empty store, row 0 now stands for a policy that is not stored.
        m_window->aclManager()->setAcls(none);
        table()->selectRow(0);
        // A watcher with no steps: any dialog that appeared would be recorded as seen.
        DialogWatcher quiet;
        QTest::mouseClick(button("btnDel"), Qt::LeftButton);
        QTest::mouseClick(button("btnEdit"), Qt::LeftButton);
        // A short wait, so that a dialog raised late would still be seen.
        QTest::qWait(100);
        QVERIFY(quiet.seen().isEmpty());
    }
};

GT_GUI_CLIENT_TEST_MAIN(AclManageWidgetTest)
#include "AclManageWidget_test.moc"
