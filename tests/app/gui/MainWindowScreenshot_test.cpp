// The main window on a real X server (Xvfb, see tests/helpers/xvfb_run.py)
// after a login, saved as a picture: main-window.png in $GT_SCREENSHOT_DIR,
// else in the current folder. The README shows the copy in docs/screenshots/,
// made by running this test with GT_SCREENSHOT_DIR pointing there. The
// message boxes of the main page, looked at on the screen where they lie
// over it.
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QtTest>
#include <memory>

#include "app/gui/InputDialog.h"
#include "app/gui/MainWindow.h"
#include "app/gui/MessageDialog.h"
#include "support/DialogSteps.h"
#include "support/GuiClient.h"
#include "support/GuiTest.h"

using gt::test::GuiClient;

namespace {

// The pixels of the screen in area that have a colour (not a grey): the
// main page's button texts (#CCBB99) where only the box, its shadow frame
// and the page's grey body should show. " (x,y) #rrggbb" for the first few.
QString colouredPixels(QRect const& area) {
    QImage const screen = QGuiApplication::primaryScreen()
                              ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                              .toImage();
    QString found;
    int count = 0;
    for (int y = 0; y < screen.height(); ++y) {
        for (int x = 0; x < screen.width(); ++x) {
            QColor const pixel = screen.pixelColor(x, y);
            if (qMax(qAbs(pixel.red() - pixel.green()), qAbs(pixel.green() - pixel.blue())) <= 8) continue;
            if (++count <= 5)
                found += QString(" (%1,%2) %3").arg(area.x() + x).arg(area.y() + y).arg(pixel.name());
        }
    }
    return found;
}

// What the screen shows of a box's lowest 9 rows and the 3 below it, across
// its width and 12 columns to either side (the page's button texts end 3
// rows below a box's body, and a text wider than the box would stick out
// beside its lower corners): empty when nothing there has a colour, else
// where the box lies and the coloured pixels. Polled while the box paints
// after it shows.
QString colouredAlongTheLowerEdge(QWidget* dialog) {
    QRect const box = dialog->geometry();
    QRect const strip(box.x() - 12, box.bottom() - 8, box.width() + 24, 12);
    QString coloured;
    QDeadlineTimer const deadline(10000);
    do {
        QTest::qWait(50);
        coloured = colouredPixels(strip);
    } while (!coloured.isEmpty() && !deadline.hasExpired());
    if (coloured.isEmpty()) return coloured;
    return QString("at (%1,%2) %3x%4:%5")
        .arg(box.x())
        .arg(box.y())
        .arg(box.width())
        .arg(box.height())
        .arg(coloured);
}

}  // namespace

class MainWindowScreenshotTest : public QObject {
    Q_OBJECT

private slots:
    void mainWindowAfterLogin() {
        QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
        GuiClient env;
        GuiClient::saveAccount(GuiClient::NAME, GuiClient::PASSWORD);
        std::unique_ptr<MainWindow> window = env.open();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), 30000));
        QLabel* status = window->findChild<QLabel*>("labelMain");
        QPushButton* account = window->findChild<QPushButton*>("btnAccount");
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QString("Quorvane正在运行"), 30000);
        QTRY_COMPARE(account->text(), QString(GuiClient::CLOUD_NAME));

        QImage const picture = window->grab().toImage();
        QCOMPARE(picture.size(), window->size() * window->devicePixelRatio());
        // The body is drawn: its centre is the opaque dark grey of the form.
        QColor const body = picture.pixelColor(picture.width() / 2, picture.height() - 30);
        QCOMPARE(body.alpha(), 255);
        // Xvfb runs no compositing manager: no see-through shadow margin,
        // which would show black around the window.
        QCOMPARE(picture.pixelColor(0, 0).alpha(), 255);
        QCOMPARE(window->size(), window->body()->size());

        QByteArray const dir = qgetenv("GT_SCREENSHOT_DIR");
        QString const folder = dir.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(dir);
        QVERIFY(QDir().mkpath(folder));
        QString const path = folder + "/main-window.png";
        QVERIFY2(picture.save(path, "PNG"), qPrintable(path));
        qInfo("screenshot: %s", qPrintable(path));
    }

    // Xvfb runs no compositing manager. A box over the main page keeps
    // its shadow frame there, opaque, so the page's button texts that run
    // under its lower edge stay hidden: no strip of cut-off glyphs along
    // that edge or just below it.
    void boxesOverTheMainPageHideTheTextBelowTheirEdge() {
        GuiClient env;
        GuiClient::saveAccount(GuiClient::NAME, GuiClient::PASSWORD);
        std::unique_ptr<MainWindow> window = env.open();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), 30000));
        QTRY_COMPARE_WITH_TIMEOUT(window->findChild<QLabel*>("labelMain")->text(),
                                  QString("Quorvane正在运行"), 30000);
        struct Case {
            char const* button;
            char const* title;
        } const cases[] = {
            {"btnAccount", "账号状态"},
            {"btnRepair", "诊断完成"},
            {"btnUpgrade", "升级"},
        };
        for (Case const& c : cases) {
            QString coloured = "<not looked at>";
            auto seen = gt::test::whenDialog<MessageDialog>(
                [&](MessageDialog* dialog) {
                    coloured = colouredAlongTheLowerEdge(dialog);
                    dialog->reject();
                },
                30000);
            window->findChild<QPushButton*>(c.button)->click();
            QVERIFY2(seen->shown, c.button);
            QCOMPARE(seen->title, QString(c.title));
            QVERIFY2(coloured.isEmpty(), qPrintable(QString(c.button) + " " + coloured));
        }
    }

    // The offer to join this computer (新设备加入) comes up by itself over
    // the main page once an account without this computer has logged in:
    // no strip of cut-off glyphs along its lower edge either.
    void joinOfferOverTheMainPageHidesTheTextBelowItsEdge() {
        GuiClient env;
        // Without the binding the tests before this one saved.
        GuiClient::clearData();
        GuiClient::saveAccount(GuiClient::NAME, GuiClient::PASSWORD);
        QString coloured = "<not looked at>";
        auto seen = gt::test::whenDialog<InputDialog>(
            [&](InputDialog* dialog) {
                coloured = colouredAlongTheLowerEdge(dialog);
                dialog->reject();
            },
            60000);
        std::unique_ptr<MainWindow> window = env.open(GuiClient::KEEP_BINDING);
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(seen->shown, 60000);
        QCOMPARE(seen->title, QString("新设备加入"));
        QVERIFY2(coloured.isEmpty(), qPrintable(coloured));
    }
};

GT_GUI_CLIENT_TEST_MAIN(MainWindowScreenshotTest)
#include "MainWindowScreenshot_test.moc"
