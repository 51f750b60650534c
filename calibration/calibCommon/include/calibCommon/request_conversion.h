#pragma once
// A calibration request and the job it describes: how a receiver reads a request into the job's
// records, and the request that hands a job on to the monitor. The runner and the monitor both
// read a request this one way; the keys are velmora/calibration_request.h's.

#include <calibCtrl/calibration.h>

#include <cstdint>
#include <optional>
#include <string>

#include "calibCommon/process_info.h"

namespace velmora::calibcommon {

// A request's number text as the platform reads it: blanks, a sign, then the leading decimal
// digits (0 when there are none); none when the number does not fit 64 bits.
std::optional<int64_t> requestInteger(const std::string& text);
// An interface index as a request's text gives it: the number when it fits 32 bits, else none (a
// larger one would wrap into another interface).
std::optional<int32_t> requestNicIndex(const std::string& text);

// The port of a request that CProcessInfo::isValid accepted: its port type, then for IPv6 the
// address and the interface index, for IPv4 the address, for any other type (USB) the port name
// "USB" and the location id, read as 64 bits and kept in the low 32; the port option for all.
void readConnection(const CProcessInfo& request, CConnectInfo& connection);
// The job of such a request: the printer's display name, the port, the medium, its name and input
// bin, and the printer id as the one MAC address.
void readCalibration(const CProcessInfo& request, CCalibration& calibration);

// The request that hands a confirmed job to the monitor: the display name, medium and input bin
// when not empty; the address only off USB and when not empty; the location id only on USB and
// when not 0; the interface index only on IPv6; the port type, port option, printer id, media name
// and the monitor as the target always.
CProcessInfo::Dictionary monitorRequestOf(const CCalibration& calibration);

}  // namespace velmora::calibcommon
