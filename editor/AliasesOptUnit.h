// The group options dialog: a group's description, question, exit and notices, kept in the
// group's "group.ini".
#pragma once

#include <string>

namespace stowlark {

// Shows the options of the group whose folder is given and writes them on OK.
void ShowGroupOptions(const std::string& groupPath);

}  // namespace stowlark
