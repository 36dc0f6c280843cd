// The program's companion libraries: the configuration editor (option ConfigDLL) and the
// settings and log viewer library (option AppConfigDLL). Each call reloads the options,
// loads the library by the file name they give (in the program's folder unless it is a full
// path), looks up its entry point and calls it with the main window, which owns the
// library's modal window; the call returns when the user has closed that window. A library
// that cannot be loaded, or that lacks the entry point, is reported and nothing is called.
#pragma once

#include <string>

class QWidget;

namespace stowlark {

// The editor, on the group (folder name) and configuration (file name) that are selected;
// either may be empty.
void ShowConfigEditor(QWidget* appWindow, const std::string& groupName,
                      const std::string& configName);
void ShowProgramSettings(QWidget* appWindow);
void ShowGlobalLogViewer(QWidget* appWindow);

// Gives back the libraries loaded so far, once each; the program calls it at exit.
void FreeLibraryBindings();

}  // namespace stowlark
