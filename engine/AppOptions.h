// The application options: section "Parameters" of the application INI file, the record
// the program keeps of it, and the two exports through which plug-ins read and change it.
#pragma once

#include <memory>
#include <string>

#include "platform/IniFile.h"

namespace stowlark {

struct TAppOpt {
    bool GlobalLog = false;
    bool ShowDescriptions = false;
    bool ShowTrayIcon = true;  // forced off by -H with -S
    std::string ConfigDLL = "Marrowby.so";
    std::string CompressDLL;  // empty: the internal ZIP engine
    std::string AppConfigDLL = "Tessil.so";
};

extern TAppOpt AppOpt;
// The application INI file's path; the main window sets it at start-up.
extern std::string IniFileName;

// What loading the options changes in the main window; the window installs it.
class AppOptionsView {
public:
    virtual ~AppOptionsView() = default;
    virtual void ShowTrayControls(bool show) = 0;
    virtual void SetTrayIconActive(bool active) = 0;
    virtual void SetShowDescriptionsChecked(bool checked) = 0;
    // The value of HomePage: the address of the home page, empty when none is set.
    virtual void SetHomePage(const std::string& address) = 0;
};
void SetAppOptionsView(AppOptionsView* view);

// The one application INI file of the program and both libraries: "Stowlark.ini" beside the
// program, whatever the executable or the program hosting a library is called, so that a
// renamed copy and every host share the settings, the window positions and the cipher.
std::string DefaultIniFileName();

void LoadAppOptions();
// The home page's address (key HomePage) as the application INI file holds it now; empty when
// none is set.
std::string HomePageAddress();

// An INI file object for the path (the file need not exist).
std::unique_ptr<IniFile> OpenIni(const std::string& path);
// Flushes and frees the object and empties the variable; an empty variable is left alone.
// False when the pending writes could not be put on disk (the old file is then whole).
bool CloseIni(std::unique_ptr<IniFile>& ini);

}  // namespace stowlark
