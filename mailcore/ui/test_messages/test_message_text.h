// The texts of generated test messages: templates with random numbers and
// the host name, and bodies of random words.
#pragma once

#include <random>
#include <string>

constexpr int kTestTemplateSize = 1024;

// Copies the template; "~RAND(a,b)~" becomes a number from a to b - 1 (a
// when b is not above a), "~ENV(HOSTNAME)~" the host name, any other code
// nothing; a code without its closing "~" ends the text. At most
// kTestTemplateSize - 1 characters.
std::string expand_test_template(const std::string& text, const std::string& host, std::mt19937& random);

// Writes a body of random words to the file (text mode) whose letters and
// blanks reach a size from low to high - 1 (low when high is not above
// low); lines break after 70 characters, now and then with an empty line
// between. 1, or 0 when the file cannot be written.
int write_test_body(const char* path, int low, int high, std::mt19937& random);
