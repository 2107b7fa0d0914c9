// Dates as the language holds them: OLE automation dates (days since 30 December 1899, the fraction is the
// time of day), in the local time zone of the system.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace rt {

double Now();   // local date and time
double Date();  // local date, no time
// The local date and time of a moment given in seconds since 1970 (a file's time stamp).
double LocalTime(std::time_t when);

// DateSerial/TimeSerial: out-of-range parts roll over as in the language (month 13 = January of the next
// year, day 0 = last day of the month before); 5 outside years 100 to 9999.
double DateSerial(int32_t year, int32_t month, int32_t day);
double TimeSerial(int32_t hour, int32_t minute, int32_t second);

int32_t Year(double date);
int32_t Month(double date);
int32_t Day(double date);
int32_t Hour(double date);
int32_t Minute(double date);
int32_t Second(double date);
// Weekday: 1 = firstDayOfWeek (1 = Sunday, as vbSunday ... 7 = vbSaturday).
int32_t Weekday(double date, int32_t firstDayOfWeek = 1);

// DateDiff intervals: "yyyy", "q", "m", "y", "d", "w", "ww", "h", "n", "s"; 5 for others.
int64_t DateDiff(std::string_view interval, double date1, double date2);

// English names (the language's US English defaults).
std::string MonthName(int32_t month, bool abbreviate = false);  // 5 outside 1..12
std::string WeekdayName(int32_t weekday, bool abbreviate = false,
                        int32_t firstDayOfWeek = 1);  // 5 outside 1..7

// The default text of a date (CStr): "M/d/yyyy h:mm:ss AM/PM"; the date alone at midnight, the time alone
// on day 0 (30 December 1899), so 0 is "12:00:00 AM". 6 outside the years 100 to 9999.
std::string DateText(double date);
// Reads a date as CDate does: "M/d/yyyy", "yyyy-mm-dd", "d mmmm yyyy", "mmmm d, yyyy", each with an optional
// time "h:mm[:ss] [AM|PM]", or a time alone. False when the text is no date.
bool ParseDate(std::string_view text, double& date);

}  // namespace rt
