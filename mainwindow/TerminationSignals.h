// SIGTERM, SIGINT and SIGHUP (a logout, `systemctl stop`, `timeout`, Ctrl-C) reach the program
// as a Qt signal on the GUI thread. The signal handler only writes the signal's number into a
// pipe; a socket notifier reads it from the event loop, which the window pumps during a run,
// so a run learns of the signal where it would see a click on Start.
#pragma once

#include <csignal>

#include <QObject>

class QSocketNotifier;

namespace stowlark {

class TTerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one object at a time.
    explicit TTerminationSignals(QObject* parent = nullptr);
    // The handlers found before come back.
    ~TTerminationSignals() override;

    // The program is ending: from now on, also once this object is gone, the signals are
    // ignored. A signal that comes as the program exits (a second Ctrl-C, a SIGHUP right
    // after a SIGTERM) would otherwise end it by the signal, and its caller would learn
    // that in place of how its runs ended.
    void ignoreFromNowOn();

signals:
    void received(int signalNumber);

private:
    void readPending();

    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
    struct sigaction previous_[3] = {};
};

}  // namespace stowlark
