// The code of docs/authoring.md as it stands, for tests that run the guide's own functions in
// programs of their own.
#pragma once

#include <string>

// The definition of a function in the guide's code: from its `(define (NAME ` to the next form
// that starts a line or the end of its block. A test failure, and "", when the guide defines none.
std::string GuideDefinition(const std::string& guidePath, const std::string& name);
