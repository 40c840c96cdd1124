/*
 * Splits a corpus into two halves, trains the token database on one and scores verdicts on the
 * other. SplitCorpus supplies the samples, TrainTokenDatabase times the engine's steps over the
 * training half, and JudgedProbability reads the figure that verdicts::Count tallies for each
 * judged message. The remaining functions handle whole files, scratch folders and elapsed time.
 * Now and SecondsSince work as a pair, passing raw clock ticks between them.
 */
#include "antispam/daemon/benchmark/bench_corpus.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "antispam/bayes/bayes_engine.h"
#include "antispam/database/spam_databases.h"
#include "antispam/preprocess/message_preprocess.h"

namespace skorvel::bench {

const char* const kOutsideReceived = "Received: from mx.far.example (203.0.113.9) by test.example\r\n";

namespace {

// Sorted because the search returns names in file system order, and the split by position must
// come out the same on each run. A missing folder gives an empty list.
std::vector<std::string> eml_files(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*.eml").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(folder + "\\" + found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// Takes one message from each class in turn. When the shorter class runs out the rest follows
// unmixed: three ham and one spam give ham, spam, ham, ham.
std::vector<sample> alternate(const std::vector<sample> (&byClass)[2]) {
    std::vector<sample> mixed;
    for (std::size_t i = 0; i < std::max(byClass[0].size(), byClass[1].size()); ++i)
        for (const auto& side : byClass)
            if (i < side.size()) mixed.push_back(side[i]);
    return mixed;
}

}  // namespace

corpus_halves SplitCorpus(const std::string& folder) {
    std::vector<sample> train[2], heldOut[2];
    for (bool spam : {false, true}) {
        std::vector<std::string> files = eml_files(folder + (spam ? "\\spam" : "\\ham"));
        // The bool doubles as the array index, ham 0 and spam 1. Five files in a folder put
        // positions 0, 2 and 4 in training and 1 and 3 in the held-out half.
        for (std::size_t i = 0; i < files.size(); ++i) (i % 2 ? heldOut : train)[spam].push_back({files[i], spam});
    }
    return {alternate(train), alternate(heldOut)};
}

training_figures TrainTokenDatabase(const TSkorvelSettings& settings, const std::vector<sample>& messages) {
    CreateDatabases(settings);
    training_figures f;
    const long long start = Now();
    auto db = OpenWordsDb(settings);
    const TBayPlugins noPlugins;
    long long mark = Now();
    // Charges the time since the mark to one total and moves the mark, so consecutive calls leave
    // no gap between steps.
    auto phase = [&mark](double& total) {
        const long long now = Now();
        total += SecondsSince(mark) * 1000.0;
        mark = now;
    };
    for (const auto& m : messages) {
        // Restarted here so that cleaning up the previous message's objects is charged to no step,
        // though messagesPerSecond still includes it.
        mark = Now();
        TTrainingWork work(*db);
        TQuickHashStrings bag;
        TMyStringList lines;
        lines.LoadFromFile(m.path);
        PreprocessMessage(settings, noPlugins, lines, bag);
        PrepareForTokens(settings, lines);
        phase(f.readMillis);
        TokenizeMessage(settings, lines.Text(), bag);
        phase(f.tokenizeMillis);
        LookupTokens(settings, bag, *db);
        phase(f.lookupMillis);
        AddTokenCounts(bag, m.spam, false, 1);
        RecomputeProbabilities(settings, bag);
        StoreTokens(bag, *db);
        // Covers the count update and the recomputed probabilities as well as the store itself.
        phase(f.storeMillis);
        work.Commit();
        phase(f.commitMillis);
    }
    f.messagesPerSecond = messages.size() / SecondsSince(start);
    // With no messages the totals are divided by 1, giving zeros instead of 0/0.
    const double n = messages.empty() ? 1.0 : static_cast<double>(messages.size());
    for (double* each : {&f.readMillis, &f.tokenizeMillis, &f.lookupMillis, &f.storeMillis, &f.commitMillis})
        *each /= n;
    return f;
}

void training_figures::Print() const {
    std::printf("training (engine, one transaction per message): %8.1f messages/s\n", messagesPerSecond);
    std::printf("  per message: read and pre-process %.2f ms, tokenize %.2f ms, look up %.2f ms, store %.2f ms, "
                "commit %.2f ms\n",
                readMillis, tokenizeMillis, lookupMillis, storeMillis, commitMillis);
}

// The line holds a percentage, so "probability - 97.5" returns 0.975. The first match in the
// message counts.
double JudgedProbability(const std::string& message) {
    const std::string mark = "X-SKORVEL: probability - ";
    const std::size_t at = message.find(mark);
    if (at == std::string::npos) return -1;
    return std::atof(message.c_str() + at + mark.size()) / 100;
}

// Unmarked messages enter neither ham nor spam, so they don't dilute the error rates. A
// probability equal to the threshold counts as ham.
void verdicts::Count(bool isSpam, double probability, double spamThreshold) {
    if (probability < 0) {
        ++unmarked;
        return;
    }
    const bool judgedSpam = probability > spamThreshold;
    if (isSpam) {
        ++spam;
        falseNegatives += !judgedSpam;
    } else {
        ++ham;
        falsePositives += judgedSpam;
    }
    // Overlaps the error counts: with a threshold of 0.9, a spam at 0.5 is both a false negative
    // and unsure.
    if (probability >= 0.2 && !judgedSpam) ++unsure;
}

void verdicts::Print() const {
    const int all = ham + spam;
    std::printf("false positives: %6.2f %% (%d of %d ham)\n", ham ? 100.0 * falsePositives / ham : 0.0,
                falsePositives, ham);
    std::printf("false negatives: %6.2f %% (%d of %d spam)\n", spam ? 100.0 * falseNegatives / spam : 0.0,
                falseNegatives, spam);
    std::printf("unsure:          %6.2f %% (%d of %d with 20 %% <= P <= the spam threshold)\n",
                all ? 100.0 * unsure / all : 0.0, unsure, all);
    if (unmarked) std::printf("messages without a probability line: %d\n", unmarked);
}

// Binary mode keeps CR LF as stored. A file that can't be opened reads as empty, which
// JudgedProbability then reports as -1.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Works depth first, because RemoveDirectoryA only removes an empty folder. A folder that doesn't
// exist is no error, which ScratchFolder relies on.
void RemoveTree(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(folder + "\\" + name);
            else
                DeleteFileA((folder + "\\" + name).c_str());
        } while (FindNextFileA(search, &found));
        // The search handle must be closed before the folder is removed, since it keeps the folder
        // in use.
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

std::string ProgramFolder() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path);
    return p.substr(0, p.find_last_of('\\'));
}

std::string ScratchFolder(const std::string& stem) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    static int made = 0;
    // The process id separates concurrent runs and the counter separates calls within one run.
    // GetTempPathA already ends its path with a backslash.
    const std::string folder =
        std::string(temp) + stem + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made);
    // Windows reuses process ids, so an earlier run may have left a folder of this name.
    RemoveTree(folder);
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

long long Now() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

double SecondsSince(long long start) {
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(clock::now() - clock::time_point(clock::duration(start))).count();
}

}  // namespace skorvel::bench
