#pragma once
// The calibration request: the flat dictionary of texts the console, the root calibration
// application and the two calibration applications hand each other, and the launch URL in which
// the console sends it. Every key and target name is spelled here only.

namespace velmora::calibrationrequest {

// Who sends the request and which application is to receive it.
inline constexpr char kLaunchApp[] = "launchapp";  // the console adds it; no receiver reads it
inline constexpr char kTargetApp[] = "targetapp";  // read by the root application only

// The printer.
inline constexpr char kDisplayName[] = "displayname";
inline constexpr char kPortType[] = "porttype";      // "ipv4", "ipv6" or "usb"
inline constexpr char kIpAddress[] = "ipaddress";    // every port type but "usb"
inline constexpr char kNicIndex[] = "nicindex";      // "ipv6" only: the scope's interface index, decimal
inline constexpr char kLocationId[] = "locationid";  // "usb" only: the USB location id, decimal
inline constexpr char kPortOption[] = "portoption";
inline constexpr char kPrinterId[] = "printerid";  // the printer's primary MAC address text

// The medium.
inline constexpr char kMediaId[] = "m";
inline constexpr char kMediaName[] = "n";
inline constexpr char kInputBin[] = "b";

// The value of kLaunchApp, and those of kTargetApp.
inline constexpr char kConsoleSender[] = "OVC";
inline constexpr char kRunnerTarget[] = "qelztk";
inline constexpr char kMonitorTarget[] = "qelztkcm";

// The console's launch URL: kLaunchUrlBase "?" kPathItem "=" ... "&" kParamsItem "=" ..., the
// params being the request as compact JSON in Base64.
inline constexpr char kLaunchUrlBase[] = "qelzovc://launch";
inline constexpr char kPathItem[] = "path";
inline constexpr char kParamsItem[] = "params";

}  // namespace velmora::calibrationrequest
