// The shadow frame on a real X server (Xvfb, see tests/helpers/xvfb_run.py),
// which runs no compositing manager: there a see-through part shows black,
// so every frameless dialog and the busy window is opaque on the client's
// body colour, whole to its corners on the screen. Once something owns the
// compositing manager's selection, the windows are translucent again. The
// window manager's close of a window reaches it while a call runs behind the
// busy window.
#include <xcb/xcb.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "app/gui/BlockingCallRunner.h"
#include "app/gui/ForwardWizardDialog.h"
#include "app/gui/FramelessWindow.h"
#include "app/gui/InformationDialog.h"
#include "app/gui/InputDialog.h"
#include "app/gui/MessageDialog.h"
#include "app/gui/PendingDialog.h"
#include "app/gui/SelectDialog.h"
#include "support/GuiTest.h"
#include "support/Wait.h"
#include "support/X11Requests.h"

namespace {

xcb_connection_t* connection() { return gt::test::x11Connection(); }

// Holds the compositing manager's selection of screen 0 while it lives, as
// a compositing manager does.
class FakeCompositor {
public:
    FakeCompositor() : m_window(xcb_generate_id(connection())) {
        xcb_connection_t* c = connection();
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        char const name[] = "_NET_WM_CM_S0";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        xcb_set_selection_owner(c, m_window, atom->atom, XCB_CURRENT_TIME);
        std::free(atom);
        xcb_flush(c);
    }
    ~FakeCompositor() {
        xcb_destroy_window(connection(), m_window);
        xcb_flush(connection());
    }

private:
    xcb_window_t m_window;
};

// Where the screen, at the corners and edge middles of area, is not within 2
// per channel of colour: " (x,y) is #rrggbb" for each; empty when none.
QString edgesOffColour(QRect const& area, QColor const& colour) {
    QImage const screen = QGuiApplication::primaryScreen()
                              ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                              .toImage();
    int const right = area.width() - 1;
    int const bottom = area.height() - 1;
    QPoint const edges[] = {{0, 0},         {right, 0},          {0, bottom},     {right, bottom},
                            {right / 2, 0}, {right / 2, bottom}, {0, bottom / 2}, {right, bottom / 2}};
    QString wrong;
    for (QPoint const& at : edges) {
        QColor const seen = screen.pixelColor(at);
        if (qAbs(seen.red() - colour.red()) > 2 || qAbs(seen.green() - colour.green()) > 2 ||
            qAbs(seen.blue() - colour.blue()) > 2)
            wrong += QString(" (%1,%2) is %3").arg(at.x()).arg(at.y()).arg(seen.name());
    }
    return wrong;
}

// The tooltip window that shows now, or null.
QWidget* shownTip() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("QTipLabel") && widget->isVisible()) return widget;
    return nullptr;
}

// Whether the X server shows the tooltip window as Qt draws it.
bool tipOnScreen(QWidget* tip) {
    QImage const drawn = tip->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage const shown = QGuiApplication::primaryScreen()
                             ->grabWindow(0, tip->x(), tip->y(), tip->width(), tip->height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    return drawn == shown;
}

void sendWindowManagersClose(WId window) {
    gt::test::closeByWindowManager(static_cast<xcb_window_t>(window));
}

// A window that notes the window manager's close requests it is handed,
// and whether a call of its runner was running then.
class CloseNoter : public QWidget {
public:
    BlockingCallRunner runner{this};
    std::atomic<int> duringCall{0};
    int afterCall = 0;

protected:
    bool nativeEvent(QByteArray const& eventType, void* message, qintptr* result) override {
        if (FramelessWindow::isCloseRequest(eventType, message)) {
            if (runner.depth() > 0)
                ++duringCall;
            else
                ++afterCall;
        }
        return QWidget::nativeEvent(eventType, message, result);
    }
};

}  // namespace

class FramelessWindowOnX11Test : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QString("xcb")); }

    void theCompositorIsSeenByItsSelection() {
        QVERIFY(!FramelessWindow::isComposited());
        {
            FakeCompositor compositor;
            QVERIFY(FramelessWindow::isComposited());
        }
        QVERIFY(!FramelessWindow::isComposited());
    }

    // What the X server shows of each window: its corners and the middle
    // of each edge lie on the body colour (the shadow's outermost ring is
    // nearly clear), never black, and the window keeps its form's size.
    void withoutACompositorAWindowIsWholeOnScreen() {
        struct Case {
            char const* name;
            std::function<QDialog*()> make;
            QSize size;
        } const cases[] = {
            {"busy window",
             [] {
                 auto* busy = new PendingDialog;
                 busy->showText(QStringLiteral("正在加载…"));
                 return busy;
             },
             {331, 70}},
            {"message box", [] { return new MessageDialog; }, {418, 226}},
            {"input box", [] { return new InputDialog; }, {418, 226}},
            {"text box", [] { return new InformationDialog(nullptr, false); }, {458, 418}},
            {"choice", [] { return new SelectDialog; }, {418, 226}},
            {"mapping kind", [] { return new ForwardWizardDialog(nullptr); }, {458, 418}},
        };
        QColor const bodyColour(0x33, 0x33, 0x33);
        for (Case const& c : cases) {
            std::unique_ptr<QDialog> dialog(c.make());
            dialog->move(100, 100);
            dialog->show();
            QVERIFY2(QTest::qWaitForWindowExposed(dialog.get()), c.name);
            QCoreApplication::processEvents();
            QString wrong;
            // Polled: the window paints after it is exposed.
            QTRY_VERIFY2_WITH_TIMEOUT(
                (wrong = edgesOffColour(QRect(dialog->pos(), c.size), bodyColour)).isEmpty(),
                qPrintable(QString(c.name) + wrong), 10000);
            QVERIFY2(!dialog->testAttribute(Qt::WA_TranslucentBackground), c.name);
            QVERIFY2(dialog->size() == c.size, c.name);
        }
    }

    // Without a window manager no window is activated when it shows or
    // when a box over it closes; a window's tooltips (the whole long names)
    // show all the same.
    void anInactiveWindowShowsItsTooltips() {
        QString const name = QString(48, QChar(u'长'));
        QDialog dialog;
        dialog.resize(300, 120);
        auto* label = new QLabel(QStringLiteral("长长长…"), &dialog);
        label->setGeometry(20, 20, 200, 40);
        label->setToolTip(name);
        FramelessWindow::setupDialog(&dialog, nullptr);
        dialog.move(100, 100);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::qWait(200);
        QVERIFY(!dialog.isActiveWindow());
        QTest::mouseMove(label, QPoint(30, 20));
        QTest::qWait(50);
        QTest::mouseMove(label, QPoint(32, 21));
        QTRY_VERIFY_WITH_TIMEOUT(shownTip(), 10000);
        QWidget* tip = shownTip();
        QCOMPARE(tip->property("text").toString(), name);
        QTRY_VERIFY_WITH_TIMEOUT(tipOnScreen(shownTip()), 10000);
    }

    // The busy window is modal, so Qt itself drops the window manager's
    // close of the window behind it; X11 counts that close as user input,
    // which a runner that held input back would hold until its call ended
    // (half a minute for a silent cloud). The window sees it during the call.
    void aWindowManagersCloseReachesTheWindowDuringACall() {
        CloseNoter window;
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTimer::singleShot(100, &window, [&window] { sendWindowManagersClose(window.winId()); });
        // The call ends once the close has been seen, or after 5 s without.
        window.runner.execute(QStringLiteral("正在保存…"),
                              [&window] { gt::test::waitFor([&window] { return window.duringCall > 0; }); });
        QCOMPARE(window.duringCall.load(), 1);
        QVERIFY(window.isVisible());
        // An ordinary close request, without a call, is noted as such.
        sendWindowManagersClose(window.winId());
        QTRY_COMPARE(window.afterCall, 1);
    }

    void withACompositorTheShadowFrameStays() {
        FakeCompositor compositor;
        MessageDialog dialog;
        QWidget* body = dialog.findChild<QWidget*>("widgetMain");
        QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(body->mapTo(&dialog, QPoint(0, 0)), QPoint(5, 5));
        QCOMPARE(dialog.size(), body->size() + QSize(10, 10));
    }
};

GT_GUI_TEST_MAIN(FramelessWindowOnX11Test)
#include "FramelessWindowOnX11_test.moc"
