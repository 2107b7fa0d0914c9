// Menus of a form: entries in a tree (a top-level menu and the entries under it, control arrays
// included), shown as a pop-up at the mouse with Form::PopupMenu. Caption "-" is a separator, "&" marks
// the access key; Enabled, Visible, Tag; Click runs for the chosen entry. No menu bar is drawn:
// the system's menus are hidden top-level menus used as pop-ups.
//
//   forms::Menu mnuSelect{this, "mnuSelect"};
//   forms::ControlArray<forms::Menu> mnuSelectAll{this, "mnuSelectAll", 2, &mnuSelect};
//   forms::Menu mnuSelectSepA{this, "mnuSelectSepA", -1, &mnuSelect};
//   ...  mnuSelectAll(0).SetCaption("Select &All");  mnuSelectSepA.SetCaption("-");
//   PopupMenu(mnuSelect);        // in a MouseUp handler: at the mouse pointer
#pragma once
#include <cstdint>
#include <string>

#include "forms/Control.h"

namespace forms {

// Flags of PopupMenu.
constexpr int32_t vbPopupMenuLeftAlign = 0;
constexpr int32_t vbPopupMenuLeftButton = 0;
constexpr int32_t vbPopupMenuRightButton = 2;
constexpr int32_t vbPopupMenuCenterAlign = 4;
constexpr int32_t vbPopupMenuRightAlign = 8;

class Menu : public Control {
  public:
    // `parent` is the menu the entry sits under; nullptr for a top-level menu.
    Menu(Form* form, std::string name, int16_t index = -1, Menu* parent = nullptr);
    Menu* ParentMenu() const { return mParent; }
    // The entries directly under this menu, in declaration order.
    std::vector<Menu*> Entries() const;

  protected:
    QWidget* CreateWidget(QWidget* parent) override;

  private:
    Menu* mParent;
};

// Shows `menu`'s entries as a pop-up (its own Click runs first, so it can update them) at the point X, Y
// of the form in twips, or at the mouse pointer when they are left out; returns when the pop-up closes,
// then runs the chosen entry's Click. A menu without visible entries shows nothing.
void PopupMenu(Form& form, Menu& menu, int32_t Flags = 0, float X = -1, float Y = -1);

}  // namespace forms
