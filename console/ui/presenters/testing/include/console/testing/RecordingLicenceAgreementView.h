#pragma once
// A consent window that records the presenters it is handed.
#include <vector>

#include "console/presenters/GALicenceAgreementPresenter.h"

namespace velmora::console::testing {

class RecordingLicenceAgreementView : public IGALicenceAgreementDelegate {
 public:
  void setPresenter(CGALicenceAgreementPresenter* presenter) override { presenters.push_back(presenter); }
  std::vector<CGALicenceAgreementPresenter*> presenters;
};

}  // namespace velmora::console::testing
