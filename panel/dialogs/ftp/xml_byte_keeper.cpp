/*
 * Keeps the untouched elements of an XML document byte for byte the same from loading to saving.
 * Remember walks the parsed tree and notes, for each element it can locate, its range in the
 * source bytes and the model's text for it. Write renders an element again and copies the old
 * range when both texts agree; a changed element gets fresh tags and its children are judged one
 * by one, so an edit deep in the tree leaves its unchanged siblings as they were. Remember has to
 * run before the first edit, because its texts are the measure of "unchanged".
 */
#include "panel/dialogs/ftp/xml_byte_keeper.h"

#include <sstream>

namespace ftp {
namespace {

// Raw format adds no indentation or line breaks, so the text depends on the node's content alone
// and two calls can be compared.
std::string model_text(pugi::xml_node node) {
    std::ostringstream out;
    node.print(out, "", pugi::format_raw, pugi::encoding_utf8);
    return out.str();
}

// The end of the markup that starts at bytes[at] ('<'), one past its end.
std::size_t markup_end(const std::string& bytes, std::size_t at, bool& opens, bool& closes) {
    opens = closes = false;
    auto past = [&](const char* text) {
        const std::size_t found = bytes.find(text, at);
        return found == std::string::npos ? std::string::npos : found + std::char_traits<char>::length(text);
    };
    // The longer openings are tested first: "<!" matches comments and CDATA too, and would end
    // them at the first ">" inside.
    if (bytes.compare(at, 4, "<!--") == 0) return past("-->");
    if (bytes.compare(at, 9, "<![CDATA[") == 0) return past("]]>");
    if (bytes.compare(at, 2, "<?") == 0) return past("?>");
    if (bytes.compare(at, 2, "<!") == 0) return past(">");
    closes = bytes.compare(at, 2, "</") == 0;
    char quote = 0;
    for (std::size_t i = at + 1; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // Within quotes a ">" is data: in <a b="x>y"> only the second one ends the tag.
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            opens = !closes && bytes[i - 1] != '/';
            return i + 1;
        }
    }
    return std::string::npos;
}

}  // namespace

std::size_t XmlElementEnd(const std::string& bytes, std::size_t start) {
    // For <a><b/></a> the depth goes 1, 1, 0: <b/> neither opens nor closes a level, and </a>
    // returns to 0 and ends the element.
    int depth = 0;
    for (std::size_t at = start;;) {
        at = bytes.find('<', at);
        if (at == std::string::npos) return std::string::npos;
        bool opens = false, closes = false;
        const std::size_t end = markup_end(bytes, at, opens, closes);
        if (end == std::string::npos) return std::string::npos;
        if (opens) ++depth;
        if (closes) --depth;
        // Back at the element's own level: its closing tag, or the element
        // was one self-closing tag.
        if (depth == 0 && (closes || at == start)) return end;
        if (depth < 0) return std::string::npos;
        at = end;
    }
}

void XmlByteKeeper::Remember(const std::string& bytes, pugi::xml_node root) {
    original_ = bytes;
    kept_.clear();
    remember(root);
}

void XmlByteKeeper::remember(pugi::xml_node element) {
    // Negative when pugixml has no source position for the node; the element then gets no entry,
    // but its children are still tried.
    const std::ptrdiff_t offset = element.offset_debug();
    // offset_debug points at the name, just after '<'.
    if (offset > 0 && static_cast<std::size_t>(offset) <= original_.size() && original_[offset - 1] == '<') {
        const std::size_t begin = static_cast<std::size_t>(offset - 1);
        const std::size_t end = XmlElementEnd(original_, begin);
        if (end != std::string::npos) kept_[element.internal_object()] = {begin, end, model_text(element)};
    }
    for (pugi::xml_node child : element.children())
        if (child.type() == pugi::node_element) remember(child);
}

std::string XmlByteKeeper::Write(pugi::xml_node element) const {
    std::string out;
    write(element, out);
    return out;
}

void XmlByteKeeper::write(pugi::xml_node node, std::string& out) const {
    if (node.type() != pugi::node_element) {
        out += model_text(node);
        return;
    }
    const std::string now = model_text(node);
    // The address finds the entry, the text decides: even a new node in a freed node's memory gets
    // the old bytes only if it reads the same.
    const auto kept = kept_.find(node.internal_object());
    if (kept != kept_.end() && kept->second.model == now) {
        out.append(original_, kept->second.begin, kept->second.end - kept->second.begin);
        return;
    }
    if (!node.first_child()) {
        out += now;
        return;
    }
    // The element's own tags as the model writes them, around its children
    // written each by these rules: a copy without children gives the start
    // tag ("<X a=\"b\"/>" without its "/").
    pugi::xml_document shell;
    pugi::xml_node copy = shell.append_child(node.name());
    for (pugi::xml_attribute attribute : node.attributes()) copy.append_copy(attribute);
    std::string start = model_text(copy);
    if (start.size() >= 2 && start.compare(start.size() - 2, 2, "/>") == 0) start.erase(start.size() - 2, 1);
    out += start;
    for (pugi::xml_node child : node.children()) write(child, out);
    out += std::string("</") + node.name() + ">";
}

}  // namespace ftp
