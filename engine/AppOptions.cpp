/*
 * Keeps the options record AppOpt in step with the Parameters section of the application INI file
 * and hands it to plug-ins through C exports. LoadAppOptions reads the section from IniFileName,
 * or from the default file beside the program when IniFileName is empty, and pushes the tray and
 * description settings into the installed AppOptionsView. SetApplicationOptions writes the default
 * file and then reloads. GetApplicationOptions fills a caller's record with pointers into static
 * strings that stay valid until its next call.
 */
#include "engine/AppOptions.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "engine/CmdLineUnit.h"
#include "engine/ConfigFiles.h"
#include "platform/DateTime.h"
#include "platform/Paths.h"
#include "stowlark/stowlark_api.h"

namespace stowlark {

TAppOpt AppOpt;
std::string IniFileName;

namespace {

constexpr const char* kSection = "Parameters";
constexpr const char* kHomePage = "HomePage";

// Null until SetAppOptionsView installs a view; every use checks for null first.
AppOptionsView*& View() {
    static AppOptionsView* view = nullptr;
    return view;
}

}  // namespace

void SetAppOptionsView(AppOptionsView* view) {
    View() = view;
}

std::string DefaultIniFileName() {
    return ProgramFolder() + "Stowlark.ini";
}

std::unique_ptr<IniFile> OpenIni(const std::string& path) {
    return std::make_unique<IniFile>(path);
}

bool CloseIni(std::unique_ptr<IniFile>& ini) {
    if (!ini) return true;
    const bool written = ini->flush();
    ini.reset();
    return written;
}

void LoadAppOptions() {
    SetDateFmt();
    auto ini = OpenIni(IniFileName.empty() ? DefaultIniFileName() : IniFileName);
    AppOpt.GlobalLog = ini->readBool(kSection, "GlobalLog", false);
    AppOpt.ShowDescriptions = ini->readBool(kSection, "ShowDescriptions", false);
    // A set SwitchH on the command line forces the tray icon off, whatever the file says.
    AppOpt.ShowTrayIcon = ini->readBool(kSection, "ShowTrayIcon", true) && !CmdLine.Param.SwitchH;
    if (View()) {
        View()->ShowTrayControls(AppOpt.ShowTrayIcon);
        View()->SetTrayIconActive(AppOpt.ShowTrayIcon);
    }
    AppOpt.ConfigDLL = ini->readString(kSection, "ConfigDLL", "Marrowby.so");
    AppOpt.CompressDLL = ini->readString(kSection, "CompressDLL", "");
    AppOpt.AppConfigDLL = ini->readString(kSection, "AppConfigDLL", "Tessil.so");
    if (View()) {
        View()->SetShowDescriptionsChecked(AppOpt.ShowDescriptions);
        // No address is built in: nobody here answers for one that the user did not set.
        View()->SetHomePage(ini->readString(kSection, kHomePage, ""));
    }
    CloseIni(ini);
}

std::string HomePageAddress() {
    // Reads the file afresh on each call, so a value written since LoadAppOptions is seen.
    const IniFile ini(IniFileName.empty() ? DefaultIniFileName() : IniFileName);
    return ini.readString(kSection, kHomePage, "");
}

}  // namespace stowlark

using namespace stowlark;

namespace {

// Storage for the texts GetApplicationOptions hands out; valid until its next call.
struct AppOptTexts {
    std::string configDll, appConfigDll, compressDll, iniFile, exeFile, menuDir, pluginsDir,
        aliasesDir, languageName;
};

AppOptTexts& Texts() {
    static AppOptTexts texts;
    return texts;
}

// A null text from the caller is written as an empty string.
const char* Text(const char* p) {
    return p ? p : "";
}

}  // namespace

// Each exception is caught and printed, since one that left this noexcept function would terminate
// the program; the record may then be only partly filled.
extern "C" SLW_API void GetApplicationOptions(TAppOptData* data) noexcept {
    if (!data) return;
    try {
        AppOptTexts& t = Texts();
        const std::string folder = ProgramFolder();
        t.configDll = AppOpt.ConfigDLL;
        t.appConfigDll = AppOpt.AppConfigDLL;
        t.compressDll = AppOpt.CompressDLL;
        t.iniFile = DefaultIniFileName();
        t.exeFile = ProgramFile();
        t.menuDir = folder + "Menu";
        t.pluginsDir = folder + "Plugins";
        t.aliasesDir = GroupsFolderPath();
        t.languageName = "ENGLISH";
        data->GlobalLog = AppOpt.GlobalLog ? SLW_TRUE : SLW_FALSE;
        data->ShowDescriptions = AppOpt.ShowDescriptions ? SLW_TRUE : SLW_FALSE;
        data->ShowTrayIcon = AppOpt.ShowTrayIcon ? SLW_TRUE : SLW_FALSE;
        // These pointers point into the static Texts, which the next call overwrites.
        data->ConfigDLL = t.configDll.c_str();
        data->AppConfigDLL = t.appConfigDll.c_str();
        data->CompressDLL = t.compressDll.c_str();
        data->IniFile = t.iniFile.c_str();
        data->ExeFile = t.exeFile.c_str();
        data->MenuDir = t.menuDir.c_str();
        data->PluginsDir = t.pluginsDir.c_str();
        data->AliasesDir = t.aliasesDir.c_str();
        data->LanguageName = t.languageName.c_str();
        // The reserved bytes go back zeroed.
        std::memset(data->Reserved2, 0, sizeof data->Reserved2);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Stowlark: GetApplicationOptions: %s\n", e.what());
    }
}

extern "C" SLW_API void SetApplicationOptions(TAppOptData data) noexcept {
    try {
        auto ini = OpenIni(DefaultIniFileName());
        ini->writeBool("Parameters", "GlobalLog", data.GlobalLog != 0);
        ini->writeBool("Parameters", "ShowDescriptions", data.ShowDescriptions != 0);
        ini->writeBool("Parameters", "ShowTrayIcon", data.ShowTrayIcon != 0);
        ini->writeString("Parameters", "ConfigDLL", Text(data.ConfigDLL));
        ini->writeString("Parameters", "AppConfigDLL", Text(data.AppConfigDLL));
        ini->writeString("Parameters", "CompressDLL", Text(data.CompressDLL));
        // A failed write is reported, and the options are still reloaded from the file.
        if (!CloseIni(ini))
            std::fprintf(stderr, "Stowlark: the options could not be written to \"%s\"\n",
                         DefaultIniFileName().c_str());
        LoadAppOptions();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Stowlark: SetApplicationOptions: %s\n", e.what());
    }
}

extern "C" SLW_API void SetDateFmt(void) noexcept {
    stowlark::SetDateFmt();
}
