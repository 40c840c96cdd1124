// Trains the Bayesian engine on one half of a mail corpus and classifies the
// other, held-out half the way the daemon does per job: one database
// connection per message, the MIME parts pre-processed (without token
// plug-ins beside the program), the headers and body prepared for tokens, a
// message counted as spam when P > baySpamProb. Prints messages per second,
// the error rates on the held-out half and the database size.
//
// The corpus is the seeded one of the shared benchmark generator:
//   corpus.py OUTDIR --ham 2000 --spam 2000 --seed 1 --crlf
//   skorvel_bayes_benchmark.exe OUTDIR   (under Wine: Z:\path\to\OUTDIR)
// Messages with an even position in each folder's sorted listing train,
// the odd ones are held out.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "antispam/bayes/bayes_engine.h"
#include "antispam/database/spam_databases.h"
#include "antispam/preprocess/message_preprocess.h"

using namespace skorvel;

namespace {

struct sample {
    std::string path;
    bool spam;
};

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

void tokens_of(const TSkorvelSettings& settings, const std::string& path, TQuickHashStrings& bag) {
    TMyStringList work;
    work.LoadFromFile(path);
    PreprocessMessage(settings, work, bag);
    PrepareForTokens(settings, work);
    TokenizeMessage(settings, work.Text(), bag);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: skorvel_bayes_benchmark CORPUS-FOLDER (with ham\\ and spam\\ of *.eml)\n");
        return 2;
    }
    const std::string corpus = argv[1];
    // Even positions train, odd ones are held out; the training messages
    // alternate between the classes, as mail arrives.
    std::vector<sample> train, held_out;
    std::vector<sample> trainByClass[2];
    for (bool spam : {false, true}) {
        std::vector<std::string> files = eml_files(corpus + (spam ? "\\spam" : "\\ham"));
        for (std::size_t i = 0; i < files.size(); ++i)
            (i % 2 ? held_out : trainByClass[spam]).push_back({files[i], spam});
    }
    for (std::size_t i = 0; i < std::max(trainByClass[0].size(), trainByClass[1].size()); ++i)
        for (const auto& side : trainByClass)
            if (i < side.size()) train.push_back(side[i]);
    if (train.empty() || held_out.empty()) {
        std::fprintf(stderr, "no messages under %s\\ham and %s\\spam\n", corpus.c_str(), corpus.c_str());
        return 1;
    }

    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    TSkorvelSettings settings;
    settings.bayDataDir = std::string(temp) + "skorvel-bench-" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(settings.bayDataDir.c_str(), nullptr);
    CreateDatabases(settings);

    auto start = std::chrono::steady_clock::now();
    for (const auto& m : train) {
        auto db = OpenWordsDb(settings);
        TTrainingWork work(*db);
        TQuickHashStrings bag;
        tokens_of(settings, m.path, bag);
        LookupTokens(settings, bag, *db);
        AddTokenCounts(bag, m.spam, false, 1);
        RecomputeProbabilities(settings, bag);
        StoreTokens(bag, *db);
        work.Commit();
    }
    const double training = seconds_since(start);

    int hamTotal = 0, spamTotal = 0, falsePositives = 0, falseNegatives = 0;
    start = std::chrono::steady_clock::now();
    for (const auto& m : held_out) {
        auto db = OpenWordsDb(settings);
        TQuickHashStrings bag;
        tokens_of(settings, m.path, bag);
        LookupTokens(settings, bag, *db);
        const bool judged = CombineProbability(settings, nullptr, bag) > settings.baySpamProb;  // as the job flow
        if (m.spam) {
            ++spamTotal;
            falseNegatives += !judged;
        } else {
            ++hamTotal;
            falsePositives += judged;
        }
    }
    const double classifying = seconds_since(start);

    WIN32_FILE_ATTRIBUTE_DATA info{};
    GetFileAttributesExA(WordsDbName(settings).c_str(), GetFileExInfoStandard, &info);
    std::printf("corpus: %s, trained on %zu messages, %d ham and %d spam held out\n", corpus.c_str(), train.size(),
                hamTotal, spamTotal);
    std::printf("training:        %8.1f messages/s (one connection and transaction per message)\n",
                train.size() / training);
    std::printf("classification:  %8.1f messages/s\n", held_out.size() / classifying);
    std::printf("false positives: %6.2f %% (%d of %d ham)\n", hamTotal ? 100.0 * falsePositives / hamTotal : 0.0,
                falsePositives, hamTotal);
    std::printf("false negatives: %6.2f %% (%d of %d spam)\n", spamTotal ? 100.0 * falseNegatives / spamTotal : 0.0,
                falseNegatives, spamTotal);
    std::printf("token database:  %lld tokens, %lu KB\n", static_cast<long long>(WordCount(*OpenWordsDb(settings))),
                info.nFileSizeLow / 1024);
    DeleteFileA(WordsDbName(settings).c_str());
    DeleteFileA(WhiteDbName(settings).c_str());
    RemoveDirectoryA(settings.bayDataDir.c_str());
    return 0;
}
