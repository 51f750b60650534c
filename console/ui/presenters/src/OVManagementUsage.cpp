#include "presenters/OVManagementUsage.h"

#include "GAManagementLib/GaManagementLib.h"

void OVManagementUsage::sendEvent(const std::string& event,
                                  const std::map<std::string, std::string>& parameters) {
  int eventTag = -1;
  for (int tag = GA_EVENT_NAME; tag <= GA_EVENT_PRINTER_INFO_COUNT; ++tag)
    if (event == GA_Event_Name[tag]) eventTag = tag;
  if (eventTag < 0) return;
  GAEventParams tagged;
  for (const auto& [name, value] : parameters)
    for (int tag = GA_PARAM_PRINTER_COUNT; tag <= GA_PARAM_TROUBLE; ++tag)
      if (name == GA_Event_Param_Name[tag]) tagged[static_cast<GA_EVENT_PARAM_TAG>(tag)] = value;
  GaManagementLib::getInstance()->SendEvent(static_cast<GA_EVENT_NAME_TAG>(eventTag), tagged);
}
