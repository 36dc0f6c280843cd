// Files, web addresses and help shown on the desktop. Files and addresses go to the
// desktop's opener; help is asked for by a help file and a context number (the topic) and
// shown when the help file exists. The program and its libraries use the two services
// installed here; tests install fakes.
#pragma once

#include <string>

class QWidget;

namespace stowlark {

class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;
    // Hands a file or an address to the desktop's opener ("xdg-open") without waiting;
    // false when the opener could not be started.
    virtual bool open(const std::string& target);
};
// nullptr puts the desktop's opener back.
void SetDesktopOpener(DesktopOpener* opener);
DesktopOpener& Opener();

class HelpService {
public:
    virtual ~HelpService() = default;
    // Opens the help file with the desktop's opener when it exists, else does nothing. The
    // opener shows the file as a whole: it has no way to go to a topic.
    virtual void showContext(const std::string& helpFile, int context);
};
// nullptr puts the desktop's help back.
void SetHelpService(HelpService* service);
HelpService& Help();

// "slwhlp.hlp" in the host program's folder: the help file of the program and its libraries.
std::string ProgramHelpFile();
// F1 in the form opens the help file at the topic.
void InstallHelpKey(QWidget* form, const std::string& helpFile, int context);

}  // namespace stowlark
