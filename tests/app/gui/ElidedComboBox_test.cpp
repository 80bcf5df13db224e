// The drop-down list of names on a real X server (Xvfb, see
// tests/helpers/xvfb_run.py) in the client's style, at the mapping page's
// size: what the screen shows of the closed box is its text cut with "…",
// not clipped mid-glyph; the whole name is the tooltip and stays the
// entry's text where no cut width is asked for.
#include "app/gui/ElidedComboBox.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

#include "app/gui/GuiUtil.h"
#include "support/GuiTest.h"
#include "support/ShownText.h"

namespace {

// Whether the X server shows the inside of the box (within its border and
// above its bottom margin, where it paints every pixel) as Qt draws it now.
bool onScreenAsDrawn(QWidget* box) {
    QRect const inside = box->rect().adjusted(4, 4, -4, -10);
    QImage const drawn = box->grab(inside).toImage().convertToFormat(QImage::Format_RGB32);
    QPoint const at = box->mapToGlobal(inside.topLeft());
    QImage const shown = QGuiApplication::primaryScreen()
                             ->grabWindow(0, at.x(), at.y(), inside.width(), inside.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    return drawn == shown;
}

}  // namespace

class ElidedComboBoxTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QString("xcb")); }

    void closedBoxCutsALongNameWithAnEllipsis() {
        QString const longName = QStringLiteral("<b>x</b> ") + QString(48, QChar(u'长'));
        QString const shortName = QStringLiteral("demo computer");
        struct Case {
            char const* name;
            int cutWidth;
        } const cases[] = {{"entries whole", 0}, {"entries cut", 240}};
        for (Case const& c : cases) {
            QWidget window;
            window.setStyleSheet(mainStyleSheet());
            window.resize(300, 100);
            ElidedComboBox* box = new ElidedComboBox(&window);
            box->setGeometry(20, 30, 152, 33);
            box->setEntries({shortName, longName}, 1, c.cutWidth);
            window.move(100, 100);
            window.show();
            QVERIFY2(QTest::qWaitForWindowExposed(&window), c.name);
            QTRY_VERIFY2(onScreenAsDrawn(box), c.name);
            QVERIFY2(gt::test::drawsCutWithEllipsis(box, longName), c.name);
            QCOMPARE(box->toolTip(), plainToolTip(longName));
            QCOMPARE(gt::test::shownText(box->itemData(1, Qt::ToolTipRole).toString()), longName);
            if (c.cutWidth == 0) QCOMPARE(box->currentText(), longName);

            // A short name is drawn whole.
            box->setCurrentIndex(0);
            QCOMPARE(box->toolTip(), shortName);
            QCOMPARE(box->currentText(), shortName);
            QVERIFY2(!gt::test::drawsCutWithEllipsis(box, shortName), c.name);
        }
    }
};

GT_GUI_TEST_MAIN(ElidedComboBoxTest)
#include "ElidedComboBox_test.moc"
