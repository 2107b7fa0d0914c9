// The page state of a paged dialog: how many pages, which one is current, with a veto before each
// change and a notice after it. Knows nothing of windows.
#pragma once
#include <rt/Object.h>
#include <rt/Variant.h>

#include <cstdint>
#include <functional>
#include <string>

class pcmWizard : public rt::Object {
  public:
    // Raised before the current page changes; a listener sets Cancel to keep the current page.
    std::function<void(int32_t CurrentPage, int32_t NewPage, bool& Cancel)> BeforePageChange;
    // Raised after the current page changed.
    std::function<void(int32_t PreviousPage, int32_t CurrentPage)> PageChange;

    int32_t CurrentPage();
    // Checked against 1..PageCount (error 5, reported here), then vetoable; equal pages change too.
    void SetCurrentPage(int32_t CurrentPage);
    int32_t PageCount();
    // A new count (above 0, else error 5), then page 1 through SetCurrentPage.
    void SetPageCount(int32_t NumberOfPages);
    void Clear();
    // CurrentPage + Direction, clamped to 1..PageCount (the lower bound first).
    void Move(const rt::Variant& Direction);

    std::string qltDumpMembers() const;
    const rt::ClassInfo& GetClass() const override;

  private:
    int32_t pPageCount = 0;
    int32_t pCurrentPage = 0;
};
