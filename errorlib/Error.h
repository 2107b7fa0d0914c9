// Class Error (ProgID orbalt.Error): one object reports one run-time error of a calling component.
#pragma once
#include "errorlib/ErrorReport.h"

#include <rt/Object.h>

#include <cstdint>
#include <string>

class Error : public rt::Object, public ErrorReport {
  public:
    Error();  // Class_Initialise: the user's key and saved details

    // The report's fields, in interface order; each has a get and a put for callers by name.
#define ORBALT_DECLARE_ACCESS(T, N, init) \
    T Get##N() const {                    \
        return N;                         \
    }                                     \
    void Let##N(const T& value) {         \
        N = value;                        \
    }
    ORBALT_ERROR_FIELDS(ORBALT_DECLARE_ACCESS)
#undef ORBALT_DECLARE_ACCESS

    // Reports the error; the answer for the caller is left in Action.
    void ErrorHandler(int32_t ErrorCode, const std::string& theProjectName, const std::string& theModule,
                      const std::string& theRoutine, const std::string& theDescription, int32_t theLineNumber,
                      const std::string& theContext, const std::string& theVersion);
    // ProjectName_Version_Module_Routine_LineNumber_ErrorNumber
    std::string ID() const;

    const rt::ClassInfo& GetClass() const override;
    void* FindInterface(REFIID riid) override;

  private:
    // What follows the report: the diagnosis items, the log, the dialog (the windows library's) or the
    // unattended request.
    void Deliver(qlt::Trap& qltTrap_, ErrorPanel Panel);
};
