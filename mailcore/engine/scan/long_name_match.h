// FindFirstFile matches a wildcard against the 8.3 short name as well as the
// long one: "*.QSB" finds "MG000001.QSBAK" through its short name
// "MG0000~1.QSB". Every scan that selects by a wildcard re-checks the long
// name the system hands back with this.
#pragma once

// True when the long file name matches the last component of the pattern
// (a path or a bare name; '*' any run, '?' any one character, letters in
// either case; a trailing ".*" also takes a name without a dot, as the
// system's own matching does). A last component without a wildcard names
// one file and always passes: a caller may spell it as a short name.
bool long_name_matches(const char* pattern, const char* long_name);
