// Sorting a list view by a clicked column, and counting its ticked rows.
#pragma once
#include <forms/ListView.h>
#include <rt/ObjPtr.h>

#include <commctrl.h>

#include <cstdint>
#include <string>

namespace modListView {

// Module state shared by the sort and its comparison callbacks: one sort at a time.
extern thread_local bool sOrder;
extern thread_local int32_t sColumn;
extern thread_local LV_FINDINFO objFind;
extern thread_local LV_ITEM objItem;

// Sorts by the clicked column (the same column again flips the direction) and marks the header with
// image 1 (ascending) or 2 (descending) of the header image list. Columns tagged "NUMBER" or "DATE"
// sort through the list's sort message with the callbacks below; every other column by its text.
void LV_AutoSort(forms::ListView& ListViewCtl, const rt::ObjPtr<forms::ColumnHeader>& ColumnHeader);
// The number of ticked rows.
int32_t LV_CheckCount(forms::ListView& ListViewControl);

INT CALLBACK LV_Sort_CompareValues(LPARAM lParam1, LPARAM lParam2, LPARAM hWnd);
INT CALLBACK LV_Sort_CompareDates(LPARAM lParam1, LPARAM lParam2, LPARAM hWnd);
// The number, or the date, in column sColumn of the row whose item data is lParam (its first 31
// characters are read).
int32_t LV_Sort_GetItemValueStr(int32_t hWnd, int32_t& lParam);
double LV_Sort_GetItemDate(int32_t hWnd, int32_t& lParam);

std::string qltDumpMembers();

}  // namespace modListView
