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

void AddTokenCounts(TQuickHashStrings& bag, bool spam, bool alsoSubtract, int step);
void RecomputeProbabilities(const TSkorvelSettings& settings, TQuickHashStrings& bag);
void StoreTokens(TQuickHashStrings& bag, TSQLiteDatabase& words);
void TouchTokens(TQuickHashStrings& bag, TSQLiteDatabase& words);

}  // namespace skorvel
