// Trains the Bayesian engine on a seeded synthetic corpus and classifies it
// again, the way the daemon does per job (one database connection per
// message). Prints messages per second and the database size. The words come
// from a licence text that every Debian system ships; the program reads it
// through Wine's Z: drive unless another text file is named.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "antispam/bayes/bayes_engine.h"
#include "antispam/database/spam_databases.h"

using namespace skorvel;

namespace {

std::vector<std::string> load_words(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> words;
    std::string w;
    while (in >> w) {
        if (w.size() >= 3 && w.size() <= 20) words.push_back(w);
    }
    return words;
}

std::string make_message(std::mt19937& rng, const std::vector<std::string>& words, bool spam) {
    // Spam draws mostly from the first half of the vocabulary, wanted mail
    // from the second, with overlap so classification has work to do.
    size_t half = words.size() / 2;
    std::uniform_int_distribution<size_t> own(spam ? 0 : half, spam ? half - 1 : words.size() - 1);
    std::uniform_int_distribution<size_t> any(0, words.size() - 1);
    std::uniform_int_distribution<int> length(40, 300);
    std::ostringstream m;
    m << "Subject: " << words[own(rng)] << " " << words[own(rng)] << "\r\nFrom: sender" << own(rng)
      << "@example.org\r\n\r\n";
    int n = length(rng);
    for (int i = 0; i < n; i++) m << (rng() % 4 ? words[own(rng)] : words[any(rng)]) << ((i % 12 == 11) ? "\r\n" : " ");
    return m.str();
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::string source = argc > 1 ? argv[1] : "Z:\\usr\\share\\common-licenses\\GPL-3";
    int count = argc > 2 ? std::atoi(argv[2]) : 3000;
    std::vector<std::string> words = load_words(source);
    if (words.size() < 100) {
        std::fprintf(stderr, "not enough words in %s\n", source.c_str());
        return 1;
    }
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    TSkorvelSettings settings;
    settings.bayDataDir = std::string(temp) + "skorvel-bench-" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(settings.bayDataDir.c_str(), nullptr);
    CreateDatabases(settings);

    std::mt19937 rng(20261217);
    std::vector<std::pair<std::string, bool>> corpus;
    for (int i = 0; i < count; i++) {
        bool spam = i % 2 == 0;
        corpus.emplace_back(make_message(rng, words, spam), spam);
    }

    auto start = std::chrono::steady_clock::now();
    for (const auto& [message, spam] : corpus) {
        auto db = OpenWordsDb(settings);
        TQuickHashStrings bag;
        TokenizeMessage(settings, message, bag);
        LookupTokens(settings, bag, *db);
        AddTokenCounts(bag, spam, false, 1);
        RecomputeProbabilities(settings, bag);
        StoreTokens(bag, *db);
    }
    double training = seconds_since(start);

    start = std::chrono::steady_clock::now();
    int right = 0;
    for (const auto& [message, spam] : corpus) {
        auto db = OpenWordsDb(settings);
        TQuickHashStrings bag;
        TokenizeMessage(settings, message, bag);
        LookupTokens(settings, bag, *db);
        bool judged = CombineProbability(settings, nullptr, bag) >= settings.baySpamProb;
        right += judged == spam;
    }
    double classifying = seconds_since(start);

    WIN32_FILE_ATTRIBUTE_DATA info{};
    GetFileAttributesExA(WordsDbName(settings).c_str(), GetFileExInfoStandard, &info);
    std::printf("corpus: %d messages from %zu words of %s\n", count, words.size(), source.c_str());
    std::printf("training:       %8.1f messages/s\n", count / training);
    std::printf("classification: %8.1f messages/s (%d of %d judged as trained)\n", count / classifying, right, count);
    std::printf("token database: %lld tokens, %lu KB\n", static_cast<long long>(WordCount(*OpenWordsDb(settings))),
                info.nFileSizeLow / 1024);
    DeleteFileA(WordsDbName(settings).c_str());
    DeleteFileA(WhiteDbName(settings).c_str());
    RemoveDirectoryA(settings.bayDataDir.c_str());
    return 0;
}
