// What is wrong, in words, with a form the reader could not finish: a list or a string left open
// when the text ends, or a list closed by the other kind of bracket.
#pragma once

#include <cstdint>
#include <string>

// The fault of the form that begins at `start` of the text, as "a list opened here is not closed"
// ("here" being the form's line), "a string opened on line 7 is not closed", ...; "" when the
// form's brackets and quotes are whole.
std::string DescribeUnfinishedForm(const std::string& text, uint32_t start);
