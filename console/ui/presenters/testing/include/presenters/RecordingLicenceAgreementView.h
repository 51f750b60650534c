#pragma once
// A consent window that records the presenters it is handed.
#include <vector>

#include "presenters/GALicenceAgreementPresenter.h"

class RecordingLicenceAgreementView : public IGALicenceAgreementDelegate {
 public:
  void setPresenter(CGALicenceAgreementPresenter* presenter) override { presenters.push_back(presenter); }
  std::vector<CGALicenceAgreementPresenter*> presenters;
};
