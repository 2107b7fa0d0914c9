#include "errorlib/StringTable.h"

namespace strings {
namespace {

// Typos and double blanks are the texts as shown.
constexpr const char* kTexts[] = {
    /* 101 */
    "Please provide a contact name and email address.  These details will be used to contact you "
    "regarding this issue and will not be used for any other purpose.",
    /* 102 */ "Full Name",
    /* 103 */ "email Address",
    /* 104 */ "Please provide as much information as you can detailing the events leading to this error.  ",
    /* 105 */ "Proxy settings ...",
    /* 106 */ "&Connect and diagnose error",
    /* 107 */ "Cancel",
    /* 108 */ "Additional Details",
    /* 109 */ "Internet connection error",
    /* 110 */ "An internet connection error occured",
    /* 111 */ "&Retry",
    /* 112 */ "&Proxy Settings",
    /* 113 */ "What is known about this error",
    /* 114 */ "Recommended Actions",
    /* 115 */ "&Close",
    /* 116 */ "Error Diagnosis",
    /* 117 */ "Proxy Settings",
    /* 118 */ "Use system settings",
    /* 119 */ "Use these custom settings",
    /* 120 */ "Use a proxy server",
    /* 121 */ "Server:",
    /* 122 */ "Port:",
    /* 123 */ "OK",
    /* 124 */
    "This form displays the contents of any local, module and global variables and parameters at the "
    "point the run-time error occured.",
    /* 125 */ "Variable contents",
    /* 126 */ "Unexpected Error",
    /* 127 */
    "An unexpected error has occured in the application you were using, the details are displayed "
    "below for information.  ",
    /* 128 */ "Component:",
    /* 129 */ "Error Number:",
    /* 130 */ "Location:",
    /* 131 */ "Description:",
    /* 132 */
    "The producer of the software causing this error provides an Internet based error diagnosis "
    "service.  Will you allow an Internet connection to be made in order to help diagnose and resolve "
    "this problem ?",
    /* 133 */ "Yes, &Diagnose",
    /* 134 */ "&No",
    /* 135 */
    "You have encountered this error before.  You can either refresh the diagnosis information (to "
    "see if a resolution or fix is now availabe) or view the existing diagnosis.",
    /* 136 */ "&Refresh",
    /* 137 */ "&View Existing",
    /* 138 */ "&Variable Dump",
    /* 139 */ "&Diagnose",
    /* 140 */ "Send &email",
    /* 141 */ "Version",
    /* 142 */ "Routine",
    /* 143 */ "Line Number",
    /* 144 */ "Module",
    /* 145 */
    "Error details could not be written to the error log file '%1%'.  Error details will be copied to "
    "the clipboard.",
    /* 146 */ "Log file error",
    /* 147 */
    "Do you wish to retry the action that caused the error ?  Press Cancel to return to the previous "
    "screen.",
    /* 148 */ "Retry ?",
    /* 149 */ "Error Report ",
    /* 150 */ "Error %1% - %2% returned when attempting to open a mail session",
    /* 151 */ "Mail session error",
    /* 152 */ "Retrieving diagnostic information, please wait ...",
    /* 153 */
    "An error occured contacting the support web site for diagnosis information.  Please check your "
    "internet and proxy settings and if you need to connect manually please do so now.",
    /* 154 */ "The error details have now been logged with %1%.  The error diagnosis is described below.",
    /* 155 */ "This diagnosis is current.",
    /* 156 */ "This diagnosis was obtained on %1%.\"",
    /* 157 */ "  The status of this error may have changed since then.",
    /* 158 */ "Other users have reported this error and it is currently under investigation",
    /* 159 */ "&View the knowledge base article for this error",
    /* 160 */ "This error is currently under investigation",
    /* 161 */ "This error has been identified and fixed",
    /* 162 */ "A fix for this error is available (see below)",
    /* 163 */ "Obtain the &fix (click here)",
    /* 164 */ "A resolution for this error has been identified",
    /* 165 */ "Resolution details are available (see knowledge base article below)",
    /* 166 */
    "The recommended action for this error is to 'retry' the operation that failed.  When you close "
    "this dialog box you will be given the option to do so.",
    /* 167 */ "A fix is available",
    /* 168 */ "Request &notification when error is resolved (click here)",
    /* 169 */
    "Please specify a Server name and port number.  If you unsure what port number to use, leave the "
    "default of 80.",
    /* 170 */ "Proxy information",
    /* 171 */ "Please do not edit this part",
};
static_assert(sizeof(kTexts) / sizeof(kTexts[0]) == kLastId - kFirstId + 1);

}  // namespace

const char* Lookup(int32_t id) noexcept {
    if (id < kFirstId || id > kLastId) return nullptr;
    return kTexts[id - kFirstId];
}

}  // namespace strings
