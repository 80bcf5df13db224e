// The gateway member dialog: its expiry texts and days rule at fixed times
// (the tests run in UTC+8), adding with its checks and masked password,
// deleting in order, the row actions and the context menu, driven through
// the dialog's own input and message boxes.
#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>
#include <functional>

#include "app/RowTexts.h"
#include "app/gui/AclMemberDialog.h"
#include "app/gui/GuiUtil.h"
#include "support/DialogWatcher.h"
#include "support/GuiTest.h"

using gt::core::Array;
using gt::core::DateTime;
using gt::core::String;
using gt::test::DialogWatcher;
using tunnel::AclMember;

namespace {

// 2024-03-10 12:00:00 in UTC+8, and that day's local midnight.
constexpr long long kNoon = 1710043200;
// Local midnight of kNoon's day lies 43200 seconds (twelve hours) before it, so rows can put the
// same expiry half a day or a whole day away.
constexpr long long kMidnight = 1710000000;
// Seconds in one day, used for every whole-day offset from kNoon or kMidnight.
constexpr long long kDay = 86400;
// Echo modes as the watcher records them for input boxes: plain for names, days and remarks,
// masked for passwords; message boxes record -1.
constexpr int kInput = QLineEdit::Normal;
constexpr int kMasked = QLineEdit::Password;

// Builds a member from UTF-8 texts; the default expiry of 0 is the value the rows show as 永不过期.
AclMember member(char const* name, char const* state = "enabled", long long expire = 0) {
    AclMember m;
    m.name = String::fromUtf8(name);
    m.state = String::fromUtf8(state);
    m.expire_time = DateTime(expire);
    return m;
}

// Names in list order, so a comparison checks both which members remain and that their order is
// kept.
QStringList names(Array<AclMember> const& members) {
    QStringList list;
    for (AclMember const& m : members)
        list << toQString(m.name);
    return list;
}

// Midnight today plus days, as the dialog computes it now.
long long fromToday(int days) { return DateTime::now().date().seconds() + days * kDay; }

}  // namespace

// Each test drives a real AclMemberDialog through run: its first step acts on the open dialog and
// later steps answer, in order, the boxes that action raises.
class AclMemberDialogTest : public QObject {
    Q_OBJECT

private:
    // Runs the dialog on members with body acting on it from inside its
    // loop (the dialog closes after it) and prompts answering the boxes
    // body makes it show. Returns the script for its notes.
    std::unique_ptr<DialogWatcher> run(Array<AclMember>* members, std::function<void(AclMemberDialog*)> body,
                                       QList<DialogWatcher::Step> const& prompts = {}) {
        // The dialog lives on this frame; exec blocks until the body's close, so the reference
        // captures in the steps stay valid.
        AclMemberDialog dialog(nullptr);
        // The watcher must exist before exec so that its first step fires when the dialog itself
        // is shown inside the loop.
        auto script = std::make_unique<DialogWatcher>();
        // The dialog is the first box seen, which is why tests read their prompts from seen()[1]
        // on.
        script->then([&](QDialog*) {
            body(&dialog);
            dialog.close();
        });
        // The prompts are queued behind the body's step and are consumed one per box, in the order
        // the body makes the boxes appear.
        for (DialogWatcher::Step const& step : prompts)
            script->then(step);
        dialog.exec(members);
        // QVERIFY and QCOMPARE expand to a bare return, which cannot compile in a function
        // returning a pointer; the lambda takes that return, the failure is still recorded, and
        // the script is still handed back.
        [&] { QVERIFY2(script->done(), qPrintable(script->titles())); }();
        [&] { QCOMPARE(script->unexpected(), 0); }();
        return script;
    }

    // Found by object name; callers dereference the result directly.
    static QTableWidget* table(AclMemberDialog* dialog) {
        return dialog->findChild<QTableWidget*>("tableMember");
    }
    static QString cell(AclMemberDialog* dialog, int row, int column) {
        QTableWidgetItem* item = table(dialog)->item(row, column);
        return item ? item->text() : QStringLiteral("<none>");
    }
    // Making a row current is what shows the delete button and enables the row actions in these
    // tests.
    static void select(AclMemberDialog* dialog, int row) { table(dialog)->setCurrentCell(row, 0); }
    // Searches the first QMenu child, the row context menu, by its shown text; it returns null
    // when no action matches.
    static QAction* action(AclMemberDialog* dialog, QString const& text) {
        for (QAction* a : dialog->findChild<QMenu*>()->actions())
            if (a->text() == text) return a;
        return nullptr;
    }

private slots:
    void initTestCase() { gt::test::filterQtMessages(); }

    void expiryText_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<qlonglong>("expire");
        QTest::addColumn<qlonglong>("now");
        QTest::addColumn<QString>("text");
        // An expiry of 0 reads as never when the state is enabled and also when the state is
        // empty.
        QTest::newRow("never") << "enabled" << 0LL << kNoon << "永不过期";
        QTest::newRow("no state, never") << "" << 0LL << kNoon << "永不过期";
        // A disabled state shows 停用 whatever the expiry, dated or not.
        QTest::newRow("disabled with a date") << "disabled" << kNoon + 5 * kDay << kNoon << "停用";
        QTest::newRow("disabled, never") << "disabled" << 0LL << kNoon << "停用";
        // An expiry already past shows its date with 已到期 instead of a day count, even one second
        // past.
        QTest::newRow("a second ago") << "enabled" << kNoon - 1 << kNoon << "2024-03-10 已到期";
        QTest::newRow("long ago") << "enabled" << 86400LL << kNoon << "1970-01-02 已到期";
        // The shown count is the remaining seconds divided by a day and rounded down: 0 and 36000
        // seconds give 0天, 1.5 days at kNoon gives 1天, 2 days at kMidnight gives 2天.
        QTest::newRow("right now") << "enabled" << kNoon << kNoon << "2024-03-10 0天";
        QTest::newRow("ten hours") << "enabled" << kNoon + 36000 << kNoon << "2024-03-10 0天";
        QTest::newRow("one and a half days")
            << "enabled" << kMidnight + 2 * kDay << kNoon << "2024-03-12 1天";
        QTest::newRow("two days at midnight")
            << "enabled" << kMidnight + 2 * kDay << kMidnight << "2024-03-12 2天";
        QTest::newRow("a thousand days")
            << "enabled" << kMidnight + 1000 * kDay << kNoon << "2026-12-05 999天";
    }
    void expiryText() {
        QFETCH(QString, state);
        QFETCH(qlonglong, expire);
        QFETCH(qlonglong, now);
        QFETCH(QString, text);
        AclMember m = member("abcd", state.toUtf8().constData(), expire);
        // expiryText takes the current time as an argument, so these rows do not depend on the
        // clock.
        QCOMPARE(AclMemberDialog::expiryText(m, DateTime(now)), text);
    }

    void expiryFromDays_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<qlonglong>("now");
        QTest::addColumn<qlonglong>("expire");
        // Blank, zero, negative, over 999, non-numeric and beyond int answers all give 0, meaning
        // never.
        QTest::newRow("blank") << "" << kNoon << 0LL;
        QTest::newRow("zero") << "0" << kNoon << 0LL;
        QTest::newRow("negative") << "-5" << kNoon << 0LL;
        QTest::newRow("a thousand") << "1000" << kNoon << 0LL;
        QTest::newRow("no digits") << "abc" << kNoon << 0LL;
        QTest::newRow("beyond int") << "99999999999" << kNoon << 0LL;
        // A valid answer n gives local midnight plus n + 1 days, wherever in the day now falls:
        // "1" at kNoon, at kMidnight and one second before the next midnight all give kMidnight +
        // 2 days.
        QTest::newRow("one") << "1" << kNoon << kMidnight + 2 * kDay;
        QTest::newRow("one at midnight") << "1" << kMidnight << kMidnight + 2 * kDay;
        QTest::newRow("one a second before midnight") << "1" << kMidnight + kDay - 1 << kMidnight + 2 * kDay;
        // Leading blanks and a plus sign are accepted, and digits followed by text count only the
        // digits: "  +7" gives 8 days past kMidnight and "12天" gives 13.
        QTest::newRow("blanks and sign") << "  +7" << kNoon << kMidnight + 8 * kDay;
        QTest::newRow("digits then text") << "12天" << kNoon << kMidnight + 13 * kDay;
        // 999 is the largest count accepted; it gives kMidnight + 1000 days.
        QTest::newRow("largest") << "999" << kNoon << kMidnight + 1000 * kDay;
    }
    void expiryFromDays() {
        QFETCH(QString, answer);
        QFETCH(qlonglong, now);
        QFETCH(qlonglong, expire);
        QCOMPARE(AclMemberDialog::expiryFromDays(fromQString(answer), DateTime(now)).seconds(), expire);
    }

    void passwordDigestIsMd5OfUtf8() {
        // The expected digests are fixed hex strings; the second input covers non-ASCII text and a
        // blank.
        QCOMPARE(toQString(AclMemberDialog::passwordDigest("secret")), "5eb65d433a752f20d1da4eb86c784c8a");
        QCOMPARE(toQString(AclMemberDialog::passwordDigest("密码 1")), "1ed10997f3b582cf466bf2482fa63ca6");
    }

    void addingTrimsTheNameMasksThePasswordAndSetsTheExpiry() {
        Array<AclMember> members;
        members.add(member("old-member"));
        bool tipHiddenAtOpen = false;
        bool tipShownAfter = false;
        QString expiryCell;
        // The expiry for a 1-day answer is fromToday(2); it is taken both before and after the run
        // because midnight may pass during it.
        long long const before = fromToday(2);
        auto script = run(&members,
                          [&](AclMemberDialog* dialog) {
                              tipHiddenAtOpen = !dialog->findChild<QLabel*>("labelTip")->isVisible();
                              // The click opens the whole chain of boxes answered by the prompts
                              // below: a padded name, an empty password (refused, notice
                              // acknowledged), a second password, then 1 day.
                              gt::test::click(dialog, "btnAdd");
                              tipShownAfter = dialog->findChild<QLabel*>("labelTip")->isVisible();
                              expiryCell = cell(dialog, 1, 1);
                          },
                          {DialogWatcher::type("  abcd  "), DialogWatcher::type(""), DialogWatcher::ok(),
                           DialogWatcher::type("secret"), DialogWatcher::type("1")});
        long long const after = fromToday(2);

        QCOMPARE(names(members), QStringList({"old-member", "abcd"}));
        AclMember const& added = members[1];
        QCOMPARE(toQString(added.pwd), "5eb65d433a752f20d1da4eb86c784c8a");
        QCOMPARE(toQString(added.state), "enabled");
        QCOMPARE(toQString(added.remark), "");
        // Either bound matches, depending on which side of midnight the add happened.
        QVERIFY(added.expire_time.seconds() == before || added.expire_time.seconds() == after);
        // With the expiry at midnight plus two days, any moment after midnight shows 1天 and
        // exactly midnight shows 2天.
        QVERIFY2(expiryCell.endsWith(" 1天") || expiryCell.endsWith(" 2天"), qPrintable(expiryCell));
        // Adding leaves the existing member's password empty.
        QVERIFY(members[0].pwd.isEmpty());
        QVERIFY(tipHiddenAtOpen);
        QVERIFY(tipShownAfter);

        QList<DialogWatcher::Seen> const& seen = script->seen();
        // Six boxes are seen: the dialog, then the five prompts, so expected[i] matches seen[i +
        // 1].
        QCOMPARE(seen.count(), 6);
        struct Expected {
            char const* title;
            char const* text;
            int echo;
        } const expected[] = {
            {"添加成员", "新账号（字母与数字，长度4至24位）：", kInput},
            {"密码", "请输入密码：", kMasked},
            {"添加成员", "请输入密码", -1},
            {"密码", "请输入密码：", kMasked},
            {"到期时间", "请输入到期天数（留空则永不到期）：", kInput},
        };
        // The refused empty password raises a message box titled 添加成员 between the two masked
        // password boxes.
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(seen[i + 1].title, QString::fromUtf8(expected[i].title));
            QCOMPARE(seen[i + 1].text, QString::fromUtf8(expected[i].text));
            QCOMPARE(seen[i + 1].echo, expected[i].echo);
        }
    }

    void addingRefusesBadNamesAndAddsNothingWhenCancelled_data() {
        // "-" stands for cancelling that box instead of typing into it.
        QTest::addColumn<QStringList>("answers");  // "-" cancels that box
        QTest::addColumn<QStringList>("notices");
        // Three characters is too short and 25 too long; ABCD is refused as taken because of the
        // existing abcd.
        QTest::newRow("short, long, taken, then cancel")
            << QStringList{"abc", QString(25, 'x'), "ABCD", "-"}
            << QStringList{"请输入有效的账号格式", "请输入有效的账号格式", "账号已存在"};
        // The name is trimmed to "ab" before its length is checked, so it is refused as too short.
        QTest::newRow("blanks only count as nothing")
            << QStringList{"    ab    ", "-"} << QStringList{"请输入有效的账号格式"};
        QTest::newRow("cancel at the password") << QStringList{"newer", "-"} << QStringList{};
        QTest::newRow("cancel at the expiry") << QStringList{"newer", "pw", "-"} << QStringList{};
    }
    void addingRefusesBadNamesAndAddsNothingWhenCancelled() {
        QFETCH(QStringList, answers);
        QFETCH(QStringList, notices);
        Array<AclMember> members;
        members.add(member("abcd"));
        QList<DialogWatcher::Step> prompts;
        // Each answer is one box; the first notices.count() answers are each followed by an OK for
        // the notice their refusal raises.
        for (int i = 0; i < answers.count(); ++i) {
            prompts << (answers[i] == "-" ? DialogWatcher::cancel() : DialogWatcher::type(answers[i]));
            if (i < notices.count()) prompts << DialogWatcher::ok();
        }
        bool tipHidden = false;
        auto script = run(
            &members,
            [&](AclMemberDialog* dialog) {
                gt::test::click(dialog, "btnAdd");
                // Nothing was added, so the tip that appears after a successful add stays hidden.
                tipHidden = !dialog->findChild<QLabel*>("labelTip")->isVisible();
            },
            prompts);
        QCOMPARE(names(members), QStringList{"abcd"});
        QVERIFY(tipHidden);
        QStringList shown;
        for (DialogWatcher::Seen const& s : script->seen())
            if (s.className == "MessageDialog") shown << s.text;
        QCOMPARE(shown, notices);
    }

    // A member's name and remark from the cloud reach their cells cut, and
    // the members keep them whole.
    void longTextsAreCutInTheirCells() {
        // Both texts are far longer than RowTexts::CELL_CHARS.
        QString const name = QString(20000, QChar(u'n'));
        QString const remark = QString(20000, QChar(u'备'));
        Array<AclMember> members;
        members.add(member("short"));
        members.add(member(name.toUtf8().constData()));
        members[1].remark = fromQString(remark);
        QStringList rows;
        run(&members, [&](AclMemberDialog* dialog) {
            for (int row = 0; row < table(dialog)->rowCount(); ++row)
                rows << cell(dialog, row, 0) + "|" + cell(dialog, row, 2);
        });
        // A cut cell holds CELL_CHARS - 1 characters followed by this ellipsis, CELL_CHARS
        // characters in all.
        QString const ellipsis(QChar(0x2026));
        int const cut = tunnel::RowTexts::CELL_CHARS;
        QCOMPARE(rows, QStringList({"short|",
                                    name.left(cut - 1) + ellipsis + "|" + remark.left(cut - 1) + ellipsis}));
        // Only the cell is cut; the member still holds all 20000 characters.
        QCOMPARE(names(members)[1], name);
    }

    void deletingKeepsTheOrderOfTheOthers() {
        Array<AclMember> members;
        members.add(member("first"));
        members.add(member("second"));
        members.add(member("third"));
        bool delHiddenAtOpen = false;
        bool delShownOnSelection = false;
        QStringList afterNo;
        QStringList rows;
        auto script = run(&members,
                          [&](AclMemberDialog* dialog) {
                              delHiddenAtOpen = !dialog->findChild<QPushButton*>("btnDel")->isVisible();
                              select(dialog, 1);
                              delShownOnSelection = dialog->findChild<QPushButton*>("btnDel")->isVisible();
                              // The first click is answered No and the second Yes, so afterNo
                              // shows that declining removes nothing.
                              gt::test::click(dialog, "btnDel");
                              afterNo = names(members);
                              gt::test::click(dialog, "btnDel");
                              for (int row = 0; row < table(dialog)->rowCount(); ++row)
                                  rows << cell(dialog, row, 0);
                          },
                          {DialogWatcher::no(), DialogWatcher::yes()});
        QVERIFY(delHiddenAtOpen);
        QVERIFY(delShownOnSelection);
        QCOMPARE(afterNo, QStringList({"first", "second", "third"}));
        QCOMPARE(names(members), QStringList({"first", "third"}));
        QCOMPARE(rows, QStringList({"first", "third"}));
        // seen[1] is the first confirmation box, the one answered No.
        QCOMPARE(script->seen()[1].title, "删除成员");
        QCOMPARE(script->seen()[1].text.trimmed(), "成员删除后，将在策略保存时生效。确认删除？");
    }

    void deletingTheOnlyMemberLeavesAnEmptyTableWithTheTip() {
        Array<AclMember> members;
        members.add(member("only"));
        int rowsAfter = -1;
        bool tipShown = false;
        run(&members,
            [&](AclMemberDialog* dialog) {
                select(dialog, 0);
                // The QVERIFY returns from the lambda if the action is missing, so trigger is
                // never called on null.
                QVERIFY(action(dialog, "删除"));
                action(dialog, "删除")->trigger();
                rowsAfter = table(dialog)->rowCount();
                tipShown = dialog->findChild<QLabel*>("labelTip")->isVisible();
            },
            {DialogWatcher::yes()});
        // The Yes removes the member from the list itself, not only its row.
        QVERIFY(members.isEmpty());
        QCOMPARE(rowsAfter, 0);
        QVERIFY(tipShown);
    }

    void rowActionsChangePasswordExpiryAndRemark() {
        Array<AclMember> members;
        members.add(member("first"));
        members.add(member("second", "disabled", kNoon));
        QString remarkCell;
        QString stateCell;
        auto script =
            run(&members,
                [&](AclMemberDialog* dialog) {
                    // Read before any action so it shows how the disabled member was displayed at
                    // open.
                    stateCell = cell(dialog, 1, 1);
                    select(dialog, 0);
                    // An empty password is refused with a notice and the box comes again; then 新密码
                    // is accepted; next the remark is typed as given.
                    action(dialog, "重设密码")->trigger();
                    action(dialog, "备注")->trigger();
                    remarkCell = cell(dialog, 0, 2);
                    // A double click on a row asks for its expiry.
                    QTableWidget* t = table(dialog);
                    QRect const rect = t->visualItemRect(t->item(0, 1));
                    // The single click makes row 0 current before the double click, which opens
                    // that row's expiry box, answered 3 days.
                    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
                    QTest::mouseDClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
                    QTest::mouseRelease(t->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
                    // Row 1's expiry is answered with a blank, which turns its kNoon expiry into
                    // never.
                    select(dialog, 1);
                    action(dialog, "到期时间")->trigger();
                },
                {DialogWatcher::type(""), DialogWatcher::ok(), DialogWatcher::type("新密码"),
                 DialogWatcher::type("<b>note</b>"), DialogWatcher::type("3"), DialogWatcher::type("")});

        QCOMPARE(toQString(members[0].pwd), toQString(AclMemberDialog::passwordDigest("新密码")));
        QCOMPARE(toQString(members[0].remark), "<b>note</b>");
        QCOMPARE(remarkCell, "<b>note</b>");
        // Three days gives fromToday(4); fromToday(3) covers the day changing between the action
        // and this check.
        QVERIFY(members[0].expire_time.seconds() == fromToday(4) ||
                members[0].expire_time.seconds() == fromToday(3));
        // No action changes a state; a blank expiry means never.
        QCOMPARE(toQString(members[1].state), "disabled");
        QCOMPARE(members[1].expire_time.seconds(), 0LL);
        QCOMPARE(stateCell, "停用");
        QVERIFY(members[1].pwd.isEmpty());

        QList<DialogWatcher::Seen> const& seen = script->seen();
        // Seven boxes: the dialog, two password boxes with the notice between them, the remark,
        // and two expiry boxes.
        QCOMPARE(seen.count(), 7);
        QCOMPARE(seen[1].title, "重设密码");
        QCOMPARE(seen[1].echo, kMasked);
        QCOMPARE(seen[2].title, "重设密码");
        QCOMPARE(seen[2].text, "请输入密码");
        QCOMPARE(seen[3].echo, kMasked);
        QCOMPARE(seen[4].title, "备注");
        QCOMPARE(seen[4].echo, kInput);
        QCOMPARE(seen[5].title, "到期时间");
        QCOMPARE(seen[6].title, "到期时间");
    }

    void contextMenuOnlyOverAMember() {
        Array<AclMember> members;
        members.add(member("first"));
        bool menuWithoutRow = true;
        bool menuWithRow = false;
        run(&members, [&](AclMemberDialog* dialog) {
            QTableWidget* t = table(dialog);
            QMenu* menu = dialog->findChild<QMenu*>();
            // The menu exists before any right click and holds four actions.
            QCOMPARE(menu->actions().count(), 4);
            auto rightClick = [t] {
                // The same viewport point is used both times; only whether a row is current
                // differs, and the menu opens only in the second case.
                QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                                        t->viewport()->mapToGlobal(QPoint(10, 10)));
                QApplication::sendEvent(t->viewport(), &event);
            };
            rightClick();
            menuWithoutRow = menu->isVisible();
            select(dialog, 0);
            rightClick();
            menuWithRow = menu->isVisible();
            // The menu is closed so that the run's close of the dialog follows.
            menu->close();
        });
        QVERIFY(!menuWithoutRow);
        QVERIFY(menuWithRow);
    }

    void actionsOutsideARunDoNothing() {
        AclMemberDialog dialog(nullptr);
        // No list: exec returns at once and shows nothing.
        dialog.exec(nullptr);
        QVERIFY(!dialog.isVisible());
        // The watcher is created after exec, so it records only boxes the following calls might
        // raise.
        DialogWatcher script;
        action(&dialog, "删除")->trigger();
        action(&dialog, "备注")->trigger();
        // The slots are called by name, as the buttons would call them.
        QMetaObject::invokeMethod(&dialog, "on_btnAdd_clicked");
        QMetaObject::invokeMethod(&dialog, "on_btnDel_clicked");
        // Waiting lets any box the calls raised through the event loop appear before the check.
        QTest::qWait(50);
        QVERIFY(script.seen().isEmpty());
    }
};

GT_GUI_TEST_MAIN(AclMemberDialogTest)
#include "AclMemberDialog_test.moc"
