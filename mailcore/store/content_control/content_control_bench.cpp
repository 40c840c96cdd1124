// Content-control speed: 500 rules of every kind against a mail corpus made
// by /work/shared/bench/corpus.py. Prints messages per second and the
// slowest messages; it is not a test.
//
//   content_control_bench.exe CORPUS_DIR [MESSAGES]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/store/content_control/cc_engine.h"
#include "mailcore/store/content_control/cc_rules.h"

namespace {

const char* kWords[] = {
    "free",     "offer",    "money",     "winner",   "cash",      "credit",   "viagra",   "pills",    "pharmacy",
    "discount", "cheap",    "loan",      "mortgage", "investment", "bonus",   "prize",    "lottery",  "urgent",
    "casino",   "guarantee", "rolex",    "replica",  "weight",    "diet",     "unsubscribe", "click",  "limited",
    "exclusive", "deal",    "save",      "order",    "buy",       "sale",     "clearance", "income",  "earn",
    "debt",     "refinance", "approved", "congratulations", "selected", "claim", "verify",   "account",  "password",
    "bank",     "wire",     "transfer",  "inheritance", "beneficiary", "million", "dollars", "bitcoin", "crypto",
    "stock",    "alert",    "meeting",   "project",  "report",    "schedule", "review",   "thanks",   "attached",
    "please",   "regards",  "tomorrow",  "weekend",  "family",    "library",  "chapter",  "history",  "garden",
    "kitchen",  "morning",  "evening",   "question", "answer",    "problem",  "solution", "update",   "version",
    "release",  "server",   "network",   "install",  "package",   "kernel",   "debian",   "python",   "compile",
    "memory",   "window",   "journey",   "captain",  "island",    "ocean",    "mountain", "village",  "castle",
    "letter",   "friend",   "brother",   "sister",   "mother",    "father",   "doctor",   "teacher",  "student",
};
constexpr int kWordCount = sizeof kWords / sizeof kWords[0];

// 500 rules: words, look-alike forms, phrases, header tests, patterns,
// all-of lists and the named tests, some joined with AND and OR.
std::string make_rules(std::mt19937& rng) {
    // Both ends are included, so kind gives 0 to 99 and the thresholds below read as percentages:
    // k < 25 is a quarter of the rules, and 25 to 44 the next fifth.
    std::uniform_int_distribution<int> pick(0, kWordCount - 1), weight(1, 9), kind(0, 99);
    // Words are drawn independently, so one rule may name the same word twice.
    auto w = [&] { return std::string(kWords[pick(rng)]); };
    std::string text;
    for (int i = 0; i < 500; ++i) {
        int k = kind(rng);
        std::string rule;
        if (k < 25) {
            rule = "IF BODY HAS " + w() + "," + w() + " WEIGHT " + std::to_string(weight(rng));
        } else if (k < 45) {
            rule = "IF BODY HAS " + w() + " OB WEIGHT " + std::to_string(weight(rng));
        } else if (k < 55) {
            // The quotes keep the two words together as one value, since a blank otherwise
            // separates the words of a rule.
            rule = "IF BODY CONTAINS \"" + w() + " " + w() + "\" WEIGHT " + std::to_string(weight(rng));
        } else if (k < 63) {
            rule = "IF CONTENT CONTAINS " + w() + " OB WEIGHT " + std::to_string(weight(rng));
        } else if (k < 71) {
            rule = "IF SUBJECT HAS " + w() + " WEIGHT " + std::to_string(weight(rng));
        } else if (k < 76) {
            rule = "IF SENDER CONTAINS " + w() + " WEIGHT 3 ANDNOT RECIPIENT CONTAINS " + w() + " WEIGHT 1";
        } else if (k < 80) {
            rule = "IF HEADER X-Mailer MATCHES *" + w() + "* WEIGHT 2 OR EXISTS X-" + w() + " WEIGHT 1";
        } else if (k < 88) {
            rule = "IF BODY HASALL " + w() + "," + w() + "," + w() + " WEIGHT " + std::to_string(weight(rng));
        } else if (k < 93) {
            rule = "IF BODY MATCHES *" + w() + "*" + w() + "* WEIGHT " + std::to_string(weight(rng));
        } else if (k < 96) {
            // Three statements in one rule. Counting these (3 in 100) and the two-statement kinds
            // (11 in 100), 500 rules average about 585 statements.
            rule = "IF BODY HAS " + w() + " WEIGHT 2 AND BODY HAS " + w() + " OB WEIGHT 2 OR SUBJECT CONTAINS " +
                   w() + " WEIGHT 1";
        } else if (k < 98) {
            rule = "IF TEST \"GARBAGE 30\" WEIGHT 5";
        } else {
            rule = "IF TEST \"LAZYHTML TOLERANT\" WEIGHT 4 OR TEST \"HTMLCOMMENTS 5\" WEIGHT 2";
        }
        text += rule + "\r\n";
    }
    return text;
}

std::vector<std::string> corpus_files(const std::string& root) {
    std::vector<std::string> found;
    for (const char* sub : {"ham", "spam"}) {
        std::string dir = root + "\\" + sub;
        WIN32_FIND_DATAA data;
        HANDLE h = FindFirstFileA((dir + "\\*.eml").c_str(), &data);
        // A missing or empty subdirectory is passed over, so a corpus with only one of the two
        // still runs.
        if (h == INVALID_HANDLE_VALUE) continue;
        do {
            found.push_back(dir + "\\" + data.cFileName);
        } while (FindNextFileA(h, &data));
        FindClose(h);
    }
    // The file system promises no order. Sorting makes a message limit choose the same files on
    // each run, those under ham before those under spam.
    std::sort(found.begin(), found.end());
    return found;
}

double now_ms() {
    // The frequency is fixed while the system runs, so it is asked for once, at the first call.
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    // Only differences between two calls mean anything: at 10,000,000 ticks a second, 25,000 ticks
    // are 2.5 ms.
    return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// CPU time of this thread: on a loaded machine the wall clock also counts
// the time other processes had the processor.
double thread_cpu_ms() {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
    auto ms = [](const FILETIME& t) {
        // The two halves form a 64-bit count of 100 ns units, 10,000 to the millisecond: 156,250
        // units are 15.625 ms. Windows usually advances these times in clock ticks, so a single
        // short message may well show 0.
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4;
    };
    return ms(kernel) + ms(user);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: content_control_bench CORPUS_DIR [MESSAGES]\n");
        return 2;
    }
    std::vector<std::string> messages = corpus_files(argv[1]);
    // A count of 0, or text that is no number, leaves no messages and ends in the error below; a
    // count above the corpus size changes nothing.
    size_t limit = argc > 2 ? static_cast<size_t>(std::atol(argv[2])) : messages.size();
    if (messages.size() > limit) messages.resize(limit);
    // Everything after this relies on at least one message: the percentiles index the sorted list
    // and back() reads its last element.
    if (messages.empty()) {
        std::fprintf(stderr, "no *.eml under %s\\ham or %s\\spam\n", argv[1], argv[1]);
        return 2;
    }
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string base = std::string(temp) + "ccbench";
    // The result is not checked because the directory may be left from an earlier run, and is then
    // used again.
    CreateDirectoryA(base.c_str(), nullptr);
    set_base_directory(base.c_str());
    // The fixed seed gives the same rules on each run of one build, so timings can be compared.
    // Another standard library may draw other numbers from the same seed.
    std::mt19937 rng(500);
    std::string rules_path = base + "\\BENCH.CCR";
    // Binary mode, as the rules already end in CR LF and text mode would add a second CR.
    if (FILE* f = std::fopen(rules_path.c_str(), "wb")) {
        std::string rules = make_rules(rng);
        std::fwrite(rules.data(), 1, rules.size(), f);
        std::fclose(f);
    }
    // Enabled, no marks, no action, a trigger no message reaches: every
    // message is scanned to its end.
    std::string pnc = base + "\\BENCH.PNC";
    if (FILE* f = std::fopen(pnc.c_str(), "wb")) {
        // A rule adds at most 9, so 500 rules reach no more than 4500, far below the trigger of
        // 100000.
        std::fprintf(f, "RuleFile = %s\r\nTriggerWeight = 100000\r\nAction = 0\r\n", rules_path.c_str());
        std::fclose(f);
    }
    // The base directory and both files must be in place by now, because the definition is loaded
    // from them.
    load_cc_definitions(nullptr);
    cc_definition* d = static_cast<cc_definition*>(dlist_element(cc_definition_list(), cc_definition_list()->first));
    double start = now_ms();
    refresh_cc_rule_set(d);
    double compile_ms = now_ms() - start;
    // Read after the refresh, which is what fills the rule set.
    int statements = d->rules.statements.count;

    // Each time is paired with its message's index, so the slowest message can still be named
    // after sorting.
    std::vector<std::pair<double, size_t>> times, cpu;
    // Reserved up front so that growing the vectors does not add to the measured total.
    times.reserve(messages.size());
    cpu.reserve(messages.size());
    long long bytes = 0;
    start = now_ms();
    for (size_t i = 0; i < messages.size(); ++i) {
        double t0 = now_ms(), c0 = thread_cpu_ms();
        scan_cc_single(nullptr, messages[i].c_str());
        // Taken before the file size is looked up, so that lookup counts in the total but not in
        // the message's own time.
        times.push_back({now_ms() - t0, i});
        cpu.push_back({thread_cpu_ms() - c0, i});
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (GetFileAttributesExA(messages[i].c_str(), GetFileExInfoStandard, &data)) bytes += data.nFileSizeLow;
    }
    double total_ms = now_ms() - start;
    std::vector<std::pair<double, size_t>> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    // Rounds down to an existing element: with 1000 messages the 99th percentile is 0.99 * 999 =
    // 989.01, so element 989, and the median is element 499.
    auto at = [&](double q) { return sorted[static_cast<size_t>(q * static_cast<double>(sorted.size() - 1))].first; };
    std::printf("content control: %d statements from 500 rules (parsed and prepared in %.1f ms)\n", statements,
                compile_ms);
    // The rate uses the wall clock: 2000 messages in 4000 ms are 500 a second.
    std::printf("messages: %zu (%.1f MB), total %.2f s, %.0f messages/s\n", messages.size(),
                static_cast<double>(bytes) / 1048576.0, total_ms / 1000.0,
                1000.0 * static_cast<double>(messages.size()) / total_ms);
    std::printf("per message: median %.2f ms, 99th percentile %.2f ms, slowest %.2f ms (%s)\n", at(0.5), at(0.99),
                sorted.back().first, messages[sorted.back().second].c_str());
    // Sorted in place, as the sum and the count below do not depend on order; the slowest message
    // ends up last.
    std::sort(cpu.begin(), cpu.end());
    double cpu_total = 0;
    for (const auto& t : cpu) cpu_total += t.first;
    std::printf("processor time: total %.2f s, slowest message %.2f ms (%s)\n", cpu_total / 1000.0,
                cpu.back().first, messages[cpu.back().second].c_str());
    int over = 0, cpu_over = 0;
    // The comparison adds 1 or 0, and a message of exactly 50 ms is not counted.
    for (const auto& t : times) over += t.first > 50.0;
    for (const auto& t : cpu) cpu_over += t.first > 50.0;
    std::printf("messages over 50 ms: %d by the clock, %d in processor time\n", over, cpu_over);
    release_cc_definitions();
    DeleteFileA(rules_path.c_str());
    DeleteFileA(pnc.c_str());
    // Removes only an empty directory, so both files have to be deleted first; if anything else is
    // in it, the directory stays.
    RemoveDirectoryA(base.c_str());
    return 0;
}
