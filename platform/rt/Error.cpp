// Standard descriptions of the run time's error numbers and raising them.
#include "rt/Error.h"

namespace rt {

std::string ErrorText(int32_t number) {
    switch (number) {
        case 3:
            return "Return without GoSub";
        case 5:
            return "Invalid procedure call or argument";
        case 6:
            return "Overflow";
        case 7:
            return "Out of memory";
        case 9:
            return "Subscript out of range";
        case 10:
            return "This array is fixed or temporarily locked";
        case 11:
            return "Division by zero";
        case 13:
            return "Type mismatch";
        case 14:
            return "Out of string space";
        case 16:
            return "Expression too complex";
        case 17:
            return "Can't perform requested operation";
        case 18:
            return "User interrupt occurred";
        case 20:
            return "Resume without error";
        case 28:
            return "Out of stack space";
        case 35:
            return "Sub or Function not defined";
        case 47:
            return "Too many DLL application clients";
        case 48:
            return "Error in loading DLL";
        case 49:
            return "Bad DLL calling convention";
        case 51:
            return "Internal error";
        case 52:
            return "Bad file name or number";
        case 53:
            return "File not found";
        case 54:
            return "Bad file mode";
        case 55:
            return "File already open";
        case 57:
            return "Device I/O error";
        case 58:
            return "File already exists";
        case 59:
            return "Bad record length";
        case 61:
            return "Disk full";
        case 62:
            return "Input past end of file";
        case 63:
            return "Bad record number";
        case 67:
            return "Too many files";
        case 68:
            return "Device unavailable";
        case 70:
            return "Permission denied";
        case 71:
            return "Disk not ready";
        case 74:
            return "Can't rename with different drive";
        case 75:
            return "Path/File access error";
        case 76:
            return "Path not found";
        case 91:
            return "Object variable or With block variable not set";
        case 92:
            return "For loop not initialized";
        case 93:
            return "Invalid pattern string";
        case 94:
            return "Invalid use of Null";
        case 321:
            return "Invalid file format";
        case 322:
            return "Can't create necessary temporary file";
        case 340:
            return "Control array element does not exist";
        case 360:
            return "Object already loaded";
        case 364:
            return "Object was unloaded";
        case 380:
            return "Invalid property value";
        case 381:
            return "Invalid property array index";
        case 382:
            return "Property cannot be set at run time";
        case 383:
            return "Property is read-only";
        case 387:
            return "Property can't be set on this control";
        case 393:
            return "Property cannot be read at run time";
        case 394:
            return "Property is write-only";
        case 398:
            return "Client site not available";
        case 400:
            return "Form already displayed; can't show modally";
        case 401:
            return "Can't show non-modal form when modal form is displayed";
        case 419:
            return "Permission to use object denied";
        case 422:
            return "Property not found";
        case 423:
            return "Property or method not found";
        case 424:
            return "Object required";
        case 429:
            return "ActiveX component can't create object";
        case 430:
            return "Class does not support Automation or does not support expected interface";
        case 432:
            return "File name or class name not found during Automation operation";
        case 438:
            return "Object doesn't support this property or method";
        case 440:
            return "Automation error";
        case 445:
            return "Object doesn't support this action";
        case 446:
            return "Object doesn't support named arguments";
        case 448:
            return "Named argument not found";
        case 449:
            return "Argument not optional";
        case 450:
            return "Wrong number of arguments or invalid property assignment";
        case 451:
            return "Property let procedure not defined and property get procedure did not return an object";
        case 453:
            return "Specified DLL function not found";
        case 457:
            return "This key is already associated with an element of this collection";
        case 458:
            return "Variable uses an Automation type not supported";
        case 461:
            return "Method or data member not found";
        case 481:
            return "Invalid picture";
        case 482:
            return "Printer error";
        case 735:
            return "Can't save file to TEMP";
        case 744:
            return "Search text not found";
        case 746:
            return "Replacements too long";
        case 65535:
            return "Error already reported";
        default:
            return {};
    }
}

void Raise(int32_t number, const std::string& source, const std::string& description) {
    std::string text = description;
    if (text.empty()) text = ErrorText(number);
    if (text.empty()) text = "Application-defined or object-defined error";
    throw Error(number, std::move(text), source);
}

}  // namespace rt
