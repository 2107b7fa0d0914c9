// The maker's support mail address, named at the end of the error reporting library's failure message.
#pragma once

inline constexpr char SupportMailAddress[] = "support@kesmo.example";
