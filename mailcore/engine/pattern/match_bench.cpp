// Prints how many matches per second the pattern matchers manage on typical
// patterns and on ones built to make a backtracking matcher explode.
// Run: match_bench [seconds per case, default 0.5]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "mailcore/engine/pattern/match.h"

namespace {

// One row of the table; full selects match_pattern_nocase, otherwise match_pattern runs. The
// strings are held by value, so a row does not depend on the text it was built from.
struct bench_case {
    const char* name;
    bool full;
    std::string pattern;
    std::string text;
};

// Ticks divided by ticks per second; only the difference between two readings is meaningful.
double seconds_now() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void run(const bench_case& c, double budget) {
    long calls = 0;
    int result = 0;
    double start = seconds_now(), elapsed = 0;
    // The budget is checked only after a batch of 16 calls, so even the slowest case runs once
    // through and elapsed may exceed the budget.
    do {
        for (int i = 0; i < 16; i++) {
            result = c.full ? match_pattern_nocase(c.pattern.c_str(), c.text.c_str())
                            : match_pattern(c.pattern.c_str(), c.text.c_str());
            calls++;
        }
        elapsed = seconds_now() - start;
    } while (elapsed < budget);
    // The rate uses the time really spent, not the budget: 32 calls in 0.64 s print as 50
    // matches/s. The result shown is that of the last call.
    std::printf("%-44s %6zu chars  result %d  %12.0f matches/s\n", c.name, c.text.size(), result,
                static_cast<double>(calls) / elapsed);
}

}  // namespace

int main(int argc, char** argv) {
    double budget = argc > 1 ? std::atof(argv[1]) : 0.5;
    // atof gives 0 for text that is not a number, so such an argument falls back to the default
    // too.
    if (budget <= 0) budget = 0.5;

    std::string header = "Received: from mail.example.org (mail.example.org [192.0.2.17]) by "
                         "relay.example.net with ESMTP id 4F2A1B; Mon, 5 Jan 2026 09:07:03 +0000";
    std::string as_1k(1000, 'a');
    std::string as_10k(10000, 'a');
    std::string as_32k(32768, 'a');
    // On plain a's the first tail of "*[a-z]+b" would use up the text and end the search; the "!"
    // makes that tail fail normally, so later starting positions are tried as well.
    std::string as_32k_stop = as_32k + "!";  // the full matcher stops early when a tail reaches the end
    // Phrases of 51 characters are added whole, so 79 of them give 4029 characters.
    std::string words;
    while (words.size() < 4000) words += "lorem ipsum dolor sit amet, consectetur adipiscing ";

    // The adversarial texts contain no "b", so those patterns can succeed nowhere and the search
    // has to exhaust its alternatives.
    const bench_case cases[] = {
        {"address *@example.org", false, "*@example.org", "postmaster@EXAMPLE.ORG"},
        {"address [a-z]+@*.org", false, "[a-z]+@*.org", "postmaster@example.org"},
        {"header *by relay.*ESMTP*", false, "*by relay.*ESMTP*", header},
        {"full /b word /B in 4 KB text", true, "*/bsit/B*", words},
        {"full /x/s over header", true, "/x/s*mailexampleorg*", header},
        {"adversarial *a*a*a*a*b, 1 KB", false, "*a*a*a*a*b", as_1k},
        {"adversarial *a*a*a*a*b, 10 KB", false, "*a*a*a*a*b", as_10k},
        {"adversarial full *a*a*a*a*a*a*a*a*b, 10 KB", true, "*a*a*a*a*a*a*a*a*b", as_10k},
        {"adversarial *a*?*a*?*a*?*b, 10 KB", false, "*a*?*a*?*a*?*b", as_10k},
        {"adversarial full /n*a*a*a*b/w, 1 KB", true, "/n*a*a*a*b/w", as_1k},
        {"adversarial *a+b, 32 KB", false, "*a+b", as_32k},
        {"adversarial *?+*b, 32 KB", false, "*?+*b", as_32k},
        {"adversarial full *[a-z]+b, 32 KB", true, "*[a-z]+b", as_32k_stop},
    };
    for (const bench_case& c : cases) run(c, budget);
    return 0;
}
