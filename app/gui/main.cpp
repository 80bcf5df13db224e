// Entry of the desktop client Quorvane. The order matters:
//   1. the crash filter, before anything can fail;
//   2. the data folder and the single-instance lock, before any thread
//      starts: a second start leaves the running client a request to come to
//      the front and ends with exit code 2 once it is answered, while it is
//      still single-threaded; when the running client ends instead (it was
//      quitting), this one takes the lock and starts in its place. A lock
//      that cannot be had for another reason ends it with 1 and says why.
//      Once the lock is its own, the quit signals are caught;
//   3. the application object and the one main window, which owns the rest.
// The client reads no option of its own: the arguments go to Qt only, and
// "--minimize=true" of the autostart entry has no effect.
#include <QApplication>
#include <QIcon>
#include <clocale>
#include <cstdio>
#include <memory>

#include "app/Client.h"
#include "app/ClientConstants.h"
#include "app/InstanceLock.h"
#include "app/gui/GuiUtil.h"
#include "app/gui/MainWindow.h"
#include "app/gui/MessageDialog.h"
#include "app/util/CrashFilter.h"
#include "app/util/QuitSignals.h"
#include "gt/core/io/FileSystem.h"
#include "tunnel/api/ProcessSingleton.h"

int main(int argc, char** argv) {
    tunnel::installCrashFilter();
    tunnel::ClientConstants::init();
    gt::core::createDirectories(tunnel::ClientConstants::DATA_DIR());

    auto lock = std::make_unique<tunnel::ProcessSingleton>(tunnel::ClientConstants::APP_LOCK_FILE(), true);
    gt::core::String reason;
    tunnel::InstanceLock::Outcome outcome = tunnel::InstanceLock::take(lock.get(), &reason);
    bool const asked = outcome == tunnel::InstanceLock::RUNNING;
    if (asked) {
        tunnel::Client::setActived(true);
        outcome = tunnel::InstanceLock::awaitAnswer(lock.get(), &tunnel::Client::isActived, &reason);
    }
    // From the lock on, SIGTERM and the terminal's signals close the client in
    // order, even one that comes while it is still starting: it waits in the
    // handlers' pipe until the loop runs.
    if (outcome == tunnel::InstanceLock::TAKEN) tunnel::QuitSignals::catchEarly();
    // Taken from a client that ended: its request is no one's now.
    if (asked && outcome != tunnel::InstanceLock::RUNNING) tunnel::Client::setActived(false);
    switch (outcome) {
        case tunnel::InstanceLock::TAKEN:
            break;
        case tunnel::InstanceLock::RUNNING:
            std::fprintf(stderr, "Quorvane is already running; it was asked to come to the front.\n");
            return 2;
        case tunnel::InstanceLock::FAILED: {
            // No instance is running: the cause is said where a person sees
            // it, so that it can be mended.
            std::fprintf(stderr, "Quorvane cannot start: %s\n", toQString(reason).toUtf8().constData());
            QApplication app(argc, argv);
            MessageDialog(nullptr).warning(QStringLiteral("无法启动"), toQString(reason));
            return 1;
        }
    }

    QApplication app(argc, argv);
    // Number text stays free of the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/rc/icon_logo.png")));
    tunnel::QuitSignals quitSignals;

    MainWindow window(std::move(lock));
    window.show();
    return app.exec();
}
