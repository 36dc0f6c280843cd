// The names the logs show for this computer and its user.
#pragma once

#include <string>

namespace stowlark {

// The host name; empty when the system does not report one.
std::string ComputerName();
// The login name of the user the program runs as; empty when unknown.
std::string UserName();

}  // namespace stowlark
