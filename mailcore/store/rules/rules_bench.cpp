// Filtering-rule speed on real queue jobs: 1,000 rules of every condition
// kind against a 1 MB message, and 100 rules against 10,000 messages (made
// here, or the .eml files of a corpus from /work/shared/bench/corpus.py).
// Prints the time per message; it is not a test.
//
//   rules_bench.exe [CORPUS_DIR]
#include <windows.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/queue/queue_settings.h"
#include "mailcore/store/rules/rule_engine.h"
#include "mailcore/store/rules/rule_file.h"

namespace {

const char* kWords[] = {"free", "offer", "money", "winner", "cash", "credit", "pills", "discount", "cheap",
                        "loan", "meeting", "project", "report", "schedule", "review", "thanks", "attached",
                        "please", "regards", "tomorrow", "garden", "kitchen", "server", "network", "install",
                        "package", "memory", "window", "island", "ocean", "letter", "friend", "doctor"};
constexpr int kWordCount = sizeof kWords / sizeof kWords[0];

// Rules that rarely fire, so that every condition is evaluated and no
// action ends the run early.
std::vector<filter_rule> make_rules(int count, std::mt19937& rng) {
    std::uniform_int_distribution<int> pick(0, kWordCount - 1), kind(0, 99);
    std::vector<filter_rule> rules;
    for (int i = 0; i < count; ++i) {
        // The "zq" and the rule's index make a word that no generated message holds. Index 12 with
        // "loan" gives "loanzq12", while generated text is built from the bare words, so the
        // contains and matches rules search the text to its end without a hit.
        std::string w = std::string(kWords[pick(rng)]) + "zq" + std::to_string(i);
        std::string line;
        int k = kind(rng);
        // k runs from 0 to 99, so the limits are percentages: 35 header rules, 30 body
        // expressions, 15 header expressions, 8 size rules, 6 attachment rules and 6 negated
        // header rules in every 100 on average.
        if (k < 35) {
            line = "If header FS contains " + w + " Dialog hit";
        } else if (k < 65) {
            line = "If expression body matches \"*" + w + "*\" Dialog hit";
        } else if (k < 80) {
            line = "If expression headers matches \"X-*" + w + "*\" Dialog hit";
        } else if (k < 88) {
            // The limit is far above the 1 MB message, yet still fits a signed 32-bit number.
            line = "If size > 2000000000 Dialog hit";
        } else if (k < 94) {
            line = "If attachment ExtnPart lists \"." + w + ",.scr\" Dialog hit";
        } else {
            line = "If not header T contains * Dialog hit";
        }
        filter_rule rule;
        // A line that parse_rule_line refuses is left out, so the list can be shorter than count.
        if (parse_rule_line(line.c_str(), &rule)) rules.push_back(rule);
    }
    // Must stay last, because a rule run expects the list to finish with this record. It is
    // counted in rules.size(): 1,000 parsed rules give 1,001 records.
    rules.push_back(end_of_list_rule());
    return rules;
}

// Fixed headers and a blank line, then lines of random words until the size is reached. Each line
// gets words until it has 70 characters or more; the longest word adds 9 with its blank, so a line
// has at most 78 plus CR LF. The result therefore passes the requested size by 79 bytes at most,
// unless the headers alone are longer.
std::string make_message(size_t bytes, std::mt19937& rng) {
    std::uniform_int_distribution<int> pick(0, kWordCount - 1);
    std::string text = "From: Ann <ann@far.example>\r\nTo: bob@local.test\r\nSubject: weekly " +
                       std::string(kWords[pick(rng)]) + "\r\nX-Mailer: bench\r\n\r\n";
    while (text.size() < bytes) {
        std::string line;
        while (line.size() < 70) line += std::string(kWords[pick(rng)]) + " ";
        text += line + "\r\n";
    }
    return text;
}

std::vector<std::string> corpus_messages(const std::string& dir, size_t limit) {
    std::vector<std::string> messages;
    for (const char* sub : {"\\ham\\", "\\spam\\"}) {
        WIN32_FIND_DATAA found;
        HANDLE h = FindFirstFileA((dir + sub + "*.eml").c_str(), &found);
        // A missing or empty subdirectory is skipped. When neither gives a message, the result is
        // empty and main generates messages instead.
        if (h == INVALID_HANDLE_VALUE) continue;
        do {
            FILE* f = std::fopen((dir + sub + found.cFileName).c_str(), "rb");
            // In a do-while loop continue jumps to the condition, so a file that cannot be opened
            // still moves the search on to the next one.
            if (!f) continue;
            std::string text;
            char buffer[65536];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
            std::fclose(f);
            messages.push_back(text);
        } while (messages.size() < limit && FindNextFileA(h, &found));
        FindClose(h);
    }
    return messages;
}

// Seconds spent in the rule runs alone.
double run_on(std::vector<filter_rule> rules, const std::string& message, int repeats) {
    // Building the job stays outside the timed part, as does deleting it. The rules came in by
    // value, so marks that a run leaves on the records do not reach the next message's call, and
    // that copy is not timed either.
    job_record* job = create_job(QUEUE_CORE, "ann@far.example", nullptr, 0);
    if (!job) return -1;
    add_job_recipient(job, "bob@local.test");
    append_job_data(job, message.data(), static_cast<int>(message.size()));
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (int i = 0; i < repeats; ++i) run_rule_records(job, rules.data(), static_cast<int>(rules.size()), nullptr);
    QueryPerformanceCounter(&end);
    delete_job(job);
    // Ticks divided by ticks per second: 5,000,000 ticks at 10,000,000 per second are 0.5 seconds.
    return static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string queue = std::string(temp) + "rules_bench_queue";
    CreateDirectoryA(queue.c_str(), nullptr);
    queue_configure(queue.c_str(), 1800, 16, 0);
    // Jobs live in this queue, so it is configured and started before the first run_on and shut
    // down only after the last.
    queue_startup();
    // The fixed seed gives the same rules and messages on each run of one build, which keeps
    // timings comparable.
    std::mt19937 rng(1);

    std::vector<filter_rule> many = make_rules(1000, rng);
    std::string big = make_message(1 << 20, rng);
    double seconds = run_on(many, big, 5);
    std::printf("1,000 rules, 1 MB message: %.1f ms per message\n", seconds * 1000 / 5);

    std::vector<filter_rule> hundred = make_rules(100, rng);
    std::vector<std::string> messages = argc > 1 ? corpus_messages(argv[1], 10000) : std::vector<std::string>();
    const char* source = argc > 1 ? "corpus" : "generated 2-20 KB";
    if (messages.empty()) {
        std::uniform_int_distribution<size_t> size(2000, 20000);
        for (int i = 0; i < 10000; ++i) messages.push_back(make_message(size(rng), rng));
    }
    double total = 0;
    size_t bytes = 0;
    for (const std::string& m : messages) {
        // Every message gets a job of its own and a single run; total adds up only the timed
        // parts.
        total += run_on(hundred, m, 1);
        bytes += m.size();
    }
    std::printf("100 rules, %zu messages (%s, %.1f MB): %.3f ms per message, %.0f messages/s\n", messages.size(),
                source, static_cast<double>(bytes) / (1 << 20), total * 1000 / static_cast<double>(messages.size()),
                static_cast<double>(messages.size()) / total);
    queue_shutdown();
    // RemoveDirectoryA removes only an empty directory, so files left in the queue keep it in
    // place.
    RemoveDirectoryA(queue.c_str());
    return 0;
}
