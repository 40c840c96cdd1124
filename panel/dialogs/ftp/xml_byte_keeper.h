// Writing an XML document back so that every element the program did not
// change keeps the bytes it was read with: the document model would write
// "<X />" as "<X/>" and "&#x0D;&#x0A;" as raw line ends, and the server that
// owns the file writes it in its own style. Elements are remembered with
// their bytes at loading; at writing, an element whose content is still what
// was loaded is copied from those bytes, any other is written by the model
// around its children, each judged the same way.
#pragma once

#include <string>
#include <unordered_map>

#include <pugixml.hpp>

namespace ftp {

class XmlByteKeeper {
public:
    // bytes: the UTF-8 text the document was parsed from (with offsets
    // kept). Elements whose bytes cannot be found are written by the model.
    void Remember(const std::string& bytes, pugi::xml_node root);
    // The element (the document element, say) as bytes.
    std::string Write(pugi::xml_node element) const;

private:
    struct Kept {
        std::size_t begin, end;  // its bytes in original_: [begin, end)
        std::string model;       // what the model wrote for it at loading
    };
    void remember(pugi::xml_node element);
    void write(pugi::xml_node node, std::string& out) const;

    std::string original_;
    std::unordered_map<const void*, Kept> kept_;
};

// The end (one past its '>') of the element that starts at bytes[start]
// ('<'), its nested elements, comments, CDATA and quoted attribute values
// skipped; npos when the bytes end first.
std::size_t XmlElementEnd(const std::string& bytes, std::size_t start);

}  // namespace ftp
