#include "wizard/modListView.h"

#include <rt/Convert.h>
#include <rt/DateTime.h>
#include <rt/Int.h>
#include <rt/Text.h>

#include <winuser_forms.h>

#include "errortrap/Trap.h"

namespace modListView {

thread_local bool sOrder = false;
thread_local int32_t sColumn = 0;
thread_local LV_FINDINFO objFind{};
thread_local LV_ITEM objItem{};

namespace {

HWND ToWindow(int32_t hWnd) {
    return reinterpret_cast<HWND>(static_cast<intptr_t>(hWnd));
}

// Steps shared by both cell readers: the row by its item data, then the cell's text into a 32-byte
// buffer; false when there is no row or no text.
bool ReadCell(int32_t hWnd, int32_t lParam, int32_t& hIndex, std::string& Text) {
    objFind.flags = LVFI_PARAM;
    objFind.lParam = lParam;
    hIndex = static_cast<int32_t>(SendMessageA(ToWindow(hWnd), LVM_FINDITEMA, static_cast<WPARAM>(-1),
                                               reinterpret_cast<LPARAM>(&objFind)));
    char buffer[33] = "                                ";
    objItem.mask = LVIF_TEXT;
    objItem.iSubItem = sColumn;
    objItem.pszText = buffer;
    objItem.cchTextMax = 32;
    LRESULT length = SendMessageA(ToWindow(hWnd), LVM_GETITEMTEXTA, static_cast<WPARAM>(hIndex),
                                  reinterpret_cast<LPARAM>(&objItem));
    objItem.pszText = nullptr;
    if (length <= 0) return false;
    Text.assign(buffer, strnlen(buffer, 32));
    return true;
}

int32_t Compare(double a, double b) {
    int32_t result = a < b ? -1 : (a > b ? 1 : 0);
    return sOrder ? -result : result;
}

}  // namespace

std::string qltDumpMembers() {
    return QLT_MEMBERS(sOrder, sColumn, (objFind, "{LV_FINDINFO}"), (objItem, "{LV_ITEM}"));
}

void LV_AutoSort(forms::ListView& ListViewCtl, const rt::ObjPtr<forms::ColumnHeader>& ColumnHeader) {
    rt::ObjPtr<forms::ColumnHeader> CH;
    int32_t C = 0;
    std::string tag;
    QLT_TRAP(4300, "modListView", "LV_AutoSort", QLT_LOCALS(CH), qltDumpMembers(),
             QLT_PARAMS((ListViewCtl, "{ListView}"), ColumnHeader));
    QLT(4305, C = ColumnHeader->Index() - 1);
    QLT(4310, ListViewCtl.SetSorted(false));
    QLT(
        4315,
        if (ListViewCtl.SortKey() != C) {
            ListViewCtl.SetSortKey(C);
            ListViewCtl.SetSortOrder(forms::lvwAscending);
        } else {
            ListViewCtl.SetSortOrder(ListViewCtl.SortOrder() == forms::lvwAscending ? forms::lvwDescending
                                                                                    : forms::lvwAscending);
        });
    if (ListViewCtl.ColumnHeaderIcons()) {
        for (const rt::ObjPtr<forms::ColumnHeader>& each : ListViewCtl.ColumnHeaders()) {
            CH = each;
            QLT(
                4320,
                if (CH->Index() == ColumnHeader->Index()) {
                    CH->SetIcon(rt::Variant(ListViewCtl.SortOrder() + 1));
                } else if (CH->Icon() != 0) { CH->SetIcon(rt::Variant(0)); });
        }
    }
    QLT(4325, sOrder = ListViewCtl.SortOrder() == forms::lvwDescending);
    QLT(4330, sColumn = C);
    QLT(4335, tag = rt::UCase(ColumnHeader->Tag()));
    QLT(
        4340,
        if (tag == "NUMBER") {
            SendMessageA(ListViewCtl.hWnd(), LVM_SORTITEMS,
                         static_cast<WPARAM>(reinterpret_cast<intptr_t>(ListViewCtl.hWnd())),
                         reinterpret_cast<LPARAM>(&LV_Sort_CompareValues));
        } else if (tag == "DATE") {
            SendMessageA(ListViewCtl.hWnd(), LVM_SORTITEMS,
                         static_cast<WPARAM>(reinterpret_cast<intptr_t>(ListViewCtl.hWnd())),
                         reinterpret_cast<LPARAM>(&LV_Sort_CompareDates));
        } else { ListViewCtl.SetSorted(true); });
}

int32_t LV_CheckCount(forms::ListView& ListViewControl) {
    rt::ObjPtr<forms::ListItem> L;
    int32_t Cnt = 0;
    QLT_TRAP(4345, "modListView", "LV_CheckCount", QLT_LOCALS(L, Cnt), qltDumpMembers(),
             QLT_PARAMS((ListViewControl, "{ListView}")));
    for (const rt::ObjPtr<forms::ListItem>& each : ListViewControl.ListItems()) {
        L = each;
        QLT(4350, if (L->Checked()) Cnt = rt::Add32(Cnt, 1));
    }
    return Cnt;
}

INT CALLBACK LV_Sort_CompareValues(LPARAM lParam1, LPARAM lParam2, LPARAM hWnd) {
    int32_t val1 = 0, val2 = 0, p1 = static_cast<int32_t>(lParam1), p2 = static_cast<int32_t>(lParam2);
    int32_t window = static_cast<int32_t>(hWnd);
    int32_t result = 0;
    QLT_TRAP(4355, "modListView", "LV_Sort_CompareValues", QLT_LOCALS(val1, val2), qltDumpMembers(),
             QLT_PARAMS(p1, p2, window));
    QLT_SKIP(4360, val1 = LV_Sort_GetItemValueStr(window, p1));
    QLT_SKIP(4365, val2 = LV_Sort_GetItemValueStr(window, p2));
    QLT_SKIP(4370, result = Compare(val1, val2));
    return result;
}

INT CALLBACK LV_Sort_CompareDates(LPARAM lParam1, LPARAM lParam2, LPARAM hWnd) {
    double dDate1 = 0, dDate2 = 0;
    int32_t p1 = static_cast<int32_t>(lParam1), p2 = static_cast<int32_t>(lParam2);
    int32_t window = static_cast<int32_t>(hWnd);
    int32_t result = 0;
    QLT_TRAP(4375, "modListView", "LV_Sort_CompareDates", QLT_LOCALS(dDate1, dDate2), qltDumpMembers(),
             QLT_PARAMS(p1, p2, window));
    QLT_SKIP(4380, dDate1 = LV_Sort_GetItemDate(window, p1));
    QLT_SKIP(4385, dDate2 = LV_Sort_GetItemDate(window, p2));
    QLT_SKIP(4390, result = Compare(dDate1, dDate2));
    return result;
}

double LV_Sort_GetItemDate(int32_t hWnd, int32_t& lParam) {
    int32_t hIndex = 0, R = 0;
    std::string Text;
    double Result = 0;
    QLT_TRAP(4395, "modListView", "LV_Sort_GetItemDate", QLT_LOCALS(hIndex, R), qltDumpMembers(),
             QLT_PARAMS(hWnd, lParam));
    QLT(4400, if (!ReadCell(hWnd, lParam, hIndex, Text)) return Result);
    QLT(4405, R = static_cast<int32_t>(Text.size()) + 1);
    QLT(4410, Result = rt::CDate(rt::Variant(Text)));
    return Result;
}

int32_t LV_Sort_GetItemValueStr(int32_t hWnd, int32_t& lParam) {
    int32_t hIndex = 0, Result = 0;
    std::string Text;
    QLT_TRAP(4415, "modListView", "LV_Sort_GetItemValueStr", QLT_LOCALS(hIndex, Text), qltDumpMembers(),
             QLT_PARAMS(hWnd, lParam));
    bool found = false;
    QLT_SKIP(4420, found = ReadCell(hWnd, lParam, hIndex, Text));
    if (!found) return Result;
    QLT_SKIP(4425, Text = Text.substr(0, Text.find(' ')));
    QLT_SKIP(4430, Text = rt::Trim(Text));
    QLT_SKIP(4435, Result = rt::ToInt32(rt::Val(Text)));
    return Result;
}

}  // namespace modListView
