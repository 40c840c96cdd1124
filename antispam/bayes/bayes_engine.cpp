#include "antispam/bayes/bayes_engine.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cmath>
#include <cstdio>

#include <sqlite3.h>

#include "antispam/database/spam_databases.h"
#include "antispam/lib/mime_part.h"
#include "antispam/lib/text_utils.h"

namespace skorvel {

namespace {

bool is_token_char(unsigned char c) {
    return c == '!' || c == '$' || c == '\'' || c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
           (c >= 'a' && c <= 'z') || c >= 0x80;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Tags that stand between words: replaced by a blank, so the words on either
// side stay apart. Every other tag vanishes and joins what it split.
bool is_block_tag(const std::string& name) {
    static const char* const names[] = {"P",     "BR",       "LI",     "H1",       "H2",     "H3",    "H4",
                                        "H5",    "H6",       "HR",     "TITLE",    "TABLE",  "CENTER", "DD",
                                        "DT",    "IFRAME",   "IMG",    "INPUT",    "SELECT", "TD",    "TEXTAREA",
                                        "TH",    "DIV",      "BLOCKQUOTE", "PRE",  "DIR",    "DL",    "FIELDSET",
                                        "LEGEND", "FORM",    "MENU",   "OL",       "UL"};
    for (const char* n : names) {
        if (name == n) return true;
    }
    return false;
}

// Comments go, to their end or to the end of the text. Built in one pass:
// a "<!--" that only forms once a comment is cut out is still found,
// because the search goes on over the text already kept.
std::string remove_html_comments(const std::string& body) {
    std::string out;
    out.reserve(body.size());
    std::size_t i = 0;
    while (i < body.size()) {
        out += body[i++];
        if (out.size() >= 4 && out.compare(out.size() - 4, 4, "<!--") == 0) {
            out.resize(out.size() - 4);
            std::size_t e = body.find("-->", i);
            i = e == std::string::npos ? body.size() : e + 3;
        }
    }
    return out;
}

// Tags between words become a blank or nothing. One pass by position.
std::string replace_tags(const std::string& body) {
    std::size_t p = body.find('<');
    if (p == std::string::npos) return body;
    std::string out = body.substr(0, p);
    ++p;
    while (p < body.size()) {
        // The tag runs to the next ">"; without one it is the whole rest,
        // which then also stays as text.
        std::size_t close = body.find('>', p);
        std::size_t tagEnd = close == std::string::npos ? body.size() : close;
        std::size_t blank = body.find(' ', p);
        std::size_t nameEnd = std::min(tagEnd, blank == std::string::npos ? body.size() : blank);
        std::string name = UpperCase(body.substr(p, nameEnd - p));
        if (!name.empty() && name[0] == '/') name.erase(0, 1);
        if (is_block_tag(name)) out += ' ';
        if (close != std::string::npos) p = close + 1;
        std::size_t open = body.find('<', p);
        if (open == std::string::npos) {
            out.append(body, p, std::string::npos);
            break;
        }
        out.append(body, p, open - p);
        p = open + 1;
    }
    return out;
}

// Which of the tokenized headers a line is: 0 Subject, 1 From, 2 Sender,
// 3 a custom header (when several apply the later wins), -1 none.
int header_kind(const TSkorvelSettings& settings, const std::string& line) {
    std::string upper = UpperCase(line.substr(0, 7));
    int kind = -1;
    if (StartsWith(upper, "SUBJECT")) kind = 0;
    if (StartsWith(upper, "FROM")) kind = 1;
    if (StartsWith(upper, "SENDER")) kind = 2;
    if (IsCustomHeader(settings, line)) kind = 3;
    return kind;
}

const char* const header_prefixes[] = {kSubjectPrefix, kFromPrefix, kSenderPrefix, kCustomPrefix};

// Each kind of header gets the first bayMaxLength bytes of its values, as
// the body gets the first bayMaxLength bytes of its text: ordinary mail
// never comes near it, and a message of endless Subject lines cannot make
// the bag, and the look-ups after it, grow without bound.
struct header_budgets {
    std::size_t left[4];
    explicit header_budgets(const TSkorvelSettings& settings) {
        for (auto& l : left) l = static_cast<std::size_t>(std::max(settings.bayMaxLength, 0));
    }
};

void clamp_and_halve(int64_t& s, int64_t& n) {
    if (s < 0) s = 0;
    if (n < 0) n = 0;
    if (s > kCountCeiling || n > kCountCeiling) {
        s /= 2;
        n /= 2;
    }
}

int32_t to_count(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

bool IsCustomHeader(const TSkorvelSettings& settings, const std::string& line) {
    if (settings.CustomHeaders.empty()) return false;
    std::string names = "," + UpperCase(settings.CustomHeaders) + ",";
    return names.find("," + UpperCase(TextBefore(line, ":")) + ",") != std::string::npos;
}

void PrepareForTokens(const TSkorvelSettings& settings, TMyStringList& work) {
    const std::size_t maxLength = static_cast<std::size_t>(std::max(settings.bayMaxLength, 0));
    // Headers past their kind's budget would give no token (TokenizeMessage):
    // they are not kept at all.
    header_budgets budgets(settings);
    TMyStringList kept;
    size_t index = 0;
    while (index < work.Count()) {
        std::string header = TKordMimePart::UnfoldHeaderLine(work, index);
        if (header.empty()) break;
        const int kind = header_kind(settings, header);
        if (kind < 0 || budgets.left[kind] == 0) continue;
        if (StartsWith(UpperCase(header.substr(0, 7)), "SUBJECT") && !settings.Subject.empty())
            header = ReplaceAll(header, "[" + settings.Subject + "]", "");
        budgets.left[kind] -= std::min(budgets.left[kind], TextAfter(header, ":").size());
        kept.Add(std::move(header));
    }
    // The body follows the first CR LF CR LF of the joined lines, that is
    // the first empty line after the first line; it is read from the lines
    // themselves, without joining the whole message.
    std::string body;
    for (size_t i = 1; i < work.Count(); ++i) {
        if (!work[i].empty()) continue;
        for (size_t j = i + 1; j < work.Count() && body.size() < maxLength; ++j) {
            body += work[j];
            body += "\r\n";
        }
        if (body.size() > maxLength) body.resize(maxLength);
        break;
    }
    work.Clear();
    work.AddStrings(kept);
    work.Add("");
    if (!body.empty()) {
        TMyStringList bodyLines;
        bodyLines.SetText(body);
        work.AddStrings(bodyLines);
    }
}

void TokenizeMessage(const TSkorvelSettings& settings, const std::string& text, TQuickHashStrings& bag) {
    TMyStringList lines;
    lines.SetText(text);
    header_budgets budgets(settings);
    std::size_t first = 0;
    for (; first < lines.Count(); ++first) {
        const std::string line(lines[first]);
        if (line.empty()) break;
        const int kind = header_kind(settings, line);
        if (kind < 0 || budgets.left[kind] == 0) continue;
        std::string value = TextAfter(line, ":");
        if (value.size() > budgets.left[kind]) value.resize(budgets.left[kind]);
        budgets.left[kind] -= value.size();
        TokenizeText(settings, value, header_prefixes[kind], tmCounting, bag);
    }
    std::string body;
    for (std::size_t i = first; i < lines.Count(); ++i) {
        body += lines[i];
        body += "\r\n";
    }
    TokenizeText(settings, body, "", tmCounting, bag);
    TokenizeText(settings, replace_tags(remove_html_comments(body)), "", tmOnlyNew, bag);
}

void TokenizeText(const TSkorvelSettings& settings, const std::string& text, const std::string& prefix,
                  TTokenMode mode, TQuickHashStrings& bag) {
    const size_t length = std::min(text.size(), static_cast<size_t>(std::max(settings.bayMaxLength, 0)));
    const size_t shortest = static_cast<size_t>(std::max(settings.bayMinTokenLength, 0));
    const size_t longest = static_cast<size_t>(std::max(settings.bayMaxTokenLength, 0));
    std::string token;
    auto finish = [&] {
        if (token.size() >= shortest && token.size() <= longest) AddToken(token, prefix, mode, bag);
        token.clear();
    };
    for (size_t i = 0; i < length; i++) {
        char c = text[i];
        if (is_token_char(static_cast<unsigned char>(c))) {
            token += c;
            continue;
        }
        if (token.empty()) continue;
        if ((c == ',' || c == '.') && i > 0 && i + 1 < length && is_digit(text[i - 1]) && is_digit(text[i + 1])) {
            token += c;
            continue;
        }
        finish();
    }
    if (!token.empty()) finish();
}

void AddToken(const std::string& token, const std::string& prefix, TTokenMode mode, TQuickHashStrings& bag) {
    std::string key = prefix + token;
    TQuickHashItem* item = bag.BagFind(key);
    if (!item) {
        bag.BagAdd(key);
    } else if (mode == tmCounting) {
        item->count++;
    }
}

long double TokenProbability(int64_t s, int64_t n, int64_t k, long double unknownProb) {
    if (s == 0 && n == 0) return unknownProb;
    if (s < 0) s = 0;
    if (n < 0) n = 0;
    long double spam = static_cast<long double>(s) + 1;
    return spam / ((static_cast<long double>(n) * k + 1) + spam);
}

long double TokenInterest(long double p) { return std::fabs(p - 0.499999999999L); }

void LookupTokens(const TSkorvelSettings& settings, TQuickHashStrings& bag, TSQLiteDatabase& words) {
    // One read transaction for all look-ups: the file is locked once per
    // message instead of once per token.
    words.BeginWork("Bay4Lookup");
    struct end_work {
        TSQLiteDatabase& db;
        ~end_work() {
            try {
                db.EndWork("Bay4Lookup");
            } catch (...) {
            }
        }
    } end{words};
    for (int i = 0; i < bag.Count(); i++) {
        TQuickHashItem* item = bag.BagItem(i);
        words.AddTextParam(":word", item->text);
        auto row = words.OpenQuery("SELECT key, spamcount, nospamcount, dt FROM words WHERE word=:word LIMIT 1");
        long double p;
        if (!row->Eof()) {
            // A token that occurs c times weighs as if its counts were c
            // times larger; the counts kept for training stay the stored ones.
            int64_t c = item->count;
            int64_t s = row->ColumnInteger(1), n = row->ColumnInteger(2);
            p = TokenProbability(c * s, c * n, settings.bayNoSpamBoost, settings.bayUnknownProb);
            item->key = to_count(row->ColumnInteger(0));
            item->spamCount = to_count(s);
            item->noSpamCount = to_count(n);
            item->storedDate = row->ColumnText(3);
        } else {
            p = settings.bayUnknownProb;
            item->key = 0;
            item->spamCount = 0;
            item->noSpamCount = 0;
            item->storedDate.clear();
        }
        item->probability = p;
        item->interest = TokenInterest(p);
    }
}

long double CombineProbability(const TSkorvelSettings& settings, TMyStringList* debugLines, TQuickHashStrings& bag) {
    if (debugLines) debugLines->Clear();
    long double result = 1.0L;
    char number[64];
    if (bag.Count() > 0) {
        bag.SortByInterest();
        long double a = 1.0L, b = 1.0L;
        int lowest = std::max(bag.Count() - settings.bayClasifyMaxTokens, 0);
        for (int i = bag.Count() - 1; i >= lowest; i--) {
            const TQuickHashItem* item = bag.BagItem(i);
            a *= item->probability;
            b *= 1.0L - item->probability;
            if (debugLines) {
                std::snprintf(number, sizeof number, "%.13f", static_cast<double>(item->probability));
                debugLines->Add(item->text + " " + number);
            }
        }
        result = a / (a + b);
    }
    if (debugLines) {
        std::snprintf(number, sizeof number, "%.13f", static_cast<double>(result));
        debugLines->Add(std::string("... ") + number);
    }
    return result;
}

void AddTokenCounts(TQuickHashStrings& bag, bool spam, bool alsoSubtract, int step) {
    for (int i = 0; i < bag.Count(); i++) {
        TQuickHashItem* item = bag.BagItem(i);
        int64_t delta = static_cast<int64_t>(step) * item->count;
        int64_t s = item->spamCount, n = item->noSpamCount;
        if (spam) {
            s += delta;
            if (alsoSubtract) n -= delta;
        } else {
            n += delta;
            if (alsoSubtract) s -= delta;
        }
        item->spamCount = to_count(s);
        item->noSpamCount = to_count(n);
    }
}

void RecomputeProbabilities(const TSkorvelSettings& settings, TQuickHashStrings& bag) {
    for (int i = 0; i < bag.Count(); i++) {
        TQuickHashItem* item = bag.BagItem(i);
        int64_t s = item->spamCount, n = item->noSpamCount;
        clamp_and_halve(s, n);
        item->spamCount = to_count(s);
        item->noSpamCount = to_count(n);
        item->probability = TokenProbability(s, n, settings.bayNoSpamBoost, settings.bayUnknownProb);
        item->interest = TokenInterest(item->probability);
    }
}

void StoreTokens(TQuickHashStrings& bag, TSQLiteDatabase& words) {
    words.BeginWork("Bay4Update2");
    try {
        bag.SortByHash();
        std::string today = DateText();
        for (int i = 0; i < bag.Count(); i++) {
            TQuickHashItem* item = bag.BagItem(i);
            int64_t s = item->spamCount, n = item->noSpamCount;
            clamp_and_halve(s, n);
            if (s == 0 && n == 0) {
                words.AddIntegerParam(":key", item->key);
                words.RunStatement("DELETE FROM words WHERE key=:key");
                item->key = 0;
                continue;
            }
            // The stored probability uses weight 1 and plain one half; the
            // cleaning compares against it.
            double q = static_cast<double>(std::fabs(TokenProbability(s, n, 1) - 0.5L));
            words.AddIntegerParam(":sc", s);
            words.AddIntegerParam(":nc", n);
            words.AddFloatParam(":pw", q);
            // Setting the date rewrites the date index's entry even when the
            // date stays the same; a row dated today keeps it unwritten.
            if (item->key > 0 && item->storedDate == today) {
                words.AddIntegerParam(":k", item->key);
                words.RunStatement("UPDATE words SET spamcount=:sc, nospamcount=:nc, prob=:pw WHERE key=:k");
            } else if (item->key > 0) {
                words.AddTextParam(":dt", today);
                words.AddIntegerParam(":k", item->key);
                words.RunStatement("UPDATE words SET spamcount=:sc, nospamcount=:nc, dt=:dt, prob=:pw WHERE key=:k");
            } else {
                words.AddTextParam(":dt", today);
                words.AddTextParam(":w", item->text);
                words.RunStatement(
                    "INSERT INTO words ( word, spamcount, nospamcount, prob, dt )VALUES ( :w, :sc, :nc, :pw, :dt)");
                // The item now has its row: storing the bag again updates it
                // instead of adding a second row for the same token.
                item->key = to_count(words.LastInsertKey());
            }
            item->storedDate = today;
        }
    } catch (...) {
        // A message is stored whole or not at all.
        words.CancelWork("Bay4Update2");
        throw;
    }
    words.EndWork("Bay4Update2");
}

void TouchTokens(TQuickHashStrings& bag, TSQLiteDatabase& words) {
    words.BeginWork("Bay4UpdateDate2");
    try {
        std::string today = DateText();
        for (int i = 0; i < bag.Count(); i++) {
            const TQuickHashItem* item = bag.BagItem(i);
            if (item->key <= 0 || item->storedDate == today) continue;  // already dated today
            words.AddTextParam(":dt", today);
            words.AddIntegerParam(":k", item->key);
            words.RunStatement("UPDATE words SET dt=:dt WHERE key=:k");
        }
    } catch (...) {
        words.CancelWork("Bay4UpdateDate2");
        throw;
    }
    words.EndWork("Bay4UpdateDate2");
}

namespace {

std::mutex turn_lock;
std::condition_variable turn_free;
bool turn_taken = false;
DWORD turn_owner = 0;

bool take_turn(int waitMilliseconds) {
    std::unique_lock<std::mutex> hold(turn_lock);
    if (turn_taken && turn_owner == GetCurrentThreadId()) return false;
    if (!turn_free.wait_for(hold, std::chrono::milliseconds(std::max(waitMilliseconds, 0)),
                            [] { return !turn_taken; }))
        return false;
    turn_taken = true;
    turn_owner = GetCurrentThreadId();
    return true;
}

void give_turn() {
    {
        std::lock_guard<std::mutex> hold(turn_lock);
        turn_taken = false;
        turn_owner = 0;
    }
    turn_free.notify_one();
}

}  // namespace

TTrainingWork::TTrainingWork(TSQLiteDatabase& words)
    : words_(words), inBatch_(!sqlite3_get_autocommit(words.Handle())), turn_(!inBatch_ && take_turn(words.BusyWait())) {
    try {
        if (inBatch_)
            words_.BeginWork(kBatchSavepoint);
        else
            words_.BeginWork("", "IMMEDIATE");
    } catch (...) {
        if (turn_) give_turn();
        throw;
    }
}

TTrainingWork::~TTrainingWork() {
    if (!done_) words_.CancelWork(inBatch_ ? kBatchSavepoint : "");
    if (turn_) give_turn();
}

void TTrainingWork::Commit() {
    words_.EndWork(inBatch_ ? kBatchSavepoint : "");
    done_ = true;
    if (turn_) give_turn();
    turn_ = false;
}

}  // namespace skorvel
