// A pop-up menu at the mouse pointer, as a window shows its hidden menu with PopupMenu.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace forms {

// One entry: its caption ("-" for a separator; "&" marks the access key) and whether it can be chosen.
struct PopupEntry {
    std::string Caption;
    bool Enabled = true;
};

// Shows the entries at the mouse pointer and waits until one is chosen or the menu is dismissed;
// returns the chosen entry's position (from 0) or -1.
int32_t ShowPopupMenu(const std::vector<PopupEntry>& entries);

// Answers every pop-up menu in place of a user (tests): gets the entries, returns the position chosen
// or -1. An empty hook shows the menus again.
using PopupMenuHook = std::function<int32_t(const std::vector<PopupEntry>& entries)>;
void SetPopupMenuHook(PopupMenuHook hook);

}  // namespace forms
