// Ids of the test-message generator's dialog "GENDATA".
#pragma once

#define IDC_GEN_COUNT 101
#define IDC_GEN_SENDER 102
#define IDC_GEN_RECIPIENT 103
#define IDC_GEN_SUBJECT 104
#define IDC_GEN_LOW 105
#define IDC_GEN_HIGH 106
