// The MIME test messages that Debian ships with Python's test suite
// (package libpython3.11-testsuite): real messages written elsewhere, read
// through Wine's Z: drive and never copied into the repository.
#pragma once

#include <windows.h>

#include <string>

inline std::string python_email_message(const std::string& name) {
    return "Z:\\usr\\lib\\python3.11\\test\\test_email\\data\\" + name;
}

inline bool python_email_data_present() {
    return GetFileAttributesA(python_email_message("msg_01.txt").c_str()) != INVALID_FILE_ATTRIBUTES;
}

#define SKIP_WITHOUT_PYTHON_EMAIL_DATA()                                                         \
    if (!python_email_data_present())                                                           \
    GTEST_SKIP() << "Python's email test messages are missing: install libpython3.11-testsuite"
