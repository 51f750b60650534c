#include "presenters/RecordingLicenceAgreementView.h"
