/*
 * Maps a tree of named items to a native menu and the user's pick back to an item. popup has build
 * create the menu along with a list of its clickable items, then looks up the id from
 * TrackPopupMenu in that list. choose reaches the same handlers by name, with no menu on screen;
 * both go through the application's run_handler.
 */
#include "panel/formkit/popup_menu.h"

#include <stdexcept>

#include "panel/formkit/application.h"
#include "panel/formkit/form.h"

namespace formkit {

namespace {

void build(HMENU menu, const MenuItem& parent, std::vector<MenuItem*>& by_id) {
    for (const auto& child : parent.items()) {
        if (!child->visible()) continue;
        if (child->caption() == L"-") {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        UINT flags = MF_STRING | (child->enabled() ? 0 : MF_GRAYED);
        if (!child->items().empty()) {
            HMENU sub = CreatePopupMenu();
            build(sub, *child, by_id);
            AppendMenuW(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), child->caption().c_str());
        } else {
            // Pushing first makes the id the list position plus one: the first clickable item gets
            // 1, the next 2, counted on through submenus. 0 stays free because TrackPopupMenu
            // returns it when nothing is picked.
            by_id.push_back(child.get());
            AppendMenuW(menu, flags, by_id.size(), child->caption().c_str());
        }
    }
}

}  // namespace

MenuItem& MenuItem::add(const std::wstring& name, const std::wstring& caption) {
    items_.push_back(std::make_unique<MenuItem>(name, caption));
    return *items_.back();
}

MenuItem* MenuItem::find(const std::wstring& name) {
    if (name_ == name) return this;
    for (auto& child : items_) {
        if (MenuItem* found = child->find(name)) return found;
    }
    return nullptr;
}

PopupMenu::PopupMenu(Form& form, const std::wstring& name) : form_(form), root_(name, L"") { form_.add_menu(this); }

PopupMenu::~PopupMenu() { form_.remove_menu(this); }

MenuItem& PopupMenu::item(const std::wstring& name) {
    MenuItem* found = root_.find(name);
    if (!found) throw std::logic_error("menu has no item " + narrow(name));
    return *found;
}

void PopupMenu::popup(int x, int y) {
    std::vector<MenuItem*> by_id;
    HMENU menu = CreatePopupMenu();
    build(menu, root_, by_id);
    // Unless the owner window is in the foreground, the menu does not close when the user clicks
    // elsewhere.
    SetForegroundWindow(form_.handle());
    UINT chosen = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, x, y, 0, form_.handle(), nullptr));
    // Frees the attached submenus too; by_id points at the items, so the pick can still be
    // resolved.
    DestroyMenu(menu);
    if (chosen >= 1 && chosen <= by_id.size() && by_id[chosen - 1]->OnClick) {
        form_.app().run_handler(by_id[chosen - 1]->OnClick);
    }
}

bool PopupMenu::choose(const std::wstring& name) {
    MenuItem& chosen = item(name);
    if (!chosen.visible() || !chosen.enabled()) return false;
    if (chosen.OnClick) form_.app().run_handler(chosen.OnClick);
    return true;
}

}  // namespace formkit
