// The public class of the upgrade-check library. C++ members for the library's own code and tests; the
// _Tessity methods for early-bound callers; the member table for calls by name.
#pragma once
#include "updatelib/Tessity_i.h"

#include <rt/Object.h>

#include <cstdint>
#include <string>
#include <vector>

// Declared only, because the header holds just a pointer to the document.
class XMLDocument;

// Each member of the interface wraps the C++ member of the same name, and the rt::Object overrides
// supply the interface lookup, type description and member table.
class Tessity : public rt::Object, public _Tessity {
  public:
    Tessity();
    ~Tessity() override;

    bool Login();
    TSResultConstants CheckForUpdate(const std::string& ProductCode);
    std::string Data(const std::string& FieldName);
    std::string UpgradeVersion();
    std::string CurrentVersion();
    std::string LastError();
    std::string FormatVersion(int32_t Major, int32_t Minor, int32_t Revision,
                              const std::string& Delimiter = ".");
    void ShowProductPage(const std::string& ProductCode);

    // _Tessity
    RT_DUAL_FORWARDERS
    HRESULT get_Data(BSTR FieldName, BSTR* Result) override;
    HRESULT get_UpgradeVersion(BSTR* Result) override;
    HRESULT get_CurrentVersion(BSTR* Result) override;
    HRESULT get_LastError(BSTR* Result) override;
    HRESULT CheckForUpdate(BSTR ProductCode, TSResultConstants* Result) override;
    HRESULT FormatVersion(LONG Major, LONG Minor, LONG Revision, BSTR Delimiter, BSTR* Result) override;
    HRESULT ShowProductPage(BSTR ProductCode) override;
    HRESULT Login(VARIANT_BOOL* Result) override;

    const rt::ClassInfo& GetClass() const override;
    // Text describing every field, given to each trap in the class.
    std::string qltDumpMembers() const;

  protected:
    void* FindInterface(REFIID riid) override;
    // _Tessity as the library's type library describes it.
    ITypeInfo* DescribeType() override;

  private:
    friend struct TessityTestAccess;

    // Throws in every case; see the definition for the %n substitution and the re-raise when
    // ErrNumber is 0.
    [[noreturn]] void RaiseFormattedError(int32_t ErrNumber, const std::string& Message,
                                          const std::vector<rt::Variant>& Values);
    void zRunURL(const std::string& Data);
    void Class_Initialise();
    void Class_Terminate();

    // Set only by CheckForUpdate, which clears all three at the start of each check.
    std::string pLastError;
    std::string pCurrentVersion;
    std::string pUpgradeVersion;
    // The last answer, replaced at the start of each check and read by Data.
    rt::ObjPtr<XMLDocument> pDocument;
    // False until the constructor's Class_Initialise sets it; CheckForUpdate refuses to run while
    // it is false.
    bool pLoggedIn = false;
    int32_t pUserId = 0;
};
