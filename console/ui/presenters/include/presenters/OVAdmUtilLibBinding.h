#pragma once
// The shell's administration-utility seam over the console's binding of the plug-in (CAdmUtilLib):
// all six entry points or none.
#include <string>

#include "AlmCounter/AdmUtilLib.h"
#include "presenters/OVShellInterfaces.h"

class OVAdmUtilLibBinding : public IOVAdmUtilLib {
 public:
  bool Initialize(const std::string& appPath) override {
    return !appPath.empty() && mLib.Initialize(appPath.c_str());
  }
  CAdmUtilLib& lib() { return mLib; }

 private:
  CAdmUtilLib mLib;
};
