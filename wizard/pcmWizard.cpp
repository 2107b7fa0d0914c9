/*
 * Keeps a page count and a current page. SetPageCount stores the count and goes to page 1, Move
 * turns a relative step into an absolute page, and each change goes through SetCurrentPage, which
 * checks the range, lets BeforePageChange veto and then calls PageChange. Clear zeroes both fields
 * without either event.
 */
#include "wizard/pcmWizard.h"

#include <rt/Error.h>
#include <rt/Int.h>

#include "errortrap/Trap.h"

std::string pcmWizard::qltDumpMembers() const {
    return QLT_MEMBERS(pPageCount, pCurrentPage);
}

int32_t pcmWizard::CurrentPage() {
    QLT_TRAP(4000, "pcmWizard", "CurrentPage", QLT_NONE, qltDumpMembers(), QLT_NONE);
    return pCurrentPage;
}

void pcmWizard::SetCurrentPage(int32_t CurrentPage) {
    int32_t PreviousPage = 0;
    bool Cancel = false;
    QLT_TRAP(4005, "pcmWizard", "CurrentPage", QLT_LOCALS(PreviousPage, Cancel), qltDumpMembers(),
             QLT_PARAMS(CurrentPage));
    // The checks raise inside this procedure, so its own tail reports them; "RetryNext" ends the write.
    if (CurrentPage < 1) {
        QLT(4010, rt::Raise(5, "", "CurrentPage cannot be less than 1."));
    } else if (CurrentPage > pPageCount) {
        QLT(4015, rt::Raise(5, "", "CurrentPage cannot be greater than the PagePageCount"));
    } else {
        QLT(4020, Cancel = false);
        QLT(4025, if (BeforePageChange) BeforePageChange(pCurrentPage, CurrentPage, Cancel));
        // A veto returns with pCurrentPage unchanged and no PageChange.
        QLT(4030, if (Cancel) return );
        QLT(4035, PreviousPage = pCurrentPage);
        QLT(4040, pCurrentPage = CurrentPage);
        QLT(4045, if (PageChange) PageChange(PreviousPage, CurrentPage));
    }
}

int32_t pcmWizard::PageCount() {
    QLT_TRAP(4050, "pcmWizard", "PageCount", QLT_NONE, qltDumpMembers(), QLT_NONE);
    return pPageCount;
}

void pcmWizard::SetPageCount(int32_t NumberOfPages) {
    QLT_TRAP(4055, "pcmWizard", "PageCount", QLT_NONE, qltDumpMembers(), QLT_PARAMS(NumberOfPages));
    if (NumberOfPages <= 0) {
        QLT(4060, rt::Raise(5, "", "PageCount property must be greater than zero."));
    } else {
        QLT(4065, pPageCount = NumberOfPages);
        // A veto here leaves the new count stored and the current page where it was.
        QLT(4070, SetCurrentPage(1));
    }
}

void pcmWizard::Clear() {
    QLT_TRAP(4075, "pcmWizard", "Clear", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(4080, pPageCount = 0);
    QLT(4085, pCurrentPage = 0);
}

void pcmWizard::Move(const rt::Variant& Direction) {
    int32_t Target = 0;
    QLT_TRAP(4090, "pcmWizard", "Move", QLT_NONE, qltDumpMembers(), QLT_PARAMS(Direction));
    // On page 3 of 5, Direction -1 gives 2 and Direction 10 gives 5 after the clamps below.
    QLT(4095, Target = rt::ToInt32(static_cast<double>(pCurrentPage) + Direction.AsDouble()));
    QLT(4100, if (Target < 1) Target = 1);
    // The upper clamp comes last, so with a count of 0, as after Clear, the target ends at 0 and
    // SetCurrentPage raises error 5.
    QLT(4105, if (Target > pPageCount) Target = pPageCount);
    QLT(4110, SetCurrentPage(Target));
}

const rt::ClassInfo& pcmWizard::GetClass() const {
    // Built once on first call; each property's getter and setter share one id.
    static const rt::ClassInfo info(
        "pcmWizard", {
                         rt::propget("CurrentPage", 0x68030001, &pcmWizard::CurrentPage),
                         rt::propput("CurrentPage", 0x68030001, &pcmWizard::SetCurrentPage, {"CurrentPage"}),
                         rt::propget("PageCount", 0x68030000, &pcmWizard::PageCount),
                         rt::propput("PageCount", 0x68030000, &pcmWizard::SetPageCount, {"NumberOfPages"}),
                         rt::method("Clear", 0x60030002, &pcmWizard::Clear),
                         rt::method("Move", 0x60030003, &pcmWizard::Move, {"Direction"}),
                     });
    return info;
}
