// The text input box: a title, a prompt and one line of text.
#pragma once

#include <string>

class QWidget;

namespace stowlark {

// Asks for a line of text, starting with value; true on OK, and value then holds the answer.
bool InputQuery(QWidget* parent, const std::string& title, const std::string& prompt,
                std::string& value);

}  // namespace stowlark
