#include "mainwindow/AppExceptions.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "platform/DateTime.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/SystemInfo.h"

namespace stowlark {

const char* const ExceptionLogHeader =
    "DateTime,User,Exception Class,Exception Message,EXE,Application,Sender Class, Sender "
    "ComponentName,Exception Address, System Class, System Msg, System Address";

namespace {

std::string Demangled(const std::type_info* type) {
    if (!type) return "unknown";
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? name.get() : type->name();
}

// One field of the comma-separated line: a line end would split the record and a comma or
// a quote would shift the fields, so such a field is quoted and its line ends become blanks.
std::string Field(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    if (text.find_first_of(",\"") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

}  // namespace

ExceptionRecord CurrentExceptionRecord(const QObject* sender) {
    ExceptionRecord r;
    r.className = Demangled(abi::__cxa_current_exception_type());
    try {
        throw;
    } catch (const std::exception& e) {
        r.message = e.what();
    } catch (...) {
    }
    if (sender) {
        r.senderClass = sender->metaObject()->className();
        r.senderName = sender->objectName().toStdString();
    }
    return r;
}

std::string ExceptionLogFileName() {
    return ProgramFolder() + "Stowlark.LOG";
}

bool AppendExceptionLog(const std::string& logFile, const ExceptionRecord& record) {
    std::string text;
    if (FileSize(logFile).value_or(0) == 0) text = std::string(ExceptionLogHeader) + "\n";
    // The addresses and the system exception's fields have no counterpart here: left empty.
    const std::string fields[] = {FormatDateTime("dd.mm.yyyy hh:nn:ss", Now()),
                                  UserName(),
                                  record.className,
                                  record.message,
                                  ProgramFile(),
                                  QCoreApplication::applicationName().toStdString(),
                                  record.senderClass,
                                  record.senderName,
                                  "",
                                  "",
                                  "",
                                  ""};
    for (size_t i = 0; i < std::size(fields); ++i) text += (i ? "," : "") + Field(fields[i]);
    text += "\n";
    return AppendToFile(logFile, text);
}

TStowlarkApplication::TStowlarkApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TStowlarkApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        handleException(receiver);
        return false;
    }
}

void TStowlarkApplication::handleException(const QObject* receiver) {
    if (!logFile_.empty()) AppendExceptionLog(logFile_, CurrentExceptionRecord(receiver));
    try {
        if (handler_) handler_();
    } catch (...) {
        // The way back to idle failed too: the program goes on as it is.
    }
}

}  // namespace stowlark
