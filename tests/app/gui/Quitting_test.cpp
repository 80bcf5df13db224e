// Quitting the client: the built Quorvane as a child program, beside the
// service program's stand-in (its folder's QvrSvr) and against the test
// cloud on the address built into it. Whatever the client still waits on
// when it is told to quit (a slow cloud call, a logout the cloud never
// answers, a service program that hangs on "--exit"), the process ends
// within a few seconds, told by SIGTERM or by the window manager's close of
// its window (it runs under a private X server); a start while it ends
// leaves a client running once it has gone, never nothing.
#include <signal.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QtTest>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/ClientConstants.h"
#include "app/gui/GuiUtil.h"
#include "gt/core/io/File.h"
#include "gt/core/io/SystemFolders.h"
#include "support/CloudCalls.h"
#include "support/GuiClient.h"
#include "support/GuiTest.h"
#include "support/TestCloud.h"
#include "support/Wait.h"
#include "support/X11Requests.h"
#include "tunnel/api/ProcessSingleton.h"

using gt::test::GuiClient;
using gt::test::TestCloud;

namespace {

// The waits a quitting client drops run far longer: the cloud and the
// stand-in hold their answers for two minutes, and the client's own limits
// are a call's 15 s (a logout tries twice) and a service command's 60 s.
// The client's exit waits take about MainWindow::EXIT_WAIT_MS (4 s); the
// bound leaves a loaded machine several times that.
constexpr int kHoldMs = 120000;
constexpr int kEndBoundMs = 15000;
// What the client waits on when it is told to quit, as the test sees it.
enum Busy { CLOUD_HOLDS_IT, LOGGED_IN, SERVICE_COMMAND_HANGS };

constexpr int kSlowLogoutMs = 8000;
// Start-up, login and the first calls of a child client.
constexpr int kStartMs = 60000;

// How the client is told to quit.
enum Quit { BY_SIGTERM, BY_WINDOW_MANAGER };

// The largest top-level window that process shows on the screen
// (_NET_WM_PID), or none.
xcb_window_t shownWindowOf(qint64 pid) {
    xcb_connection_t* c = gt::test::x11Connection();
    if (!c) return XCB_WINDOW_NONE;
    xcb_window_t const root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_atom_t const pidAtom = gt::test::x11Atom("_NET_WM_PID");
    xcb_window_t found = XCB_WINDOW_NONE;
    int largest = 0;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree) return found;
    xcb_window_t const* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            c, xcb_get_property(c, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        bool const owned = property && xcb_get_property_value_length(property) == 4 &&
                           *static_cast<uint32_t const*>(xcb_get_property_value(property)) == pid;
        std::free(property);
        if (!owned) continue;
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr);
        if (attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
            geometry->width * geometry->height > largest) {
            largest = geometry->width * geometry->height;
            found = children[i];
        }
        std::free(attributes);
        std::free(geometry);
    }
    std::free(tree);
    return found;
}

// The port of the first cloud host built into the programs ("host:port,...").
unsigned short builtInCloudPort() {
    std::string const hosts = QV_TEST_API_HOSTS;
    std::string const first = hosts.substr(0, hosts.find(','));
    return static_cast<unsigned short>(std::stoi(first.substr(first.rfind(':') + 1)));
}

}  // namespace

class QuittingTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestCloud> m_cloud;
    QList<QProcess*> m_clients;  // owned; killed and deleted by cleanup()
    QString m_svrLog;            // the stand-ins' log of this case, which marks them
    int m_case = 0;

    QProcess* startClient(QString const& hang = QString()) {
        QProcess* client = new QProcess;
        m_clients.append(client);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QV_SVR_LOG", m_svrLog);
        env.insert("QV_SVR_HANG", hang);
        env.insert("QV_SVR_HANG_MS", QString::number(kHoldMs));
        client->setProcessEnvironment(env);
        client->setProcessChannelMode(QProcess::ForwardedChannels);
        client->start(toQString(gt::core::getProgramDirectory()) + "/Quorvane", {});
        return client;
    }
    bool called(char const* method) { return gt::test::cloudMethods(*m_cloud).contains(method); }
    // The cloud holds a request of that method now, unanswered.
    bool holding(char const* method) {
        return m_cloud->command("held").find(std::string("\"") + method + "\"") != std::string::npos;
    }
    bool svrLogged(char const* line) {
        QFile log(m_svrLog);
        return log.open(QIODevice::ReadOnly) && log.readAll().contains(line);
    }
    void hold(char const* method, int ms = kHoldMs) {
        QCOMPARE(m_cloud->command(std::string("fault delay ms=") + std::to_string(ms) + " method=" + method),
                 std::string("ok"));
    }
    // Quits the client as the desktop session or the window manager would
    // and waits for its end; the time it took, or -1 when it ran on past the
    // bound.
    static qint64 quit(QProcess* client, int how = BY_SIGTERM) {
        auto const start = std::chrono::steady_clock::now();
        if (how == BY_SIGTERM) {
            ::kill(static_cast<pid_t>(client->processId()), SIGTERM);
        } else {
            xcb_window_t const window = shownWindowOf(client->processId());
            if (window == XCB_WINDOW_NONE) return -1;
            gt::test::closeByWindowManager(window);
        }
        if (!client->waitForFinished(kEndBoundMs)) return -1;
        return gt::test::elapsedMs(start);
    }
    // The process ids of the service program's stand-ins that the clients
    // of this case started and that still run, console instances and
    // commands alike (a zombie has no command line).
    QList<int> standInsRunning() const {
        QByteArray const program = (toQString(gt::core::getProgramDirectory()) + "/QvrSvr").toUtf8() + '\0';
        QByteArray const mark = "QV_SVR_LOG=" + m_svrLog.toUtf8() + '\0';
        QList<int> pids;
        for (QString const& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile cmdline("/proc/" + pid + "/cmdline");
            QFile environ("/proc/" + pid + "/environ");
            if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().startsWith(program) &&
                environ.open(QIODevice::ReadOnly) && environ.readAll().contains(mark))
                pids.append(pid.toInt());
        }
        return pids;
    }
    // Whether some process holds the client's lock.
    static bool lockHeld() {
        tunnel::ProcessSingleton probe(tunnel::ClientConstants::APP_LOCK_FILE());
        return !probe.tryLock() && probe.lastError() == EWOULDBLOCK;
    }

private slots:
    void initTestCase() {
        gt::core::createDirectories(tunnel::ClientConstants::DATA_DIR());
        m_svrLog = QDir(toQString(tunnel::ClientConstants::DATA_DIR())).absoluteFilePath("../svr.log");
        // Other test programs of this build may hold the port for a while.
        QDeadlineTimer const deadline(kStartMs);
        while (!m_cloud) {
            try {
                m_cloud.reset(
                    new TestCloud(GuiClient::STATE, {"RELAY=127.0.0.1:9"}, 1, {builtInCloudPort()}));
            } catch (std::exception const& error) {
                QVERIFY2(!deadline.hasExpired(), error.what());
                QTest::qWait(500);
            }
        }
    }
    void cleanupTestCase() { m_cloud.reset(); }

    void init() {
        // The cloud's demo device is this computer: its binding check asks
        // nothing.
        GuiClient::saveDevice(GuiClient::DEVICE_ID, GuiClient::DEVICE_TOKEN);
    }
    void cleanup() {
        for (QProcess* client : m_clients) {
            if (client->state() != QProcess::NotRunning) {
                client->kill();
                client->waitForFinished(30000);
            }
            delete client;
        }
        m_clients.clear();
        // A failed case leaves no stand-in behind (a console one never ends).
        for (int pid : standInsRunning())
            ::kill(pid, SIGKILL);
        QFile::remove(m_svrLog);
        m_svrLog = QDir(toQString(tunnel::ClientConstants::DATA_DIR()))
                       .absoluteFilePath(QString("../svr%1.log").arg(++m_case));
        GuiClient::clearData();
        m_cloud->command("clear");
        m_cloud->command("forget");
    }

    void quitEndsTheClientWhateverItWaitsOn_data() {
        QTest::addColumn<bool>("account");  // logged in before the quit
        QTest::addColumn<QString>("held");  // the cloud method whose answer is held
        QTest::addColumn<QString>("hang");  // the stand-in's command that hangs
        QTest::addColumn<int>("busy");
        QTest::addColumn<int>("how");
        for (int how : {BY_SIGTERM, BY_WINDOW_MANAGER}) {
            char const* const by = how == BY_SIGTERM ? ", SIGTERM" : ", the window manager's close";
            QTest::addRow("a slow cloud call (the version check)%s", by) << false << "enum_configs"
                                                                         << "" << int(CLOUD_HOLDS_IT) << how;
            QTest::addRow("a logout the cloud never answers%s", by) << true << "logout"
                                                                    << "" << int(LOGGED_IN) << how;
            QTest::addRow("a service program that hangs on --exit%s", by)
                << false << ""
                << "--exit" << int(SERVICE_COMMAND_HANGS) << how;
        }
    }
    void quitEndsTheClientWhateverItWaitsOn() {
        QFETCH(bool, account);
        QFETCH(QString, held);
        QFETCH(QString, hang);
        QFETCH(int, busy);
        QFETCH(int, how);
        if (account) GuiClient::saveAccount(GuiClient::NAME, GuiClient::PASSWORD);
        if (!held.isEmpty()) hold(held.toUtf8().constData());
        QProcess* client = startClient(hang);
        switch (busy) {
            case CLOUD_HOLDS_IT:
                QTRY_VERIFY_WITH_TIMEOUT(holding(held.toUtf8().constData()), kStartMs);
                break;
            case LOGGED_IN:
                QTRY_VERIFY_WITH_TIMEOUT(called("query_plan"), kStartMs);
                break;
            case SERVICE_COMMAND_HANGS:
                QTRY_VERIFY_WITH_TIMEOUT(svrLogged("start --exit"), kStartMs);
                break;
        }
        // The window is on the screen to be closed.
        if (how == BY_WINDOW_MANAGER)
            QTRY_VERIFY_WITH_TIMEOUT(shownWindowOf(client->processId()) != XCB_WINDOW_NONE, kStartMs);
        QVERIFY(quit(client, how) >= 0);
        QCOMPARE(client->exitStatus(), QProcess::NormalExit);
        QCOMPARE(client->exitCode(), 0);
        // Its lock file went with it, and the service programs it ran: a
        // command it no longer waits for too.
        QVERIFY(!gt::core::File::isFile(tunnel::ClientConstants::APP_LOCK_FILE()));
        QTRY_COMPARE(standInsRunning(), QList<int>());
    }

    // The client that quits waits on a slow logout; a start meanwhile finds
    // it holding the lock, answering no request: once it has gone, the new
    // one runs in its place.
    void aStartWhileTheClientEndsRunsOnceItHasGone() {
        GuiClient::saveAccount(GuiClient::NAME, GuiClient::PASSWORD);
        // Shorter than a call's time-out: a client that waits for the
        // whole logout ends within the bound too.
        hold("logout", kSlowLogoutMs);
        QProcess* first = startClient();
        QTRY_VERIFY_WITH_TIMEOUT(called("query_plan"), kStartMs);
        ::kill(static_cast<pid_t>(first->processId()), SIGTERM);
        // It is leaving: its logout has reached the cloud.
        QTRY_VERIFY_WITH_TIMEOUT(holding("logout"), kStartMs);
        QProcess* second = startClient();
        QVERIFY(first->waitForFinished(kEndBoundMs));
        // The lock is the second one's, or it has ended (the event loop
        // brings its state up to date).
        QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning || lockHeld(), kStartMs);
        QVERIFY2(second->state() != QProcess::NotRunning,
                 qPrintable(QString("the second start ended with %1").arg(second->exitCode())));
        // Its own request to come to the front is nobody's: gone.
        QTRY_VERIFY(!gt::core::File::isFile(tunnel::ClientConstants::ACTIVED_FILE()));
        QVERIFY(quit(second) >= 0);
        QCOMPARE(second->exitCode(), 0);
    }
};

GT_GUI_CLIENT_TEST_MAIN(QuittingTest)
#include "Quitting_test.moc"
