// The PHP update's `extra` instruction for php.ini: "eacc_on" comments out
// the eAccelerator extension line, "eacc_off" makes it active again; any
// other text changes nothing.
//
// Only the line's leading ";" is put or taken: a line that is active with a
// comment after it gets its ";" in front, and a commented line keeps every
// other ";" (its trailing comment stays a comment). The line is the exact
// extension line: after blanks and an optional leading ";", it starts with
// "zend_extension" and names "eAccelerator_ts.dll".
#pragma once

#include <string>

namespace panel {

// Applies the instruction to the bytes of php.ini (any encoding with ASCII
// ";" and line ends, which stay as they were). True when something changed.
bool ApplyPhpIniInstruction(std::string& ini, const std::wstring& extra);

}  // namespace panel
