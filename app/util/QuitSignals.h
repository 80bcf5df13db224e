// Closes the client in order when the system asks it to end: SIGTERM (the
// desktop session ending, a parent stopping it), SIGINT and SIGHUP (its
// terminal) make the application quit its event loops, so that main returns
// and the main window logs out and stops the service program it started.
//
// The handler only writes one byte into a pipe (async-signal-safe); a
// notifier on the GUI thread reads it and quits. The handlers can be set
// before the application object exists (catchEarly): a signal that comes
// while the client is still starting leaves its byte in the pipe, and the
// loop quits as soon as it runs instead of the process dying half-started.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace tunnel {

class QuitSignals : public QObject {
    Q_OBJECT

public:
    // Sets the handlers now, before the application object and any thread
    // exist; their signals wait in the pipe for the instance that reads it.
    // False when the pipe cannot be made (the default actions stay).
    static bool catchEarly();

    // Installs the handlers (if catchEarly has not) and reads their pipe;
    // needs the application object. One per process.
    explicit QuitSignals(QObject* parent = nullptr);
    // Restores the default actions and closes the pipe.
    ~QuitSignals() override;

    bool isInstalled() const { return m_notifier != nullptr; }

private:
    void _onSignal();

    QSocketNotifier* m_notifier;  // child of this object
};

}  // namespace tunnel
