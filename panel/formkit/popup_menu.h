// Pop-up menus with named items ("Beenden1", "Grundeinstellungen4"), built
// into a Windows menu each time they open. A caption of "-" is a separator.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace formkit {

class Form;

class MenuItem {
public:
    MenuItem(std::wstring name, std::wstring caption) : name_(std::move(name)), caption_(std::move(caption)) {}

    const std::wstring& name() const { return name_; }
    const std::wstring& caption() const { return caption_; }
    void set_caption(const std::wstring& caption) { caption_ = caption; }
    bool visible() const { return visible_; }
    void set_visible(bool visible) { visible_ = visible; }
    bool enabled() const { return enabled_; }
    void set_enabled(bool enabled) { enabled_ = enabled; }

    MenuItem& add(const std::wstring& name, const std::wstring& caption);
    const std::vector<std::unique_ptr<MenuItem>>& items() const { return items_; }
    // This item or one below it; nullptr when none has the name.
    MenuItem* find(const std::wstring& name);

    std::function<void()> OnClick;

private:
    std::wstring name_;
    std::wstring caption_;
    bool visible_ = true;
    bool enabled_ = true;
    std::vector<std::unique_ptr<MenuItem>> items_;
};

class PopupMenu {
public:
    PopupMenu(Form& form, const std::wstring& name);
    ~PopupMenu();
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;

    MenuItem& add(const std::wstring& name, const std::wstring& caption) { return root_.add(name, caption); }
    MenuItem& item(const std::wstring& name);
    MenuItem* find(const std::wstring& name) { return root_.find(name); }
    const std::wstring& name() const { return root_.name(); }

    // Opens at a screen position and runs the chosen item's OnClick.
    void popup(int x, int y);
    // As the user choosing the item: nothing when it is hidden or disabled.
    bool choose(const std::wstring& name);

private:
    Form& form_;
    MenuItem root_;
};

}  // namespace formkit
