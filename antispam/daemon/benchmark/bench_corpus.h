// What the two daemon benchmarks share: the seeded corpus split into a
// training half and a held-out half, training the token database on the
// first, and the files and folders of a scratch installation.
#pragma once

#include <string>
#include <vector>

#include "antispam/settings/skorvel_settings.h"

namespace skorvel::bench {

struct sample {
    std::string path;
    bool spam;
};

struct corpus_halves {
    std::vector<sample> train, heldOut;  // each with ham and spam alternating, as mail arrives
};

// Messages with an even position in each folder's sorted listing train,
// the odd ones are held out.
corpus_halves SplitCorpus(const std::string& folder);

// Trains with the engine directly, one connection and one transaction per
// message: messages per second, and the mean time of each step per message.
struct training_figures {
    double messagesPerSecond = 0;
    double readMillis = 0, tokenizeMillis = 0, lookupMillis = 0, storeMillis = 0, commitMillis = 0;
    void Print() const;
};
training_figures TrainTokenDatabase(const TSkorvelSettings& settings, const std::vector<sample>& messages);

// The probability a judged message carries in its "X-SKORVEL: probability"
// line, or -1 when it has none.
double JudgedProbability(const std::string& message);

struct verdicts {
    int ham = 0, spam = 0, falsePositives = 0, falseNegatives = 0, unsure = 0, unmarked = 0;
    void Count(bool isSpam, double probability, double spamThreshold);
    void Print() const;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);
void RemoveTree(const std::string& folder);
std::string ProgramFolder();
// A new, empty folder under the temporary folder.
std::string ScratchFolder(const std::string& stem);
double SecondsSince(long long startTick);
long long Now();

// The line the core's SMTP module puts on mail from an outside peer.
extern const char* const kOutsideReceived;

}  // namespace skorvel::bench
