// Small text operations on the HTML pages of the reports (UTF-8 text throughout).
#pragma once

#include <string>

namespace htmltext {

// Text made safe to stand in an HTML page as text: & < > " ' written as entities.
std::string Escape(const std::string& text);

// Removes every tag: each "<" followed by at least one character other than ">" and
// then ">" (the matches of the regular expression "<[^>]+>").
std::string StripTags(const std::string& text);

// The text itself when it is valid UTF-8, else the empty text.
std::string Utf8OrEmpty(const std::string& text);

}  // namespace htmltext
