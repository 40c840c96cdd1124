#include "antispam/preprocess/message_preprocess.h"

#include "antispam/bayes/bayes_engine.h"
#include "antispam/lib/charset_names.h"
#include "antispam/preprocess/host_folder.h"
#include "antispam/preprocess/image_attributes.h"

#include <algorithm>

namespace skorvel {

namespace {

// The lines that fit in `limit` bytes (each counted with its line end), and
// of the next line as much as still fits.
void keep_leading_bytes(TMyStringList& lines, std::size_t limit) {
    std::size_t used = 0, whole = 0;
    while (whole < lines.Count() && used + lines[whole].size() + 2 <= limit) used += lines[whole++].size() + 2;
    if (whole == lines.Count()) return;
    TMyStringList kept;
    kept.AddStrings(lines, 0, whole);
    if (used < limit) kept.Add(lines[whole].substr(0, limit - used));
    lines.Clear();
    lines.TakeStrings(kept);
}

}  // namespace

void WalkPart(const TSkorvelSettings& settings, const TBayPlugins& plugins, TQuickHashStrings& bag,
              TKordMimePart& part) {
    if (part.PrimaryKind == pkMultipart) {
        part.Preamble.Clear();
        part.Epilogue.Clear();
    }
    const bool walkable = part.Body.Count() < kLargestWalkedPart;
    if (walkable) RunPlugins(plugins, part, bag);

    switch (part.PrimaryKind) {
    case pkBinary: {
        if (settings.ImageParser && walkable) {
            part.DecodeBody();
            TImageAttributes image;
            if (ReadImageAttributes(part.Decoded.Bytes(), part.FileName, image)) {
                // Image tokens bypass the tokenizer's length limits.
                AddToken(image.format, "it*", tmCounting, bag);
                AddToken(std::to_string(image.bitsPerPixel), "ib*", tmCounting, bag);
                AddToken(std::to_string(image.width), "iw*", tmCounting, bag);
                AddToken(std::to_string(image.height), "ih*", tmCounting, bag);
            }
        }
        part.Decoded.Clear();
        part.EncodeBody();
        break;
    }
    case pkText:
        keep_leading_bytes(part.Body, kTextReadFactor * static_cast<std::size_t>(std::max(settings.bayMaxLength, 0)));
        part.OutputCharset = csUtf8;
        part.ForceHtmlConversion = true;
        part.DecodeBody();
        part.ConvertText = false;
        part.EncodingKind = ek8Bit;
        part.EncodeBody();
        break;
    default: break;  // containers and messages are only offered to the plug-ins
    }
}

void PreprocessMessage(const TSkorvelSettings& settings, TMyStringList& work, TQuickHashStrings& bag) {
    TBayPlugins plugins;
    LoadPlugins(plugins, HostProgramFolder());
    PreprocessMessage(settings, plugins, work, bag);
}

void PreprocessMessage(const TSkorvelSettings& settings, const TBayPlugins& plugins, TMyStringList& work,
                       TQuickHashStrings& bag) {
    TKordMimePart root;
    // The lines move into the tree and back instead of being copied: a big
    // message is held once less on each way.
    root.Lines.TakeStrings(work);
    root.ParseTree();
    // Every line now lives in the part that holds it; the rebuild makes
    // the list again.
    root.Lines.Clear();
    root.OnVisit = [&](TKordMimePart& part) { WalkPart(settings, plugins, bag, part); };
    root.Walk();
    root.BuildLines();
    work.Clear();
    work.TakeStrings(root.Lines);
}

}  // namespace skorvel
