#include "presenters/CommunicationCancel.h"

std::atomic<CCommunicationCancel::Checker> CCommunicationCancel::CancelStatusChecker{nullptr};
std::atomic<void*> CCommunicationCancel::pCancelCallbackParameter{nullptr};

int CCommunicationCancel::cbCommunicationCancel(void* parameter) {
  const Checker checker = CancelStatusChecker.load();
  return checker ? checker(parameter) : 0;
}

void CCommunicationCancel::SetCancelStatusChecker(Checker checker, void* parameter) {
  pCancelCallbackParameter.store(parameter);
  CancelStatusChecker.store(checker);
}

void* CCommunicationCancel::GetCancelCallbackParameter() { return pCancelCallbackParameter.load(); }
