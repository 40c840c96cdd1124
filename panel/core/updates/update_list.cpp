/*
 * Turns the downloaded update list into entries and builds the address it is fetched from.
 */
#include "panel/core/updates/update_list.h"

#include <pugixml.hpp>

#include "panel/formkit/application.h"

namespace panel {

std::vector<UpdateEntry> ReadUpdateList(const std::wstring& path) {
    pugi::xml_document document;
    if (!document.load_file(path.c_str())) return {};
    std::vector<UpdateEntry> entries;
    pugi::xml_node root = document.document_element();
    for (pugi::xml_node software : root.children("software")) {
        // pugixml answers a missing child with a null node whose text is empty, so no separate
        // test is needed.
        auto text = [&](const char* name) { return formkit::widen(software.child(name).text().get()); };
        entries.push_back({text("program"), text("version"), text("url"), text("extra"), text("sha256")});
    }
    return entries;
}

std::wstring UpdateListAddress(const std::wstring& download_server) {
    std::wstring address = download_server;
    // "server/files" and "server/files/" both give "server/files/updates.xml".
    if (address.empty() || address.back() != L'/') address += L'/';
    return address + L"updates.xml";
}

}  // namespace panel
