#pragma once
// One media type known to one printer, as the calibration information hands it out. The
// calibration information owns the record type; its users read it through this interface and
// keep their own copies (Clone).

#include <cstdint>
#include <memory>
#include <string>

namespace velmora::calibinfomng {

class IMediaInfo {
 public:
  virtual ~IMediaInfo() = default;

  virtual std::string GetId() const = 0;
  // The name in the language of a locale identifier such as "en", else the name with the lowest
  // language id; empty when the locale cannot be converted or there are no names.
  virtual std::string GetName(const char* locale) const = 0;
  virtual int32_t GetCalibrationType() const = 0;  // 0 none, 1 common, 2 individual
  virtual uint32_t GetCalibRecommendation() const = 0;
  virtual std::string GetCalibrationTime() const = 0;  // "yyyyMMddHHmmss", or empty
  // The media whose calibration this one uses; empty when none.
  virtual std::string GetAppliedMedia() const = 0;
  virtual uint32_t GetGettingStatus() const = 0;  // 5 marks a failed fetch
  virtual void SetCalibRecommendation(uint32_t recommendation) = 0;
  // A full copy, or null when memory is short.
  virtual std::unique_ptr<IMediaInfo> Clone() const = 0;
};

}  // namespace velmora::calibinfomng
