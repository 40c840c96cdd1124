#include "mailcore/store/content_control/cc_matcher.h"

#include <cstring>
#include <deque>
#include <string_view>

#include "mailcore/engine/pattern/match.h"
#include "common/text/case_fold.h"

namespace {

// The word boundaries of the core's pattern matcher ("/b" and "/B").
constexpr const char* kOpening = "[{('\"#*- \t";
constexpr const char* kClosing = "])}!?>'\"-& \t,.:;/";
constexpr int kMaxHasAllWords = 32;
constexpr int kMaxVariants = 64;
// An automaton bigger than this (states times symbols) is not built; its
// words are then matched one by one.
constexpr size_t kMaxTableEntries = 4u << 20;

bool in_set(const char* set, unsigned char c) { return c && std::strchr(set, c); }
bool is_alnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
// What the obfuscation-tolerant forms read: "/X" passes over the rest.
bool is_kept(unsigned char c) { return is_alnum(c) || c == '!' || c == '@' || c == '|'; }
bool is_pattern_syntax(char c) { return c == '*' || c == '?' || c == '[' || c == '+' || c == '/'; }

// The look-alike classes of the obfuscation-tolerant forms.
const char* look_alikes(char c) {
    switch (c) {
    case 'a': case 'A': return "aA@4";
    case 'i': case 'I': return "iI1!l|";
    case 'o': case 'O': return "oO0";
    case 'g': case 'G': return "gG6";
    case 'l': case 'L': return "lL|1!";
    default: return nullptr;
    }
}

// The symbol a kept text character reads as in the normalised text: each
// symbol stands for characters that the same look-alike classes and
// letters accept ('1' is the group that both the i and the l class take).
char normalised(unsigned char c) {
    switch (c) {
    case 'a': case 'A': case '@': case '4': return 'a';
    case 'o': case 'O': case '0': return 'o';
    case 'g': case 'G': case '6': return 'g';
    case 'i': case 'I': return 'i';
    case 'l': case '1': case '!': case '|': return '1';
    case 'L': return 'l';
    default: return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : static_cast<char>(c);
    }
}

// The normalised symbols a word character may meet (every text character
// it accepts reads as one of them); empty when the character is no kept one.
const char* normalised_options(char p) {
    switch (p) {
    case 'a': case 'A': case '@': case '4': return "a";
    case 'o': case 'O': case '0': return "o";
    case 'g': case 'G': case '6': return "g";
    case 'i': case 'I': return "i1";
    case 'l': case 'L': return "l1";
    case '1': case '!': case '|': return "1";
    default: return nullptr;
    }
}

bool element_accepts(char p, unsigned char c) {
    if (const char* cls = look_alikes(p)) return c && std::strchr(cls, c);
    return upcase_char_ext(static_cast<unsigned char>(p)) == upcase_char_ext(c);
}

// Aho-Corasick over a small alphabet: every key found in one pass.
class automaton {
public:
    void add(const std::string& key, int id) { keys_.push_back({key, id}); }
    bool empty() const { return keys_.empty(); }

    bool build() {
        for (const auto& k : keys_)
            for (unsigned char c : k.first)
                if (!symbol_[c]) symbol_[c] = static_cast<uint16_t>(alphabet_++);
        new_state();
        for (const auto& k : keys_) {
            int s = 0;
            for (unsigned char c : k.first) {
                size_t at = static_cast<size_t>(s) * alphabet_ + symbol_[c];
                if (delta_[at] < 0) {
                    int next = new_state();
                    delta_[at] = next;
                }
                s = delta_[at];
                if (delta_.size() > kMaxTableEntries) return fail();
            }
            own_[s].push_back(k.second);
        }
        keys_.clear();
        std::vector<int32_t> link(states_, 0);
        dict_.assign(states_, 0);
        std::deque<int> queue;
        for (int a = 0; a < alphabet_; ++a) {
            int32_t& c = delta_[a];
            if (c < 0) {
                c = 0;
            } else {
                queue.push_back(c);
            }
        }
        while (!queue.empty()) {
            int s = queue.front();
            queue.pop_front();
            for (int a = 0; a < alphabet_; ++a) {
                size_t at = static_cast<size_t>(s) * alphabet_ + a;
                int32_t via_link = delta_[static_cast<size_t>(link[s]) * alphabet_ + a];
                if (delta_[at] < 0) {
                    delta_[at] = via_link;
                } else {
                    int c = delta_[at];
                    link[c] = via_link;
                    dict_[c] = own_[via_link].empty() ? dict_[via_link] : via_link;
                    queue.push_back(c);
                }
            }
        }
        ready_ = true;
        return true;
    }

    bool ready() const { return ready_; }

    // hit(key id, position of the key's last symbol) for every occurrence.
    template <typename Text, typename Hit>
    void scan(const Text& text, size_t length, Hit hit) const {
        int s = 0;
        for (size_t i = 0; i < length; ++i) {
            s = delta_[static_cast<size_t>(s) * alphabet_ + symbol_[static_cast<unsigned char>(text[i])]];
            for (int t = own_[s].empty() ? dict_[s] : s; t; t = dict_[t])
                for (int id : own_[t]) hit(id, i);
        }
    }

private:
    int new_state() {
        delta_.resize(delta_.size() + alphabet_, -1);
        own_.emplace_back();
        return states_++;
    }
    bool fail() {
        delta_.clear();
        own_.clear();
        keys_.clear();
        return false;
    }

    std::vector<std::pair<std::string, int>> keys_;
    uint16_t symbol_[256] = {};
    int alphabet_ = 1;  // symbol 0: a character no key holds
    int states_ = 0;
    std::vector<int32_t> delta_;
    std::vector<std::vector<int32_t>> own_;
    std::vector<int32_t> dict_;
    bool ready_ = false;
};

enum key_kind : uint8_t { KEY_ANYWHERE, KEY_WORD, KEY_OBFUSCATED };

struct key_info {
    int statement;
    int word;
    int length;  // in symbols
    key_kind kind;
};

struct word_info {
    std::string text;
    std::string pattern;  // the exact pattern ("*/b%s/B*" or its OB form)
    bool by_automaton = false;
};

struct statement_info {
    bool body = false;  // met by body texts
    bool obfuscated = false;
    bool all_words = false;  // HASALL forms
    uint32_t all_bits = 0;
    std::vector<word_info> words;  // HAS forms and CONTAINS (one word)
    int garbage = -1;  // the percentage of a GARBAGE test
    bool per_text = false;  // needs work on every text (not only where the automatons hit)
    // A MATCHES pattern of literal runs and "*" only, folded, matched
    // without the general matcher.
    bool glob = false;
    bool glob_leading_star = false, glob_trailing_star = false;
    std::vector<std::string> glob_runs;
};

}  // namespace

struct cc_compiled_rules {
    std::vector<cc_statement*> statements;
    std::vector<statement_info> info;
    std::vector<int> body;  // statements met by body texts
    std::vector<key_info> plain_keys, obfuscated_keys;
    automaton plain, obfuscated;
    std::vector<int> per_text;  // body statements that need work on every text
    std::vector<uint32_t> found;
    std::vector<uint32_t> found_in;  // the text number found[] belongs to
    std::vector<int> touched;        // statements the automatons hit in this text
    uint32_t text_number = 0;
    bool needs_folded = false;
    std::string folded, normalised;
    std::vector<int32_t> positions;
};

namespace {

bool is_has_all(int16_t c) { return c == CC_HASALL || c == CC_HASALL_OB; }

std::vector<std::string> split_words(const char* value) {
    std::vector<std::string> words;
    const char* p = value ? value : "";
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        const char* comma = std::strchr(p, ',');
        words.emplace_back(p, comma ? comma - p : std::strlen(p));
        if (!comma) break;
        p = comma + 1;
    }
    return words;
}

bool decided(const cc_compiled_rules& c, int i) {
    const cc_statement* s = c.statements[i];
    const statement_info& info = c.info[i];
    return info.all_words ? (s->word_bits & info.all_bits) == info.all_bits : s->count > 0;
}

// Registers the word with the automaton that can find it; false when only
// the exact matcher can.
bool add_key(cc_compiled_rules& c, int statement, int word, const std::string& text, key_kind kind) {
    if (text.empty()) return false;
    if (kind == KEY_ANYWHERE || kind == KEY_WORD) {
        if (kind == KEY_WORD)
            for (char ch : text)
                if (is_pattern_syntax(ch)) return false;
        std::string key;
        for (unsigned char ch : text) key.push_back(static_cast<char>(upcase_char_ext(ch)));
        c.plain.add(key, static_cast<int>(c.plain_keys.size()));
        c.plain_keys.push_back({statement, word, static_cast<int>(key.size()), kind});
        return true;
    }
    // Every spelling of the word in normalised symbols.
    std::vector<std::string> variants{""};
    for (char ch : text) {
        const char* options = normalised_options(ch);
        char single[2] = {0, 0};
        if (!options) {
            if (!is_alnum(static_cast<unsigned char>(ch))) return false;
            single[0] = normalised(static_cast<unsigned char>(ch));
            options = single;
        }
        size_t n = std::strlen(options);
        if (variants.size() * n > static_cast<size_t>(kMaxVariants)) return false;
        std::vector<std::string> next;
        for (const std::string& v : variants)
            for (size_t i = 0; i < n; ++i) next.push_back(v + options[i]);
        variants.swap(next);
    }
    for (const std::string& v : variants) {
        c.obfuscated.add(v, static_cast<int>(c.obfuscated_keys.size()));
        c.obfuscated_keys.push_back({statement, word, static_cast<int>(v.size()), kind});
    }
    return true;
}

// The obfuscation-tolerant word found in the normalised text from j to k
// (inclusive): exactly what "*/b/X<classes>/B/X*" accepts there.
bool obfuscated_word_at(const cc_compiled_rules& c, const char* text, size_t length, const std::string& word,
                        size_t j) {
    const std::vector<int32_t>& at = c.positions;
    for (size_t m = 0; m < word.size(); ++m)
        if (!element_accepts(word[m], static_cast<unsigned char>(text[at[j + m]]))) return false;
    if (j > 0) {
        bool opened = false;
        for (int32_t i = at[j - 1] + 1; i < at[j] && !opened; ++i) opened = in_set(kOpening, text[i]);
        if (!opened) return false;
    }
    for (size_t i = static_cast<size_t>(at[j + word.size() - 1]) + 1; i < length; ++i) {
        unsigned char ch = static_cast<unsigned char>(text[i]);
        if (in_set(kClosing, ch)) return true;
        if (is_kept(ch)) return false;
    }
    return true;
}

bool plain_word_at(const char* text, size_t length, size_t start, size_t end) {
    if (start > 0 && !in_set(kOpening, text[start - 1])) return false;
    return end + 1 >= length || in_set(kClosing, text[end + 1]);
}

// Splits a MATCHES pattern made of literal characters and "*" only.
bool make_glob(statement_info& info, const char* pattern) {
    std::string run;
    for (const char* p = pattern; *p; ++p) {
        if (*p == '?' || *p == '[' || *p == '+' || *p == '/') return false;
        if (*p == '*') {
            info.glob_runs.push_back(run);
            run.clear();
        } else {
            run.push_back(static_cast<char>(upcase_char_ext(static_cast<unsigned char>(*p))));
        }
    }
    info.glob_runs.push_back(run);
    info.glob_leading_star = pattern[0] == '*';
    info.glob_trailing_star = *pattern && pattern[std::strlen(pattern) - 1] == '*';
    info.glob = true;
    return true;
}

// The whole folded text against the runs: the first anchored at the start
// and the last at the end unless a "*" stands there, the rest leftmost.
bool glob_matches(const statement_info& info, const std::string& text) {
    const std::vector<std::string>& runs = info.glob_runs;
    if (runs.size() == 1) return text == runs[0];
    size_t from = 0, first = 0, last = runs.size() - 1;
    if (!info.glob_leading_star) {
        if (text.compare(0, runs[0].size(), runs[0]) != 0) return false;
        from = runs[0].size();
        first = 1;
    }
    size_t end = text.size();
    if (!info.glob_trailing_star) {
        const std::string& tail = runs[last];
        if (tail.size() > end - from || text.compare(end - tail.size(), tail.size(), tail) != 0) return false;
        end -= tail.size();
    } else {
        ++last;
    }
    std::string_view window(text.data(), end);
    for (size_t i = first; i < last; ++i) {
        size_t at = window.find(runs[i], from);
        if (at == std::string_view::npos) return false;
        from = at + runs[i].size();
    }
    return true;
}

bool garbage(const char* text, int percent) {
    size_t length = std::strlen(text);
    size_t limit = length * static_cast<size_t>(percent) / 100;
    if (!limit) return false;
    size_t high = 0;
    for (const char* p = text; *p; ++p) high += static_cast<unsigned char>(*p) >= 0x80;
    return high > limit;
}

// A word pattern ("*/b...") against the text. The matcher's "/b" takes a
// boundary character only after the first position, so a word right after
// a boundary character that opens the text (such as "'free") is looked for
// in the rest of the text as well, where it stands at the start.
bool word_pattern_matches(const std::string& pattern, const char* text) {
    if (match_pattern_full(pattern.c_str(), text, nullptr, PM_NOCASE)) return true;
    return in_set(kOpening, static_cast<unsigned char>(text[0])) &&
           match_pattern_full(pattern.c_str(), text + 1, nullptr, PM_NOCASE);
}

}  // namespace

std::string cc_obfuscation_pattern(const std::string& word) {
    std::string pattern = "*/b/X";
    for (char ch : word) {
        if (const char* cls = look_alikes(ch)) {
            pattern += '[';
            pattern += cls;
            pattern += ']';
        } else {
            pattern += ch;
        }
    }
    return pattern + "/B/X*";
}

bool cc_has_word_exact(const char* text, const std::string& word, bool obfuscated) {
    std::string pattern = obfuscated ? cc_obfuscation_pattern(word) : "*/b" + word + "/B*";
    return word_pattern_matches(pattern, text);
}

cc_compiled_rules* build_cc_matcher(list_header* statements) {
    if (!statements || !statements->count) return nullptr;
    auto* c = new cc_compiled_rules;
    for (list_node* n = statements->first; n; n = n->next)
        c->statements.push_back(static_cast<cc_statement*>(dlist_element(statements, n)));
    c->info.resize(c->statements.size());
    for (size_t i = 0; i < c->statements.size(); ++i) {
        const cc_statement* s = c->statements[i];
        statement_info& info = c->info[i];
        if (!s->value) continue;
        if (s->kind == CC_TEST) {
            if (starts_with_nocase(s->value, "GARBAGE")) {
                info.garbage = static_cast<int>(std::strtol(s->value + 7, nullptr, 10));
                c->body.push_back(static_cast<int>(i));
            }
            continue;
        }
        info.obfuscated = s->comparison >= CC_CONTAINS_OB;
        info.all_words = is_has_all(s->comparison);
        if (s->comparison == CC_CONTAINS || s->comparison == CC_CONTAINS_OB) {
            info.words.push_back({s->value, "", false});
        } else if (s->comparison != CC_MATCHES) {
            for (std::string& w : split_words(s->value)) {
                if (info.all_words && info.words.size() == static_cast<size_t>(kMaxHasAllWords)) break;
                info.words.push_back({w, "", false});
            }
            info.all_bits = info.words.size() >= 32 ? 0xFFFFFFFFu : (1u << info.words.size()) - 1;
        }
        for (word_info& w : info.words) {
            if (s->comparison != CC_CONTAINS)
                w.pattern = info.obfuscated ? cc_obfuscation_pattern(w.text) : "*/b" + w.text + "/B*";
        }
        if (s->kind != CC_BODY && s->kind != CC_CONTENT) continue;
        info.body = true;
        c->body.push_back(static_cast<int>(i));
        if (s->comparison == CC_MATCHES && make_glob(info, s->value)) c->needs_folded = true;
        for (size_t w = 0; w < info.words.size(); ++w) {
            key_kind kind = info.obfuscated ? KEY_OBFUSCATED : s->comparison == CC_CONTAINS ? KEY_ANYWHERE : KEY_WORD;
            info.words[w].by_automaton = add_key(*c, static_cast<int>(i), static_cast<int>(w), info.words[w].text, kind);
        }
    }
    // An automaton that cannot be built leaves its words to the exact
    // matcher.
    if (!c->plain.empty() && !c->plain.build()) {
        for (const key_info& k : c->plain_keys) c->info[k.statement].words[k.word].by_automaton = false;
    }
    if (!c->obfuscated.empty() && !c->obfuscated.build()) {
        for (const key_info& k : c->obfuscated_keys) c->info[k.statement].words[k.word].by_automaton = false;
    }
    for (int i : c->body) {
        statement_info& info = c->info[i];
        bool all_found_by_automaton = info.garbage < 0 && c->statements[i]->comparison != CC_MATCHES;
        for (const word_info& w : info.words) all_found_by_automaton = all_found_by_automaton && w.by_automaton;
        // A negated statement counts the texts where nothing is found.
        info.per_text = !all_found_by_automaton || c->statements[i]->negated;
        if (info.per_text) c->per_text.push_back(i);
    }
    c->found.assign(c->statements.size(), 0);
    c->found_in.assign(c->statements.size(), 0);
    return c;
}

void release_cc_matcher(cc_compiled_rules* compiled) { delete compiled; }

const std::vector<cc_statement*>& cc_statements(const cc_compiled_rules* compiled) { return compiled->statements; }

bool cc_compare(const cc_compiled_rules* c, int index, const char* text, uint32_t* word_bits) {
    const cc_statement* s = c->statements[index];
    const statement_info& info = c->info[index];
    if (!s->value) return false;
    switch (s->comparison) {
    case CC_CONTAINS:
        return find_text_nocase(text, s->value) != nullptr;
    case CC_MATCHES:
        return match_pattern_nocase(s->value, text) != 0;
    case CC_HASALL:
    case CC_HASALL_OB:
        for (size_t w = 0; w < info.words.size(); ++w) {
            uint32_t bit = 1u << w;
            if (!(*word_bits & bit) && word_pattern_matches(info.words[w].pattern, text)) *word_bits |= bit;
        }
        return (*word_bits & info.all_bits) == info.all_bits;
    default:  // HAS and CONTAINS in their two forms
        for (const word_info& w : info.words)
            if (word_pattern_matches(w.pattern, text)) return true;
        return false;
    }
}

void cc_match_body_text(cc_compiled_rules* c, const char* text) {
    size_t length = std::strlen(text);
    const uint32_t number = ++c->text_number;
    c->touched.clear();
    // found[] is cleared lazily: it holds this text's finds only when
    // found_in[] carries this text's number.
    auto finds = [&](int i) -> uint32_t& {
        if (c->found_in[i] != number) {
            c->found_in[i] = number;
            c->found[i] = 0;
        }
        return c->found[i];
    };
    auto record = [&](const key_info& k) {
        const statement_info& info = c->info[k.statement];
        uint32_t& f = finds(k.statement);
        if (!f && !info.per_text) c->touched.push_back(k.statement);
        f |= info.all_words ? 1u << k.word : 1u;
    };
    if (c->plain.ready() || c->needs_folded) {
        c->folded.resize(length);
        for (size_t i = 0; i < length; ++i)
            c->folded[i] = static_cast<char>(upcase_char_ext(static_cast<unsigned char>(text[i])));
    }
    if (c->plain.ready()) {
        c->plain.scan(c->folded, length, [&](int id, size_t end) {
            const key_info& k = c->plain_keys[id];
            if (decided(*c, k.statement)) return;
            size_t start = end + 1 - k.length;
            if (k.kind == KEY_ANYWHERE || plain_word_at(text, length, start, end)) record(k);
        });
    }
    if (c->obfuscated.ready()) {
        c->normalised.clear();
        c->positions.clear();
        for (size_t i = 0; i < length; ++i) {
            unsigned char ch = static_cast<unsigned char>(text[i]);
            if (!is_kept(ch)) continue;
            c->normalised.push_back(normalised(ch));
            c->positions.push_back(static_cast<int32_t>(i));
        }
        c->obfuscated.scan(c->normalised, c->normalised.size(), [&](int id, size_t end) {
            const key_info& k = c->obfuscated_keys[id];
            if (decided(*c, k.statement)) return;
            const std::string& word = c->info[k.statement].words[k.word].text;
            if (obfuscated_word_at(*c, text, length, word, end + 1 - k.length)) record(k);
        });
    }
    auto settle = [&](int i, uint32_t f) {
        cc_statement* s = c->statements[i];
        if (c->info[i].all_words) {
            s->word_bits |= f;
        } else if ((f != 0) != (s->negated != 0)) {
            s->count++;
        }
    };
    for (int i : c->touched)
        if (!decided(*c, i)) settle(i, c->found[i]);
    for (int i : c->per_text) {
        cc_statement* s = c->statements[i];
        const statement_info& info = c->info[i];
        if (decided(*c, i)) continue;
        if (info.garbage >= 0) {
            if (garbage(text, info.garbage) != (s->negated != 0)) s->count++;
            continue;
        }
        uint32_t& f = finds(i);
        // What the automatons cannot find is matched on its own.
        if (s->comparison == CC_MATCHES) {
            if (info.glob ? glob_matches(info, c->folded) : match_pattern_nocase(s->value, text) != 0) f = 1;
        } else {
            for (size_t w = 0; w < info.words.size(); ++w) {
                uint32_t bit = info.all_words ? 1u << w : 1u;
                if (info.words[w].by_automaton || (f & bit)) continue;
                const word_info& word = info.words[w];
                bool present = s->comparison == CC_CONTAINS ? find_text_nocase(text, word.text.c_str()) != nullptr
                                                            : word_pattern_matches(word.pattern, text);
                if (present) f |= bit;
            }
        }
        settle(i, f);
    }
}

bool cc_all_words_found(const cc_compiled_rules* c, int index) {
    const statement_info& info = c->info[index];
    return info.all_words && (c->statements[index]->word_bits & info.all_bits) == info.all_bits;
}

bool cc_body_decided(const cc_compiled_rules* c) {
    for (int i : c->body)
        if (!decided(*c, i)) return false;
    return true;
}
