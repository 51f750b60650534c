#include "console/testing/RecordingLicenceAgreementView.h"
