#include "mainwindow/Program.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/AppOptions.h"
#include "engine/CmdLineUnit.h"
#include "engine/RunLevels.h"
#include "mainwindow/AppExceptions.h"
#include "mainwindow/MainUnit.h"
#include "mainwindow/RunEntry.h"
#include "mainwindow/TerminationSignals.h"
#include "platform/Processes.h"
#include "widgets/MessageBoxes.h"

namespace stowlark {

namespace {
bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

QtMessageHandler toolkitHandler = nullptr;

// The error output of an unattended run holds its problems: cron mails it, and a wrapper
// takes any line there for a failure. The toolkit's notes on its surroundings (no
// XDG_RUNTIME_DIR under cron, an X display that cannot be reached before the offscreen
// platform takes over) are none; its critical and fatal messages still go there. The
// program's own lines do not pass through here.
void UnattendedToolkitMessage(QtMsgType type, const QMessageLogContext& context,
                              const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg) toolkitHandler(type, context, text);
}
}  // namespace

bool ChooseDisplayPlatform() {
    const bool unattended = HasUnattendedSwitch();
    if (Set("QT_QPA_PLATFORM")) {
        // A platform named for the desktop (in a profile, say) that cannot start where a
        // timer runs the program would end an unattended run before it starts.
        const std::string named = std::getenv("QT_QPA_PLATFORM");
        if (unattended && (";" + named + ";").find(";offscreen;") == std::string::npos)
            ::setenv("QT_QPA_PLATFORM", (named + ";offscreen").c_str(), 1);
        return true;
    }
    if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
        // Without a display only an unattended run has anything to do: a window nobody can
        // see would wait for ever.
        if (!unattended) return false;
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else if (unattended) {
        // A display that cannot be reached (a crontab's DISPLAY=:0 while nobody is logged
        // in, the Wayland socket of a session that has ended) would end an unattended run
        // before it starts; it runs offscreen instead. A window for a user keeps failing
        // loudly: offscreen, nobody could ever close it.
        std::string platforms = Set("DISPLAY") ? "xcb;" : "";
        if (Set("WAYLAND_DISPLAY")) platforms += "wayland;";
        ::setenv("QT_QPA_PLATFORM", (platforms + "offscreen").c_str(), 1);
    }
    return true;
}

std::unique_ptr<TMainForm> StartMainWindow() {
    auto form = std::make_unique<TMainForm>();
    LoadAppOptions();
    form->TranslateMainForm();
    // Hidden only when the tray icon can bring the window back: else it could only be killed.
    if (!form->Closed() && (!HasBackgroundSwitch() || !form->HasTrayIcon())) form->show();
    return form;
}

int RunProgram(int argc, char** argv) {
    // Before anything is opened: a closed error output must not become the pipe that
    // tells of termination signals, where the first problem line would cancel the next run.
    OpenMissingStandardStreams();
    // An archive that reaches the file-size limit must fail as "not enough room", not
    // end the program half-way through a run; nor may a line for a reader that has gone
    // (error output piped to a program that ended) end an unattended run.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    SetProgramArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!ChooseDisplayPlatform()) {
        std::fputs(
            "Stowlark: no display to show the window on (neither DISPLAY nor "
            "WAYLAND_DISPLAY is set); \"Stowlark -S <group>\" runs a backup without one\n",
            stderr);
        return 2;
    }
    if (HasUnattendedSwitch()) toolkitHandler = qInstallMessageHandler(UnattendedToolkitMessage);
    TStowlarkApplication app(argc, argv);
    QApplication::setApplicationName("Stowlark");
    // Only closing the main window ends the program; a message box shown while the window is
    // hidden must not.
    QApplication::setQuitOnLastWindowClosed(false);
    // Nobody can answer a box on the offscreen platform: it would wait for ever.
    SetAnswerUnasked(QGuiApplication::platformName() == "offscreen");
    QtMessageBoxService messageBoxes;
    SetMessageBoxService(&messageBoxes);
    SetEngineRun(EngineRun);
    int result = 0;
    {
        // A signal reaches the window also while it is being built: a plug-in may open a
        // window when it is loaded, and wait there.
        TTerminationSignals terminationSignals;
        QObject::connect(&terminationSignals, &TTerminationSignals::received, &app, [] {
            if (TMainForm* form = TMainForm::Instance()) form->TerminationRequested();
        });
        std::unique_ptr<TMainForm> form = StartMainWindow();
        messageBoxes.setOwner(form.get());
        QObject::connect(form.get(), &TMainForm::closed, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        // Closed while it was being built: there is nothing to wait for.
        if (!form->Closed()) result = QApplication::exec();
        terminationSignals.ignoreFromNowOn();
        // The plug-ins are told before any window goes.
        form->ShutDown();
    }
    // An unattended run tells its caller (cron, a timer) how its runs ended.
    if (CmdLine.Param.SwitchS) result = UnattendedExitStatus();
    SetEngineRun(nullptr);
    SetMessageBoxService(nullptr);
    return result;
}

}  // namespace stowlark
