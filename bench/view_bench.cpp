// The log viewer on a large log, as the program calls it: the time from the call until the
// window has drawn the log's last lines, the time until it has indexed every line, and the
// process's peak memory.
//
// Usage: view_bench LOG      (make a log with bench/make-large-log.sh)
// Prints: bytes=N shown_s=S indexed_s=I lines=L peak_mib=M
#include <sys/resource.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScrollBar>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/WindowBench.h"
#include "settings/TextFileView.h"
#include "settings/ViewLogUnit.h"

using namespace stowlark;

namespace {

// Notes the first paint of the viewer's text that shows the end of the file.
class EndShown : public QObject {
public:
    explicit EndShown(const QElapsedTimer& timer) : timer_(timer) {}
    double seconds = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (seconds >= 0 || event->type() != QEvent::Paint) return false;
        auto* view = qobject_cast<settings::TTextFileView*>(watched->parent());
        if (!view || watched != view->viewport() || !view->isVisible()) return false;
        const QScrollBar* lines = view->verticalScrollBar();
        if (view->lineCount() == 0 || lines->value() != lines->maximum()) return false;
        // Taken once the paint is done.
        QTimer::singleShot(0, this, [this] { seconds = timer_.nsecsElapsed() / 1e9; });
        return false;
    }

private:
    const QElapsedTimer& timer_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: view_bench LOG\n");
        return 2;
    }
    const std::string log = std::filesystem::absolute(argv[1]).string();
    bench::UseOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    const std::string folder = bench::UseOwnProgramFolder("view-bench");
    if (folder.empty()) return 2;

    QWidget host;
    QElapsedTimer timer;
    EndShown shown(timer);
    app.installEventFilter(&shown);
    double indexed = -1;
    int lines = 0;
    // Once the end is shown, waits for the index to be complete, then closes the window.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* view = app.activeModalWidget()
                         ? app.activeModalWidget()->findChild<settings::TTextFileView*>()
                         : nullptr;
        if (!view || shown.seconds < 0 || !view->indexed()) return;
        indexed = timer.nsecsElapsed() / 1e9;
        lines = view->lineCount();
        watch.stop();
        app.activeModalWidget()->close();
    });
    watch.start(1);
    timer.start();
    settings::CustomView(&host, log);

    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("bytes=%lld shown_s=%.3f indexed_s=%.3f lines=%d peak_mib=%.0f\n",
                static_cast<long long>(QFileInfo(QString::fromStdString(log)).size()),
                shown.seconds, indexed, lines, usage.ru_maxrss / 1024.0);
    std::filesystem::remove_all(folder);
    return 0;
}
