/*
 * Holds the current opener and help service as pointers to file-local defaults, so tests can
 * install fakes and nullptr puts the default back; the F1 key reaches the help service through
 * Help() only when pressed.
 */
#include "widgets/HelpService.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Processes.h"

namespace stowlark {

namespace {
DesktopOpener desktopOpener;
DesktopOpener* opener = &desktopOpener;
HelpService desktopHelp;
HelpService* help = &desktopHelp;
}  // namespace

bool DesktopOpener::open(const std::string& target) {
    return RunProgram("xdg-open", {target}, "", false).started;
}

void SetDesktopOpener(DesktopOpener* o) {
    opener = o ? o : &desktopOpener;
}

DesktopOpener& Opener() {
    return *opener;
}

void HelpService::showContext(const std::string& helpFile, int) {
    if (FileExists(helpFile)) Opener().open(helpFile);
}

void SetHelpService(HelpService* service) {
    help = service ? service : &desktopHelp;
}

HelpService& Help() {
    return *help;
}

std::string ProgramHelpFile() {
    return ProgramFolder() + "slwhlp.hlp";
}

void InstallHelpKey(QWidget* form, const std::string& helpFile, int context) {
    auto* key = new QShortcut(QKeySequence(Qt::Key_F1), form);
    // The lambda copies the file and topic and calls Help() at each press, so a service installed
    // after the key was made still gets it; the form owns the shortcut.
    QObject::connect(key, &QShortcut::activated,
                     [helpFile, context] { Help().showContext(helpFile, context); });
}

}  // namespace stowlark
