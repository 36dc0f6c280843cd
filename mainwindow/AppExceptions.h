// Exceptions that no handler caught. The program's application object catches them where
// the event loop hands events out, appends one line per exception to the exception log
// beside the program, shows nothing and goes on; the main window then returns to idle.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include <QApplication>

namespace stowlark {

// The first line of a new exception log.
extern const char* const ExceptionLogHeader;

// One exception as the log records it.
struct ExceptionRecord {
    std::string className;
    std::string message;
    std::string senderClass;
    std::string senderName;
};

// The record of the exception being handled (call inside a catch block).
ExceptionRecord CurrentExceptionRecord(const QObject* sender);
// The exception log: "Stowlark.LOG" beside the program, whatever the executable is called, as
// the settings and the global log are; a file named after a renamed copy is not the program's.
std::string ExceptionLogFileName();
// Appends the record's line to the log, with the header first when the file is new or
// empty; false when the file could not be written.
bool AppendExceptionLog(const std::string& logFile, const ExceptionRecord& record);

class TStowlarkApplication : public QApplication {
    Q_OBJECT
public:
    TStowlarkApplication(int& argc, char** argv);

    // The file the exceptions are appended to (the program gives ExceptionLogFileName()).
    void setExceptionLogFile(std::string path) { logFile_ = std::move(path); }
    const std::string& exceptionLogFile() const { return logFile_; }
    // Called after an exception was logged.
    void setExceptionHandler(std::function<void()> handler) { handler_ = std::move(handler); }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void handleException(const QObject* receiver);

    std::string logFile_;
    std::function<void()> handler_;
};

}  // namespace stowlark
