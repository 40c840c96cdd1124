// One MIME entity and, as children, the entities nested in it. The daemon
// loads a whole message into the root's Lines, calls ParseTree, visits
// every part with Walk and a hook that may decode, inspect, re-encode or
// empty parts, and finally calls BuildLines to get the message text back.
// Nothing is rejected: what does not fit lands in the body, the preamble
// or an empty child.
//
// Nesting is bounded (MaxDepth, inherited by every child): the daemon runs
// on the core's worker threads with 64 KB stacks, and parsing, walking and
// rebuilding recurse once per level. A part at the limit keeps its whole
// content, unparsed, in Body (NestingCut) and is written back unchanged.
//
// So is the number of parts (MaxParts for the whole tree): each costs an
// object and a visit, and a message of a few megabytes can hold hundreds of
// thousands of tiny ones. Past the limit nothing more is taken apart: a
// multipart keeps the rest of its lines, unparsed, as its epilogue, a
// message part its content in Body (PartsCut).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "antispam/lib/byte_stream.h"
#include "antispam/lib/charset_names.h"
#include "antispam/lib/line_list.h"

namespace skorvel {

enum TPrimaryKind : uint8_t { pkText = 0, pkMultipart = 1, pkMessage = 2, pkBinary = 3 };
enum TEncodingKind : uint8_t {
    ek7Bit = 0, ek8Bit = 1, ekQuotedPrintable = 2, ekBase64 = 3, ekUu = 4, ekXx = 5
};

class TKordMimePart {
public:
    static constexpr int32_t DefaultMaxDepth = 32;
    // Enough that the parts' delimiter lines alone outgrow the body text
    // the tokenizer reads (bayMaxLength).
    static constexpr int32_t DefaultMaxParts = 1024;

    TKordMimePart();
    ~TKordMimePart();
    TKordMimePart(const TKordMimePart&) = delete;
    TKordMimePart& operator=(const TKordMimePart&) = delete;

    std::string PrimaryType;
    TPrimaryKind PrimaryKind = pkText;
    std::string SubType;
    std::string TransferEncoding;
    TEncodingKind EncodingKind = ek7Bit;
    std::string FallbackCharset = "US-ASCII";
    std::string CharsetName;
    CharsetId DeclaredCharset = 0;
    CharsetId OutputCharset = 0;
    std::string Description;
    std::string Disposition;
    std::string ContentId;
    std::string Boundary;
    std::string FileName;
    TMyStringList Lines;
    TMyStringList Body;
    TMyStringList HeaderLines;
    TMyStringList Preamble;
    TMyStringList Epilogue;
    TByteStream Decoded;
    std::function<void(TKordMimePart&)> OnVisit;
    int32_t LineLimit = 78;
    int32_t Depth = 0;
    // -1 lifts the limit; only for input that is known to be harmless.
    int32_t MaxDepth = DefaultMaxDepth;
    // Parts below the root that ParseTree makes at most; -1 lifts the limit.
    int32_t MaxParts = DefaultMaxParts;
    bool HasUuBegin = false;
    bool ConvertText = true;
    bool ForceHtmlConversion = false;
    // Set by ParseTree on a multipart or message part that could not nest
    // any further: its content stays whole in Body.
    bool NestingCut = false;
    // Set by ParseTree on the part where the parts' limit was met.
    bool PartsCut = false;

    void ClearPart();
    std::size_t ChildCount() const { return children_.size(); }
    TKordMimePart* Child(std::size_t index) const;
    void ClearChildren();
    // The new child, or nullptr when this part may not nest.
    TKordMimePart* AddChild();
    bool MayNest() const { return MaxDepth == -1 || Depth < MaxDepth; }

    void SetPrimaryType(const std::string& text);
    void SetTransferEncoding(const std::string& text);
    void SetCharsetName(const std::string& text);
    static bool IsUuBeginLine(std::string_view line);
    static std::string UnfoldHeaderLine(const TMyStringList& lines, std::size_t& index);
    // The same within the lines before `count`: the last of them is never joined.
    static std::string UnfoldHeaderLine(const TMyStringList& lines, std::size_t& index, std::size_t count);

    // Parses Lines into this part and its children. False when the nesting
    // or the parts' limit was met somewhere in the tree (the rest is kept
    // whole), so the caller can refuse the message. Lines stays as it was;
    // the children parse their ranges of it in place, so their own Lines
    // stay empty until BuildLines.
    bool ParseTree();
    void ReadHeaderFields();
    // Rebuilds Lines from the parsed part. The children's rebuilt lines
    // move into this part's Lines, so theirs are empty afterwards.
    void BuildLines();
    void DecodeBody();
    void EncodeBody();
    void Walk();

private:
    // `partsLeft` counts down the parts the tree may still make (-1: no limit).
    bool ParseRange(const TMyStringList& source, std::size_t first, std::size_t count, int64_t& partsLeft);
    void AddVerbatim(TMyStringList& list, std::string_view line);
    // Lines first..count-1 of the source.
    void AddVerbatimRange(TMyStringList& list, const TMyStringList& source, std::size_t first, std::size_t count);

    std::vector<std::unique_ptr<TKordMimePart>> children_;
};

}  // namespace skorvel
