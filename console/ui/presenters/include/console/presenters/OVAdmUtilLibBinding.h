#pragma once
// The console's binding of the administration-utility plug-in (CAdmUtilLib): all six entry points
// or none.
#include <string>

#include "AlmCounter/AdmUtilLib.h"

namespace velmora::console {

class OVAdmUtilLibBinding {
 public:
  // False when the plug-in cannot be loaded or an export is missing. Only the presence of the
  // application path matters.
  bool Initialize(const std::string& appPath) { return !appPath.empty() && mLib.Initialize(appPath.c_str()); }
  CAdmUtilLib& lib() { return mLib; }

 private:
  CAdmUtilLib mLib;
};

}  // namespace velmora::console
