#pragma once
// What the runner's tests against the simulated fleet share: how long a printer may take, and
// calibration information as a printer reports it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>

#include "simulator/printer.h"

namespace velmora::runner::test {

// The answers of a printer of the simulated fleet, under a sanitizer too.
inline constexpr std::chrono::seconds kPrinterLimit{60};

// Every offered medium calibrated for itself; levelOf gives the recommendation of the i-th.
inline void calibrateEveryMediumForItself(velmora::simulator::PrinterProfile& profile,
                                          const std::function<uint32_t(size_t)>& levelOf) {
  nlohmann::json& media = profile.services["media"];
  nlohmann::json links = nlohmann::json::array();
  size_t index = 0;
  for (nlohmann::json& medium : media["media"]) {
    medium["calibration_support"] = "individual";
    links.push_back({{"type", "media"},
                     {"custom_papertype", medium["custom_papertype"]},
                     {"applied_media", medium["custom_papertype"]},
                     {"level", levelOf(index++)},
                     {"latest_datetime", "20261201093000"}});
  }
  media["calibration_info"] = links;
}

}  // namespace velmora::runner::test
