// The program's two message boxes. The engine has no windows of its own: the program (or a
// library) installs the service that shows them; tests install a fake.
#pragma once

#include <string>

namespace stowlark {

class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    virtual void showInfo(const std::string& text) = 0;
    virtual bool askYesNo(const std::string& text) = 0;
};

// nullptr removes the service: information then goes to standard error and every
// question is answered No, which is the safe answer for an unattended program.
void SetMessageBoxService(MessageBoxService* service);
// The service installed now (nullptr: none), so that a library can put it back after a call.
MessageBoxService* GetMessageBoxService();

void ShowInfo(const std::string& text);
bool AskYesNo(const std::string& text);

}  // namespace stowlark
