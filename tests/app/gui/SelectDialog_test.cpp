/*
 * Tests SelectDialog::select, which shows a titled prompt with a combo box of entries and returns
 * the chosen index or -1. Most cases go through choose(), which arms a callback for when the box
 * is shown, records into a Seen what it displays, and then runs a step that clicks a button or
 * presses a key to end the modal loop inside select(). Further cases check that names from the
 * cloud are shown as plain text, that an empty list never opens the box, that cancelling empties
 * the list, and how item height, long entries and the popup look.
 */
#include "app/gui/SelectDialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "app/gui/GuiUtil.h"
#include "app/gui/UiScale.h"
#include "support/GuiTest.h"
#include "support/ShownText.h"

namespace {

// What the box showed when it opened, filled in by choose(). The defaults are values a combo box
// cannot report (its current index is -1 or more, its count 0 or more), so a callback that never
// ran fails the comparisons.
struct Seen {
    int current = -2;
    int count = -1;
    QString title, prompt;
    bool focused = false;
    QSize hint;
};

// Returns what select() returns; the step must end the dialog, or select() never returns.
int choose(SelectDialog& box, QStringList const& items, int current,
           std::function<void(QDialog&, QComboBox*)> step, Seen* seen = nullptr) {
    gt::test::whenShown(&box, [&] {
        QComboBox* combo = box.findChild<QComboBox*>("comboBox");
        if (seen) {
            seen->current = combo->currentIndex();
            seen->count = combo->count();
            seen->title = box.findChild<QLabel*>("labelTitle")->text();
            seen->prompt = box.findChild<QLabel*>("labelMsg")->text();
            seen->focused = box.focusWidget() == combo;
            // Row 0's size hint is what the box set for its entries; an empty combo leaves the
            // hint invalid.
            if (combo->count() > 0) seen->hint = combo->itemData(0, Qt::SizeHintRole).toSize();
        }
        step(box, combo);
    });
    // The fixed title and prompt here are the texts choices() expects to see in the labels.
    return box.select(QStringLiteral("移动到其他设备"), QStringLiteral("将该映射移动到："), items, current);
}

}  // namespace

class SelectDialogTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { gt::test::filterQtMessages(); }
    // The factor is set back after each case, so the 1.25 of itemHeightFollowsTheScale reaches no
    // later case.
    void cleanup() { UiScale::setFactor(0); }

    void choices() {
        QStringList const three = {QStringLiteral("设备一"), QStringLiteral("设备二"),
                                   QStringLiteral("设备三")};
        struct Case {
            char const* name;
            QStringList items;
            int current;
            std::function<void(QDialog&, QComboBox*)> step;
            // With three items, a current of 7 or -3 is out of range, so nothing is selected (-1)
            // and OK also returns -1.
            int shown;  // the entry selected when the box opened
            int result;
        } const cases[] = {
            {"one item, OK",
             {QStringLiteral("only")},
             0,
             [](QDialog& b, QComboBox*) { gt::test::click(&b, "btn_1"); },
             0,
             0},
            {"preselection kept", three, 2, [](QDialog& b, QComboBox*) { gt::test::click(&b, "btn_1"); }, 2,
             2},
            {"changed choice", three, 0,
             [](QDialog& b, QComboBox* c) {
                 // The choice moves to 1 after the box opened at 0, so shown stays 0 while the
                 // result is 1.
                 c->setCurrentIndex(1);
                 gt::test::click(&b, "btn_1");
             },
             0, 1},
            {"Enter accepts", three, 1, [](QDialog& b, QComboBox*) { QTest::keyClick(&b, Qt::Key_Return); },
             1, 1},
            {"beyond the list: none, OK gives -1", three, 7,
             [](QDialog& b, QComboBox*) { gt::test::click(&b, "btn_1"); }, -1, -1},
            {"negative: none", three, -3, [](QDialog& b, QComboBox*) { gt::test::click(&b, "btn_1"); }, -1,
             -1},
            {"cancel", three, 1, [](QDialog& b, QComboBox*) { gt::test::click(&b, "btn_2"); }, 1, -1},
            {"close", three, 1, [](QDialog& b, QComboBox*) { gt::test::click(&b, "btnClose"); }, 1, -1},
            {"Escape", three, 1, [](QDialog& b, QComboBox*) { QTest::keyClick(&b, Qt::Key_Escape); }, 1, -1},
        };
        for (auto const& c : cases) {
            SelectDialog box;
            Seen seen;
            QVERIFY2(choose(box, c.items, c.current, c.step, &seen) == c.result, c.name);
            QVERIFY2(seen.current == c.shown, c.name);
            QCOMPARE(seen.count, c.items.size());
            QCOMPARE(seen.title, QStringLiteral("移动到其他设备"));
            QCOMPARE(seen.prompt, QStringLiteral("将该映射移动到："));
            QVERIFY2(seen.focused, c.name);
            // At the default scale each entry is 28 pixels high; itemHeightFollowsTheScale checks
            // 28 × 1.25 = 35.
            QCOMPARE(seen.hint, QSize(0, 28));
        }
    }

    void textsAreShownAsWritten() {
        // A device's or policy's name comes from the cloud: markup in it is
        // never read (an <img> would make the label load the path it names).
        QString const markup = QStringLiteral("<img src=\"/nonexistent/quorvane.png\">");
        SelectDialog box;
        QList<QLabel*> labels;
        QString entry;
        gt::test::whenShown(&box, [&] {
            labels = {box.findChild<QLabel*>("labelTitle"), box.findChild<QLabel*>("labelMsg")};
            entry = box.findChild<QComboBox*>("comboBox")->currentText();
            // Cancelling is enough to end select(); this case only reads what the labels and entry
            // hold.
            gt::test::click(&box, "btn_2");
        });
        box.select(markup + QStringLiteral("标题"), markup + QStringLiteral("将该映射移动到："), {markup}, 0);
        QCOMPARE(labels.size(), 2);
        QCOMPARE(labels[0]->text(), markup + QStringLiteral("标题"));
        QCOMPARE(labels[1]->text(), markup + QStringLiteral("将该映射移动到："));
        for (QLabel* label : labels)
            QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(entry, markup);
    }

    void emptyListShowsNothing() {
        SelectDialog box;
        bool shown = false;
        gt::test::whenShown(
            &box,
            [&] {
                shown = true;
                box.close();
            },
            200);
        QCOMPARE(box.select(QStringLiteral("t"), QStringLiteral("p"), {}, 0), -1);
        // Gives a show that was still pending a chance to run before the check that the box never
        // appeared.
        QTest::qWait(50);
        QVERIFY(!shown);
    }

    void cancelClearsTheList() {
        SelectDialog box;
        choose(box, {QStringLiteral("a"), QStringLiteral("b")}, 0,
               [](QDialog& b, QComboBox*) { gt::test::click(&b, "btn_2"); });
        // After a cancel the box keeps no entries from the last call.
        QCOMPARE(box.findChild<QComboBox*>("comboBox")->count(), 0);
    }

    void itemHeightFollowsTheScale() {
        UiScale::setFactor(1.25);
        SelectDialog box;
        Seen seen;
        choose(
            box, {QStringLiteral("a")}, 0, [](QDialog& b, QComboBox*) { gt::test::click(&b, "btn_1"); },
            &seen);
        QCOMPARE(seen.hint, QSize(0, 35));
    }

    // A long entry (a device name of 48 characters) is cut with "…" in the
    // closed box and in the list, which stays within the box; it is whole in
    // its tip and as the entry's text, and the choice answers with its index.
    void aLongEntryIsCutWithTheWholeTextAsTip() {
        // The leading "<b>x</b> " checks that the tip shows the markup literally; the 48 wide
        // characters make the name too long for the box.
        QString const name = QStringLiteral("<b>x</b> ") + QString(48, QChar(u'长'));
        SelectDialog box;
        QString tip, entryTip, entry;
        bool cut = false;
        int popupWidth = -1;
        Qt::TextElideMode listElides = Qt::ElideNone;
        int const result =
            choose(box, {QStringLiteral("设备一"), name}, 1, [&](QDialog& b, QComboBox* combo) {
                tip = combo->toolTip();
                entryTip = combo->itemData(1, Qt::ToolTipRole).toString();
                entry = combo->currentText();
                cut = gt::test::drawsCutWithEllipsis(combo, name);
                combo->showPopup();
                // The popup's window is measured while it is open, then closed again before OK is
                // clicked.
                popupWidth = combo->view()->window()->width();
                listElides = combo->view()->textElideMode();
                combo->hidePopup();
                gt::test::click(&b, "btn_1");
            });
        QCOMPARE(result, 1);
        QCOMPARE(entry, name);
        QCOMPARE(tip, plainToolTip(name));
        QCOMPARE(entryTip, plainToolTip(name));
        // shownText of the tip must give back the name unchanged, so plainToolTip keeps the tip's
        // markup from being read.
        QCOMPARE(gt::test::shownText(tip), name);
        QVERIFY(cut);
        // The list stays within the dialog rather than widening to fit the long name.
        QVERIFY2(popupWidth > 0 && popupWidth <= box.width(), qPrintable(QString::number(popupWidth)));
        QVERIFY(listElides != Qt::ElideNone);
    }

    void popupIsFrameless() {
        SelectDialog box;
        QComboBox* combo = box.findChild<QComboBox*>("comboBox");
        // The popup window exists before the dialog is shown, so its flags can be checked without
        // opening it.
        QWidget* popup = combo->view()->window();
        QVERIFY(popup->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(popup->testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(combo->cursor().shape(), Qt::PointingHandCursor);
    }
};

GT_GUI_TEST_MAIN(SelectDialogTest)
#include "SelectDialog_test.moc"
