#include "antispam/lib/mime_part.h"

#include <algorithm>
#include <string_view>

#include "antispam/lib/charset_conversion.h"
#include "antispam/lib/encoded_words.h"
#include "antispam/lib/text_utils.h"
#include "antispam/lib/transfer_codings.h"

namespace skorvel {

namespace {

// A charset declared in a meta element of the document's head: such a
// document keeps its bytes unless conversion is forced.
bool DeclaresCharsetInHead(const std::string& data) {
    std::string head = TextAfter(TextBefore(UpperCase(data), "</HEAD>"), "<HEAD>");
    std::string squeezed;
    squeezed.reserve(head.size());
    for (char c : head)
        if (c != '"' && c != ' ') squeezed += c;
    return squeezed.find("HTTP-EQUIV=CONTENT-TYPE") != std::string::npos;
}

// Start (1-based) of the last occurrence of text in the view that ends at or
// before position; 0 when none.
std::size_t LastPosUpToView(std::string_view text, std::string_view value, std::size_t position) {
    if (text.empty() || position < text.size()) return 0;
    std::size_t limit = std::min(position, value.size());
    if (limit < text.size()) return 0;
    std::size_t at = value.rfind(text, limit - text.size());
    return at == std::string_view::npos ? 0 : at + 1;
}

// Cuts one quoted-printable line into pieces of at most the limit,
// preferably before an escape or a blank; every piece but the last gets a
// soft break after it.
void AddQuotedPrintableLine(TMyStringList& body, const std::string& encoded, std::size_t limit) {
    std::string_view e = encoded;
    bool cut = false;
    while (e.size() >= limit) {
        std::size_t a = LastPosUpToView("=", e, limit);
        std::size_t s = LastPosUpToView(" ", e, limit);
        std::size_t n;
        if (a == 0 && s == 0) n = limit;
        else if (s < a) n = a - 1;
        else n = s - 1;
        if (n == 0) n = limit;
        std::string piece(e.substr(0, n));
        e.remove_prefix(n);
        cut = true;
        body.Add(e.empty() ? piece : piece + "=");
    }
    if (!e.empty() || !cut) body.Add(std::string(e));
}

}  // namespace

TKordMimePart::TKordMimePart() : OutputCharset(SystemCharset()) {
    SetPrimaryType("text");
    SubType = "plain";
    SetTransferEncoding("7BIT");
}

TKordMimePart::~TKordMimePart() { ClearChildren(); }

void TKordMimePart::ClearPart() {
    PrimaryType.clear();
    TransferEncoding.clear();
    CharsetName.clear();
    SubType.clear();
    Disposition.clear();
    ContentId.clear();
    Description.clear();
    Boundary.clear();
    FileName.clear();
    PrimaryKind = pkText;
    EncodingKind = ek7Bit;
    DeclaredCharset = 0;
    OutputCharset = SystemCharset();
    HasUuBegin = false;
    NestingCut = false;
    PartsCut = false;
    Body.Clear();
    HeaderLines.Clear();
    Preamble.Clear();
    Epilogue.Clear();
    Decoded.Clear();
    ConvertText = true;
    ForceHtmlConversion = false;
    ClearChildren();
}

TKordMimePart* TKordMimePart::Child(std::size_t index) const {
    return index < children_.size() ? children_[index].get() : nullptr;
}

void TKordMimePart::ClearChildren() { children_.clear(); }

TKordMimePart* TKordMimePart::AddChild() {
    if (!MayNest()) return nullptr;
    auto child = std::make_unique<TKordMimePart>();
    child->FallbackCharset = FallbackCharset;
    child->Depth = Depth + 1;
    child->MaxDepth = MaxDepth;
    children_.push_back(std::move(child));
    return children_.back().get();
}

void TKordMimePart::SetPrimaryType(const std::string& text) {
    PrimaryType = text;
    std::string upper = UpperCase(text);
    PrimaryKind = pkBinary;
    if (StartsWith(upper, "TEXT")) PrimaryKind = pkText;
    else if (StartsWith(upper, "MULTIPART")) PrimaryKind = pkMultipart;
    else if (StartsWith(upper, "MESSAGE")) PrimaryKind = pkMessage;
}

void TKordMimePart::SetTransferEncoding(const std::string& text) {
    TransferEncoding = text;
    std::string upper = UpperCase(text);
    EncodingKind = ek7Bit;
    if (StartsWith(upper, "8BIT")) EncodingKind = ek8Bit;
    else if (StartsWith(upper, "QUOTED-PRINTABLE")) EncodingKind = ekQuotedPrintable;
    else if (StartsWith(upper, "BASE64")) EncodingKind = ekBase64;
    else if (StartsWith(upper, "X-UU")) EncodingKind = ekUu;
    else if (StartsWith(upper, "X-XX")) EncodingKind = ekXx;
}

void TKordMimePart::SetCharsetName(const std::string& text) {
    CharsetName = text;
    DeclaredCharset = CharsetIdFromName(text);
}

bool TKordMimePart::IsUuBeginLine(std::string_view line) {
    if (UpperCase(line.substr(0, 6)) != "BEGIN ") return false;
    return !TrimWhitespace(line.substr(6)).empty();
}

std::string TKordMimePart::UnfoldHeaderLine(const TMyStringList& lines, std::size_t& index) {
    return UnfoldHeaderLine(lines, index, lines.Count());
}

std::string TKordMimePart::UnfoldHeaderLine(const TMyStringList& lines, std::size_t& index, std::size_t count) {
    if (index >= count) return std::string();
    std::string result(lines[index++]);
    if (result.empty()) return result;
    // The very last line of the list is never joined.
    while (index + 1 < count) {
        const std::string_view next = lines[index];
        if (next.empty()) break;
        char first = next[0] == '\t' ? ' ' : next[0];
        if (first != ' ' && first != '"' && first != ':' && first != '=') break;
        std::string piece = TrimWhitespace(next);
        for (char& c : piece)
            if (c == '\t') c = ' ';
        result += ' ';
        result += piece;
        ++index;
    }
    return TrimTrailingWhitespace(result);
}

void TKordMimePart::AddVerbatim(TMyStringList& list, std::string_view line) {
    if (!HasUuBegin && IsUuBeginLine(line)) HasUuBegin = true;
    list.Add(line);
}

void TKordMimePart::AddVerbatimRange(TMyStringList& list, const TMyStringList& source, std::size_t first,
                                     std::size_t count) {
    for (std::size_t k = first; k < count && !HasUuBegin; ++k)
        if (IsUuBeginLine(source[k])) HasUuBegin = true;
    // In one piece, so the list is made at its final size.
    if (first < count) list.AddStrings(source, first, count - first);
}

bool TKordMimePart::ParseTree() {
    int64_t partsLeft = MaxParts < 0 ? -1 : MaxParts;
    return ParseRange(Lines, 0, Lines.Count(), partsLeft);
}

namespace {

// Takes one part from the budget; false when none is left.
bool TakePart(int64_t& partsLeft) {
    if (partsLeft == 0) return false;
    if (partsLeft > 0) --partsLeft;
    return true;
}

}  // namespace

// Every line of the message is copied once, into the part that keeps it
// (header, body, preamble or epilogue); a child reads its range of the
// root's lines in place instead of getting a copy of its own, so memory
// stays proportional to the message however deep it nests.
bool TKordMimePart::ParseRange(const TMyStringList& source, std::size_t i, const std::size_t count,
                               int64_t& partsLeft) {
    ClearPart();
    while (i < count) {
        std::string header = UnfoldHeaderLine(source, i, count);
        if (header.empty()) break;
        HeaderLines.Add(std::move(header));
    }
    ReadHeaderFields();

    bool whole = true;
    if ((PrimaryKind == pkMultipart || PrimaryKind == pkMessage) && !MayNest()) {
        // Too deep to go on: keep everything as it stands.
        NestingCut = true;
        AddVerbatimRange(Body, source, i, count);
        return false;
    }

    if (PrimaryKind == pkMultipart) {
        const std::string delimiter = "--" + Boundary;
        const std::string closing = delimiter + "--";
        while (i < count) {
            const std::string_view s = source[i++];
            if (TrimTrailingWhitespace(s) == delimiter) break;
            AddVerbatim(Preamble, s);
        }
        bool closed = false;
        do {
            if (!TakePart(partsLeft)) {
                PartsCut = true;
                AddVerbatimRange(Epilogue, source, i, count);
                return false;
            }
            TKordMimePart* child = AddChild();
            const std::size_t first = i;
            std::size_t stop = count;  // the child's lines end before the delimiter
            while (i < count) {
                const std::string_view s = source[i++];
                if (StartsWith(s, delimiter)) {
                    stop = i - 1;
                    closed = s == closing;
                    break;
                }
            }
            whole = child->ParseRange(source, first, stop, partsLeft) && whole;
        } while (i < count && !closed);
        AddVerbatimRange(Epilogue, source, i, count);
        return whole;
    }

    if (PrimaryKind == pkMessage) {
        if (!TakePart(partsLeft)) {
            PartsCut = NestingCut = true;  // kept whole in Body, as too deep a part is
            AddVerbatimRange(Body, source, i, count);
            return false;
        }
        TKordMimePart* child = AddChild();
        while (i < count && TrimTrailingWhitespace(source[i]).empty()) ++i;
        return child->ParseRange(source, i, count, partsLeft);
    }

    AddVerbatimRange(Body, source, i, count);
    return whole;
}

void TKordMimePart::ReadHeaderFields() {
    SetPrimaryType("text");
    SubType = "plain";
    Description.clear();
    SetCharsetName(FallbackCharset);
    FileName.clear();
    SetTransferEncoding("7BIT");
    Disposition.clear();
    ContentId.clear();
    std::string dispositionFileName;

    for (const std::string_view line : HeaderLines) {
        if (line.empty()) continue;
        const std::string h(line);
        // The name, for the tests below; a value is upper-cased only in the
        // piece that is read, so a huge header is not copied whole again.
        const std::string u = UpperCase(h.substr(0, 32));
        if (StartsWith(u, "CONTENT-TYPE:")) {
            std::string t = UpperCase(TrimWhitespace(TextBefore(TrimWhitespace(TextAfter(h, ":")), ";")));
            SetPrimaryType(TrimWhitespace(TextBefore(t, "/")));
            SubType = TrimWhitespace(TextAfter(t, "/"));
            if (SubType == PrimaryType && t.find('/') == std::string::npos) SubType.clear();
            switch (PrimaryKind) {
            case pkText:
                SetCharsetName(UpperCase(HeaderParameter(h, "charset")));
                FileName = HeaderParameter(h, "name");
                break;
            case pkMultipart: Boundary = HeaderParameter(h, "Boundary"); break;
            case pkBinary: FileName = HeaderParameter(h, "name"); break;
            case pkMessage: break;
            }
        } else if (StartsWith(u, "CONTENT-TRANSFER-ENCODING:")) {
            SetTransferEncoding(UpperCase(TrimWhitespace(TextAfter(h, ":"))));
        } else if (StartsWith(u, "CONTENT-DESCRIPTION:")) {
            Description = TrimWhitespace(TextAfter(h, ":"));
        } else if (StartsWith(u, "CONTENT-DISPOSITION:")) {
            Disposition = UpperCase(TrimWhitespace(TextBefore(TextAfter(h, ":"), ";")));
            dispositionFileName = HeaderParameter(h, "FileName");
        } else if (StartsWith(u, "CONTENT-ID:")) {
            ContentId = TrimWhitespace(TextAfter(h, ":"));
        }
    }
    if (FileName.empty()) FileName = dispositionFileName;
    FileName = DecodeHeaderText(FileName, OutputCharset);
    std::size_t cut = FileName.find_last_of("\\:");
    if (cut != std::string::npos) FileName.erase(0, cut + 1);
}

namespace {

// Cuts one header line into lines of at most the limit, preferably after a
// "; " or ", " or before a blank. Works by position, so a huge header costs
// one pass.
void AddFoldedHeader(TMyStringList& lines, std::string_view h, std::size_t limit) {
    while (!h.empty()) {
        std::size_t n;
        if (h.size() < limit) {
            n = h.size();
        } else {
            std::size_t b = LastPosUpToView("; ", h, limit);
            std::size_t c = LastPosUpToView(" ", h, limit);
            std::size_t d = LastPosUpToView(", ", h, limit);
            if (b > 1 || c > 1 || d > 1) {
                // The piece keeps the ";" or ","; the next one begins with the blank.
                n = b > 0 ? b : d > 0 ? d : c - 1;
            } else {
                std::size_t blank = h.find(' ', 1);
                n = blank == std::string_view::npos ? h.size() : blank;
            }
        }
        lines.Add(std::string(h.substr(0, n)));
        h.remove_prefix(n);
    }
}

}  // namespace

void TKordMimePart::BuildLines() {
    Lines.BeginUpdate();
    Lines.Clear();
    const std::size_t limit = LineLimit > 0 ? static_cast<std::size_t>(LineLimit) : 78;
    for (const std::string_view h : HeaderLines) AddFoldedHeader(Lines, h, limit);
    Lines.Add(std::string());

    if (NestingCut) {
        Lines.AddStrings(Body);
        Lines.EndUpdate();
        return;
    }
    if (PrimaryKind == pkMultipart) {
        Lines.AddStrings(Preamble);
        for (auto& child : children_) {
            Lines.Add("--" + Boundary);
            child->BuildLines();
            Lines.TakeStrings(child->Lines);
        }
        Lines.Add("--" + Boundary + "--");
        Lines.AddStrings(Epilogue);
    }
    if (PrimaryKind != pkMessage) {
        Lines.AddStrings(Body);
    } else if (!children_.empty()) {
        children_.front()->BuildLines();
        Lines.TakeStrings(children_.front()->Lines);
    }
    Lines.EndUpdate();
}

void TKordMimePart::DecodeBody() {
    Decoded.Clear();
    std::string data;
    switch (EncodingKind) {
    case ekQuotedPrintable: data = QuotedPrintableDecode(Body.Text()); break;
    case ekBase64: data = Base64Decode(Body.Text()); break;
    case ekUu:
        for (const std::string_view line : Body) data += UuLineDecode(std::string(line));
        break;
    case ekXx:
        for (const std::string_view line : Body) data += XxLineDecode(std::string(line));
        break;
    default: data = Body.Text(); break;
    }
    if (ConvertText && PrimaryKind == pkText) {
        if (ForceHtmlConversion || UpperCase(SubType) != "HTML" || !DeclaresCharsetInHead(data))
            data = ConvertCharset(std::move(data), DeclaredCharset, OutputCharset);
    }
    Decoded.Assign(std::move(data));
}

void TKordMimePart::EncodeBody() {
    if (EncodingKind == ekUu || EncodingKind == ekXx) SetTransferEncoding("base64");
    Body.BeginUpdate();
    Body.Clear();
    Decoded.SetPosition(0);
    // The decoded bytes are read in place unless they are converted first.
    std::string converted;
    const bool convert = ConvertText && PrimaryKind == pkText && EncodingKind != ek7Bit;
    if (convert)
        converted = ByteOrderMark(DeclaredCharset) + ConvertCharset(Decoded.Bytes(), OutputCharset, DeclaredCharset);
    const std::string& data = convert ? converted : Decoded.Bytes();

    if (PrimaryKind == pkMultipart || PrimaryKind == pkMessage) {
        ForEachLine(data, [this](std::string line) { Body.Add(std::move(line)); });
        Body.EndUpdate();
        return;
    }

    const std::size_t limit = LineLimit > 0 ? static_cast<std::size_t>(LineLimit) : 78;
    if (EncodingKind == ekBase64) {
        for (std::size_t at = 0; at < data.size(); at += 54) Body.Add(Base64Encode(data.substr(at, 54)));
    } else {
        // Line by line straight into Body: no second list of all the lines.
        auto add = [this, limit](std::string line) {
            if (EncodingKind == ekQuotedPrintable) AddQuotedPrintableLine(Body, QuotedPrintableEncode(line), limit);
            else Body.Add(std::move(line));
        };
        if (PrimaryKind == pkBinary) add(data);
        else ForEachLine(data, add);
        // Binary data must not gain a line end when it is decoded again.
        if (PrimaryKind == pkBinary && EncodingKind == ekQuotedPrintable && Body.Count() > 0)
            Body.Put(Body.Count() - 1, std::string(Body[Body.Count() - 1]) + "=");
    }
    Body.EndUpdate();
}

void TKordMimePart::Walk() {
    if (!OnVisit) return;
    OnVisit(*this);
    if (!MayNest()) return;  // children past the limit are never visited
    // The hook may change the children, so the count is read each time.
    for (std::size_t k = 0; k < children_.size(); ++k) {
        TKordMimePart& child = *children_[k];
        child.OnVisit = OnVisit;
        child.Walk();
    }
}

}  // namespace skorvel
