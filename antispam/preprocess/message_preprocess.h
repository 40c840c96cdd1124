// Normalises the working copy of a message before it is tokenized: text
// parts become plain 8-bit UTF-8, binary parts are emptied after images
// among them gave their attribute tokens, multipart preambles and epilogues
// go, and every part is offered to the token plug-ins. The message the
// daemon stores is not touched.
#pragma once

#include "antispam/bayes/token_bag.h"
#include "antispam/lib/line_list.h"
#include "antispam/lib/mime_part.h"
#include "antispam/preprocess/token_plugins.h"
#include "antispam/settings/skorvel_settings.h"

namespace skorvel {

// Parts of this many lines or more are neither offered to plug-ins nor
// decoded for images.
constexpr std::size_t kLargestWalkedPart = 65536;

// A text part is decoded only as far as its first kTextReadFactor times
// bayMaxLength bytes of lines as they came: the tokenizer reads at most
// bayMaxLength bytes of the whole body, and no transfer encoding and
// character width in use shrinks text by that much (quoted-printable UTF-32,
// the worst, by 12). So one huge text part costs what its start costs.
constexpr std::size_t kTextReadFactor = 16;

// The walk hook: one part, with the bag and plug-ins of the message in hand.
void WalkPart(const TSkorvelSettings& settings, const TBayPlugins& plugins, TQuickHashStrings& bag,
              TKordMimePart& part);

// Walks the message's MIME tree with the plug-ins given, and replaces the
// work list by the rebuilt lines.
void PreprocessMessage(const TSkorvelSettings& settings, const TBayPlugins& plugins, TMyStringList& work,
                       TQuickHashStrings& bag);
// The same with the host program's plug-ins, loaded for this one call.
void PreprocessMessage(const TSkorvelSettings& settings, TMyStringList& work, TQuickHashStrings& bag);

}  // namespace skorvel
