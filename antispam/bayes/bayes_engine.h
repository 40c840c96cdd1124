// The Bayesian engine: a message becomes tokens, each token gets a spam
// probability from its counts in the token database, the most telling ones
// combine into the message's probability, and training adds a message's
// tokens to the counts.
#pragma once

#include <cstdint>
#include <string>

#include "antispam/bayes/token_bag.h"
#include "antispam/database/sqlite_wrapper.h"
#include "antispam/lib/line_list.h"
#include "antispam/settings/skorvel_settings.h"

namespace skorvel {

// Prefixes of the stored token texts: where a token was found.
inline constexpr const char* kSubjectPrefix = "su*";
inline constexpr const char* kFromPrefix = "fr*";
inline constexpr const char* kSenderPrefix = "se*";
inline constexpr const char* kCustomPrefix = "ch*";
inline constexpr const char* kPluginPrefix = "pl*";

// Counts above this are halved together, keeping their ratio.
inline constexpr int64_t kCountCeiling = 1000000;

bool IsCustomHeader(const TSkorvelSettings& settings, const std::string& line);
void PrepareForTokens(const TSkorvelSettings& settings, TMyStringList& work);

enum TTokenMode { tmCounting, tmOnlyNew };

void TokenizeMessage(const TSkorvelSettings& settings, const std::string& text, TQuickHashStrings& bag);
void TokenizeText(const TSkorvelSettings& settings, const std::string& text, const std::string& prefix,
                  TTokenMode mode, TQuickHashStrings& bag);
void AddToken(const std::string& token, const std::string& prefix, TTokenMode mode, TQuickHashStrings& bag);

// (s + 1) / ((n * k + 1) + (s + 1)); unknownProb when both are 0.
long double TokenProbability(int64_t s, int64_t n, int64_t k, long double unknownProb = 0.40L);
long double TokenInterest(long double p);

void LookupTokens(const TSkorvelSettings& settings, TQuickHashStrings& bag, TSQLiteDatabase& words);
// P of the message; debugLines (may be null) gets one line per token used
// and the result.
long double CombineProbability(const TSkorvelSettings& settings, TMyStringList* debugLines, TQuickHashStrings& bag);

// One message's training as one write transaction of the token database:
// from the look-up of its tokens to their store, no other connection (another
// process's daemon or a correction run) can write, so no count is read
// before and written after someone else's training. Begin it before
// LookupTokens and Commit after StoreTokens; a scope left without Commit
// (a failure) rolls everything back. Another writer waits for it up to the
// busy timeout.
class TTrainingWork {
public:
    explicit TTrainingWork(TSQLiteDatabase& words);
    ~TTrainingWork();
    TTrainingWork(const TTrainingWork&) = delete;
    TTrainingWork& operator=(const TTrainingWork&) = delete;
    void Commit();

private:
    // Inside a transaction that spans jobs (a batch, see the daemon's
    // training batches) the work is a savepoint of it instead.
    static constexpr const char* kBatchSavepoint = "Bay4Training";
    TSQLiteDatabase& words_;
    bool inBatch_ = false;
    // The core judges on several threads, each on its own connection. They
    // queue in this process for the write lock (up to the connection's busy
    // timeout) instead of in SQLite's busy wait, which sleeps in steps of up
    // to 100 ms and let each job wait far longer than the training before it
    // took. Without a turn (the wait ran out, or this thread already holds
    // one) SQLite decides as before.
    bool turn_ = false;
    bool done_ = false;
};

void AddTokenCounts(TQuickHashStrings& bag, bool spam, bool alsoSubtract, int step);
void RecomputeProbabilities(const TSkorvelSettings& settings, TQuickHashStrings& bag);
// Writes the bag's counts inside one savepoint; a failure rolls the
// savepoint back, so a message is stored whole or not at all. New rows'
// keys go into their items.
void StoreTokens(TQuickHashStrings& bag, TSQLiteDatabase& words);
void TouchTokens(TQuickHashStrings& bag, TSQLiteDatabase& words);

}  // namespace skorvel
