// Expanding the text files that the lists mail to their members (welcome,
// farewell, confirmation requests): a template line beginning with ";" is a
// comment; "~P0" to "~P9" give the caller's ten parameters, "~H" and "~N"
// the host name, "~D" the date as in a Date: line, "~~" one "~"; other codes
// give nothing. A parameter holding a line end ends its line there.
#pragma once

// 1 done, 2 done and the template held 8-bit characters, 0 when the template
// or the output cannot be opened or the output cannot be written.
int expand_list_template(const char* template_path, const char* output_path, const char* const parameters[10]);
