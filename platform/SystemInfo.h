// The names the logs and the main window show for this computer, its user and its processor.
#pragma once

#include <string>

namespace stowlark {

// The host name; empty when the system does not report one.
std::string ComputerName();
// The login name of the user the program runs as; empty when unknown.
std::string UserName();
// The processor's architecture as the system names it ("x86_64"); empty when unknown.
std::string ProcessorType();

}  // namespace stowlark
