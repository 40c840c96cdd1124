// The user right names the tool lists; any other name is still accepted for
// ADD, DEL and SHOW and passed to the policy as it is.
#pragma once

constexpr int USER_RIGHT_COUNT = 27;
extern const wchar_t* const user_right_names[USER_RIGHT_COUNT];
