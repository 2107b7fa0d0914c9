// OLE automation dates: calendar arithmetic, the clock, names and the default text of a date.
#include "rt/DateTime.h"
#include "rt/DateTimeTestHooks.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

#include "rt/Error.h"

namespace rt {

namespace {

// OLE day 0 is 30 December 1899. Adding this turns a days-since-1970 count from DaysFromCivil into
// an OLE day number, and subtracting it does the reverse for CivilFromDays.
constexpr int64_t kUnixEpochDay = 25569;  // 1 January 1970 as an OLE day number
constexpr int64_t kSecondsPerDay = 86400;

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Guards gClock for both setting and reading, so a clock swapped in from one thread is never seen
// half-assigned by another.
std::mutex gClockLock;
std::function<std::chrono::system_clock::time_point()> gClock;

// Uses the system clock when no replacement is set. A replacement is called while the lock is
// held.
std::chrono::system_clock::time_point CurrentTime() {
    std::lock_guard<std::mutex> lock(gClockLock);
    return gClock ? gClock() : std::chrono::system_clock::now();
}

// Days since 1 January 1970 of a proleptic Gregorian date (H. Hinnant's civil calendar algorithm).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Shifts the year to begin in March so the leap day falls last. For 1 January 1970: y = 1969,
    // era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil: count 0 gives 1970, 1, 1 through the references.
void CivilFromDays(int64_t z, int32_t& y, int32_t& m, int32_t& d) {
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int32_t>(yoe + era * 400 + (m <= 2));
}

int32_t DaysInMonth(int32_t y, int32_t m) {
    static const int32_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian leap rule: 1900 is not a leap year, 2000 is. m must already lie in 1..12 to index
    // the table.
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

// An OLE date's day and its time of day in whole seconds. Negative dates keep the time as a positive
// fraction (-1.25 is 29 December 1899, 6:00), so the day is the integer part, not the floor.
struct Split {
    int64_t day;
    int64_t seconds;
};

Split SplitDate(double date) {
    // trunc rather than floor keeps day and time apart for negative dates: -1.25 gives day -1 and
    // 0.25 of a day, 21600 seconds.
    double day = std::trunc(date);
    int64_t seconds = std::llround(std::fabs(date - day) * kSecondsPerDay);
    Split s{static_cast<int64_t>(day), seconds};
    if (s.seconds >= kSecondsPerDay) {  // rounding reached midnight: the next day in time order
        s.seconds -= kSecondsPerDay;
        s.day += date < 0 ? -1 : 1;
        if (date < 0 && s.day == -1 && s.seconds == 0) s.day = 0;
    }
    return s;
}

// Inverse of SplitDate for a known day. On negative days the fraction is subtracted, so day -1
// with 21600 seconds gives -1.25.
double MakeDate(int64_t day, double seconds) {
    double fraction = seconds / kSecondsPerDay;
    return day >= 0 ? static_cast<double>(day) + fraction : static_cast<double>(day) - fraction;
}

// Turns seconds counted from day 0's midnight, possibly negative, into a date; floor picks the
// calendar day. For example, -21600 seconds is day -1 with 64800 seconds left, which MakeDate
// writes as -1.75.
double FromLinear(double seconds) {
    double day = std::floor(seconds / kSecondsPerDay);
    return MakeDate(static_cast<int64_t>(day), seconds - day * kSecondsPerDay);
}

void CheckRange(double date) {
    // Written as a negated range test so that NaN, which fails both comparisons, raises too.
    if (!(date >= -657434.0 && date < 2958466.0)) Raise(errInvalidProcedureCall);
}

double Local(std::chrono::system_clock::time_point when, bool wholeSeconds) {
    auto since = when.time_since_epoch();
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    // to_time_t may round instead of truncating. Stepping back a second when it rounded up keeps t
    // at or before `when`, so the fraction below stays in [0, 1).
    if (std::chrono::system_clock::from_time_t(t) > when) --t;
    double fraction =
        std::chrono::duration<double>(since).count() - static_cast<double>(t);  // sub-second part
    std::tm local{};
    // localtime_r fills the caller's struct, so concurrent calls share no static result. tm_year
    // counts from 1900 and tm_mon from 0, hence the adjustments below.
    localtime_r(&t, &local);
    int64_t day = DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) + kUnixEpochDay;
    double seconds =
        local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + (wholeSeconds ? 0.0 : fraction);
    return MakeDate(day, seconds);
}

}  // namespace

// An empty function brings back the system clock, as CurrentTime falls back when gClock is empty.
void SetClockForTesting(std::function<std::chrono::system_clock::time_point()> clock) {
    std::lock_guard<std::mutex> lock(gClockLock);
    gClock = std::move(clock);
}

double Now() {
    return Local(CurrentTime(), true);
}
double Date() {
    return std::trunc(Now());
}
double LocalTime(std::time_t when) {
    return Local(std::chrono::system_clock::from_time_t(when), true);
}
double DateSerial(int32_t year, int32_t month, int32_t day) {
    int64_t y = year;
    // Two-digit years: 0..29 become 2000..2029, and 30..99 become 1930..1999.
    if (y >= 0 && y < 30)
        y += 2000;
    else if (y >= 30 && y < 100)
        y += 1900;
    int64_t m0 = int64_t{month} - 1;
    // Months outside 1..12 carry into the year. Month 13 of 2020 is January 2021; month 0 (m0 =
    // -1) takes y - 1 and m = 12; month -11 (m0 = -12) is January of the year before.
    y += m0 >= 0 ? m0 / 12 : -((11 - m0) / 12);
    int64_t m = ((m0 % 12) + 12) % 12 + 1;
    if (y < 100 || y > 9999) Raise(errInvalidProcedureCall);
    // day is not limited to the month, because it is added to the first of the month. Day 0 is the
    // last day of the month before, and day 32 of January is 1 February.
    double result = static_cast<double>(DaysFromCivil(y, m, 1) + kUnixEpochDay + day - 1);
    // The day offset can carry the result past the years checked above, so the final date is
    // checked again.
    CheckRange(result);
    return result;
}

double TimeSerial(int32_t hour, int32_t minute, int32_t second) {
    // Parts may be negative or out of range, since they are summed into seconds first.
    // TimeSerial(0, 90, 0) is 1:30, and TimeSerial(25, 0, 0) lands on day 1 at 1:00.
    double total = hour * 3600.0 + minute * 60.0 + second;
    return FromLinear(total);
}

int32_t Year(double date) {
    int32_t y, m, d;
    CivilFromDays(SplitDate(date).day - kUnixEpochDay, y, m, d);
    return y;
}

int32_t Month(double date) {
    int32_t y, m, d;
    CivilFromDays(SplitDate(date).day - kUnixEpochDay, y, m, d);
    return m;
}

int32_t Day(double date) {
    int32_t y, m, d;
    CivilFromDays(SplitDate(date).day - kUnixEpochDay, y, m, d);
    return d;
}

int32_t Hour(double date) {
    return static_cast<int32_t>(SplitDate(date).seconds / 3600);
}
int32_t Minute(double date) {
    return static_cast<int32_t>(SplitDate(date).seconds / 60 % 60);
}
int32_t Second(double date) {
    return static_cast<int32_t>(SplitDate(date).seconds % 60);
}

int32_t Weekday(double date, int32_t firstDayOfWeek) {
    // 0 is taken as 1, so weeks start on Sunday.
    if (firstDayOfWeek == 0) firstDayOfWeek = 1;
    if (firstDayOfWeek < 1 || firstDayOfWeek > 7) Raise(errInvalidProcedureCall);
    // Day 0 gives (6 % 7) + 1 = 7, Saturday counted from Sunday; the double modulo keeps negative
    // days in 0..6. With firstDayOfWeek 2, Saturday becomes (7 - 2 + 7) % 7 + 1 = 6.
    int64_t sundayBased = ((SplitDate(date).day + 6) % 7 + 7) % 7 + 1;  // day 0 was a Saturday
    return static_cast<int32_t>((sundayBased - firstDayOfWeek + 7) % 7 + 1);
}

namespace {

enum class Interval { Year, Quarter, Month, Day, Week, WeekOfYear, Hour, Minute, Second };

Interval ParseInterval(std::string_view text) {
    std::string s;
    // Lower-cased so that "YYYY" matches "yyyy".
    for (char c : text) s.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    if (s == "yyyy") return Interval::Year;
    if (s == "q") return Interval::Quarter;
    if (s == "m") return Interval::Month;
    // "y" counts days, the same as "d".
    if (s == "y" || s == "d") return Interval::Day;
    if (s == "w") return Interval::Week;
    if (s == "ww") return Interval::WeekOfYear;
    if (s == "h") return Interval::Hour;
    if (s == "n") return Interval::Minute;
    if (s == "s") return Interval::Second;
    Raise(errInvalidProcedureCall);
}

}  // namespace

int64_t DateDiff(std::string_view interval, double date1, double date2) {
    Interval kind = ParseInterval(interval);
    // Both dates are first rounded to whole seconds. Year, quarter and month compare calendar
    // fields only, so 31 December to 1 January counts one year.
    Split a = SplitDate(date1), b = SplitDate(date2);
    int32_t y1, m1, d1, y2, m2, d2;
    CivilFromDays(a.day - kUnixEpochDay, y1, m1, d1);
    CivilFromDays(b.day - kUnixEpochDay, y2, m2, d2);
    int64_t s1 = a.day * kSecondsPerDay + a.seconds, s2 = b.day * kSecondsPerDay + b.seconds;
    // Rounds toward negative infinity: floorDiv(-1, 3600) is -1, where plain division gives 0.
    // This makes boundary counts work across day 0.
    auto floorDiv = [](int64_t x, int64_t y) { return x / y - ((x % y != 0) && ((x < 0) != (y < 0))); };
    switch (kind) {
        case Interval::Year:
            return int64_t{y2} - y1;
        case Interval::Quarter:
            return (int64_t{y2} * 4 + (m2 - 1) / 3) - (int64_t{y1} * 4 + (m1 - 1) / 3);
        case Interval::Month:
            return (int64_t{y2} * 12 + m2) - (int64_t{y1} * 12 + m1);
        case Interval::Day:
            return b.day - a.day;
        case Interval::Week:
            // Whole 7-day spans, truncated toward zero in either direction.
            return (b.day - a.day) / 7;
        case Interval::WeekOfYear:  // Sundays crossed
            // Day 0 is a Saturday, so (day + 6) / 7 steps up at each Sunday. From day 0 to day 1
            // gives floorDiv(7, 7) - floorDiv(6, 7) = 1.
            return floorDiv(b.day + 6, 7) - floorDiv(a.day + 6, 7);
        case Interval::Hour:
            // Counts hour boundaries crossed, so 1:59 to 2:00 is 1.
            return floorDiv(s2, 3600) - floorDiv(s1, 3600);
        case Interval::Minute:
            return floorDiv(s2, 60) - floorDiv(s1, 60);
        default:
            return s2 - s1;
    }
}

std::string MonthName(int32_t month, bool abbreviate) {
    if (month < 1 || month > 12) Raise(errInvalidProcedureCall);
    std::string name = kMonths[month - 1];
    return abbreviate ? name.substr(0, 3) : name;
}

std::string WeekdayName(int32_t weekday, bool abbreviate, int32_t firstDayOfWeek) {
    if (firstDayOfWeek == 0) firstDayOfWeek = 1;
    if (weekday < 1 || weekday > 7 || firstDayOfWeek < 1 || firstDayOfWeek > 7)
        Raise(errInvalidProcedureCall);
    // weekday counts from firstDayOfWeek: weekday 1 with firstDayOfWeek 2 takes kDays[1], Monday.
    std::string name = kDays[(weekday - 1 + firstDayOfWeek - 1) % 7];
    return abbreviate ? name.substr(0, 3) : name;
}

std::string DateText(double date) {
    // A value no date can hold (from outside, through a VARIANT) is an overflow, not a made-up year.
    if (!(date >= -657434.0 && date < 2958466.0)) Raise(errOverflow);
    Split s = SplitDate(date);
    char datePart[32] = "", timePart[32] = "";
    // Day 0 has no date part, and a whole day has no time part. Midnight of day 0 still prints its
    // time, so 0 gives "12:00:00 AM" rather than empty text.
    if (s.day != 0) {
        int32_t y, m, d;
        CivilFromDays(s.day - kUnixEpochDay, y, m, d);
        std::snprintf(datePart, sizeof datePart, "%d/%d/%d", m, d, y);
    }
    if (s.seconds != 0 || s.day == 0) {
        int64_t h = s.seconds / 3600;
        // 12-hour clock: hour 0 shows as 12 AM and hour 13 as 1 PM.
        std::snprintf(timePart, sizeof timePart, "%d:%02d:%02d %s",
                      static_cast<int>(h % 12 == 0 ? 12 : h % 12), static_cast<int>(s.seconds / 60 % 60),
                      static_cast<int>(s.seconds % 60), h < 12 ? "AM" : "PM");
    }
    if (!*datePart) return timePart;
    if (!*timePart) return datePart;
    return std::string(datePart) + " " + timePart;
}

namespace {

struct Token {
    enum Kind { Number, Word, Mark } kind;
    std::string text;
    int64_t value = 0;
};

std::vector<Token> Tokenize(std::string_view text, bool& ok) {
    std::vector<Token> tokens;
    ok = true;
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        // Blanks and commas only separate tokens; a character outside digits, letters and / - : .
        // ends tokenizing and fails the text.
        if (c == ' ' || c == '\t' || c == ',') {
            ++i;
        } else if (c >= '0' && c <= '9') {
            Token t{Token::Number, {}};
            // A number token holds at most 9 digits, so stoll cannot overflow. A longer run splits
            // into two numbers, which then fail the count checks in ParseDate.
            while (i < text.size() && text[i] >= '0' && text[i] <= '9' && t.text.size() < 9)
                t.text += text[i++];
            t.value = std::stoll(t.text);
            tokens.push_back(t);
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            Token t{Token::Word, {}};
            while (i < text.size() &&
                   ((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z')))
                t.text +=
                    static_cast<char>(text[i] >= 'A' && text[i] <= 'Z' ? text[i++] - 'A' + 'a' : text[i++]);
            tokens.push_back(t);
        } else if (c == '/' || c == '-' || c == ':' || c == '.') {
            tokens.push_back(Token{Token::Mark, std::string(1, c)});
            ++i;
        } else {
            ok = false;
            return tokens;
        }
    }
    return tokens;
}

int32_t MonthOfWord(const std::string& word) {
    // A word of three or more letters matches as a prefix of a month name, so "dec" and "decem"
    // both give 12, while "ma" is too short.
    if (word.size() < 3) return 0;
    for (int32_t m = 0; m < 12; ++m) {
        std::string name = kMonths[m];
        for (auto& ch : name) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
        if (name.compare(0, word.size(), word) == 0) return m + 1;
    }
    return 0;
}

bool IsWeekdayWord(const std::string& word) {
    if (word.size() < 3) return false;
    for (const char* day : kDays) {
        std::string name = day;
        for (auto& ch : name) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
        if (name.compare(0, word.size(), word) == 0) return true;
    }
    return false;
}

}  // namespace

bool ParseDate(std::string_view text, double& result) {
    bool ok;
    std::vector<Token> tokens = Tokenize(text, ok);
    if (!ok || tokens.empty()) return false;

    // Time: h:mm[:ss] with an optional AM/PM at the end.
    bool hasTime = false;
    int64_t seconds = 0;
    // The first Number ':' Number run starts the time. Everything before it is left for the date,
    // and the time must run to the end of the text.
    for (size_t i = 0; i + 2 < tokens.size(); ++i) {
        if (tokens[i].kind == Token::Number && tokens[i + 1].text == ":" &&
            tokens[i + 2].kind == Token::Number) {
            int64_t h = tokens[i].value, n = tokens[i + 2].value, s = 0;
            size_t end = i + 3;
            if (end + 1 < tokens.size() && tokens[end].text == ":" && tokens[end + 1].kind == Token::Number) {
                s = tokens[end + 1].value;
                end += 2;
            }
            if (end < tokens.size() && (tokens[end].text == "am" || tokens[end].text == "pm")) {
                // With AM or PM the hour must be 1..12: 12 AM becomes 0, 12 PM stays 12, and 3 PM
                // becomes 15.
                if (h < 1 || h > 12) return false;
                h = (h % 12) + (tokens[end].text == "pm" ? 12 : 0);
                ++end;
            }
            if (h > 23 || n > 59 || s > 59 || end != tokens.size()) return false;
            seconds = h * 3600 + n * 60 + s;
            hasTime = true;
            tokens.resize(i);
            break;
        }
    }

    // Date: numbers and a month name, weekday names ignored.
    std::vector<int64_t> numbers;
    int32_t namedMonth = 0;
    for (const Token& t : tokens) {
        if (t.kind == Token::Number) {
            numbers.push_back(t.value);
        } else if (t.kind == Token::Word) {
            if (int32_t m = MonthOfWord(t.text)) {
                if (namedMonth) return false;
                namedMonth = m;
            } else if (!IsWeekdayWord(t.text)) {
                return false;
            }
        }
    }
    // A time alone yields day 0 plus its fraction.
    if (numbers.empty() && !namedMonth) {
        if (!hasTime) return false;
        result = MakeDate(0, static_cast<double>(seconds));
        return true;
    }
    int64_t y, m, d;
    if (namedMonth) {
        // With a month name there must be exactly two numbers, read as day then year wherever they
        // stand around the name.
        if (numbers.size() != 2) return false;
        m = namedMonth;
        // "14 December 2026" or "December 14, 2026"
        d = numbers[0];
        y = numbers[1];
    } else if (numbers.size() == 3) {
        // A four-character first token, as in "2026-12-14", or a first number above 31 means
        // year-month-day order; otherwise the order is month/day/year.
        bool isoOrder = tokens.front().text.size() == 4 || numbers[0] > 31;
        if (isoOrder) {
            y = numbers[0], m = numbers[1], d = numbers[2];
        } else {
            m = numbers[0], d = numbers[1], y = numbers[2];
        }
    } else {
        return false;
    }
    // The same two-digit year rule as DateSerial.
    if (y < 100) y += y < 30 ? 2000 : 1900;
    // The day is checked against its own month, so "2/30/2024" fails instead of rolling into
    // March.
    if (y > 9999 || m < 1 || m > 12 || d < 1 ||
        d > DaysInMonth(static_cast<int32_t>(y), static_cast<int32_t>(m)))
        return false;
    result = MakeDate(DaysFromCivil(y, m, d) + kUnixEpochDay, static_cast<double>(seconds));
    return true;
}

}  // namespace rt
