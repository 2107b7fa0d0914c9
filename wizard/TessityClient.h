// The upgrade-check object as the wizard calls it: created by its class id, called early bound through
// _Tessity. Failed calls come back as run-time errors (65535 after the library reported its own failure).
#pragma once
#include <rt/ObjPtr.h>

#include <string>

#include "updatelib/Tessity_i.h"

namespace TessityClient {

// 429 when the library is not registered or cannot be loaded.
rt::ComPtr<_Tessity> Create();
bool Login(_Tessity* Update);
TSResultConstants CheckForUpdate(_Tessity* Update, const std::string& ProductCode);
std::string Data(_Tessity* Update, const std::string& FieldName);
std::string UpgradeVersion(_Tessity* Update);
std::string LastError(_Tessity* Update);

}  // namespace TessityClient
