// A printer's 14-digit time stamp as the user's locale shows dates and times, through ICU.
#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

#include "CommonUtil/CommonUtil.h"
#include "Logger/LogEntry.h"

namespace CommonUtil {

// Turns a stamp such as 20240305143000 into a date and time in the default locale and time zone.
// The stamp is cut at fixed offsets into six numbers, which travel to tmToString() in a std::tm
// that holds the full year and a month from 1, unlike the C library's convention. An empty string
// is the answer to each failure that is checked for.
std::string ConvertDateTimeIntoDisplayFormat(const std::string& dateTime) {
  if (dateTime.size() != 14) {
    VELMORA_APPLOG_E(0, "illegal size received. dateTime.size[%u]", static_cast<unsigned>(dateTime.size()));
    return {};
  }
  static constexpr struct {
    size_t offset, length;
  } kFields[] = {{0, 4}, {4, 2}, {6, 2}, {8, 2}, {10, 2}, {12, 2}};
  int32_t values[6] = {};
  for (size_t i = 0; i < 6; ++i) {
    const std::string field = dateTime.substr(kFields[i].offset, kFields[i].length);
    if (!string10_to_int32(field.c_str(), &values[i])) {
      VELMORA_APPLOG_E(0, "string10_to_int32() failed. dateTime[%s]", dateTime.c_str());
      return {};
    }
  }
  std::tm time{};
  time.tm_year = values[0];  // the calendar year and the month 1 to 12, as tmToString reads them
  time.tm_mon = values[1];
  time.tm_mday = values[2];
  time.tm_hour = values[3];
  time.tm_min = values[4];
  time.tm_sec = values[5];
  return tmToString(time);
}

std::string tmToString(const std::tm& time) {
  UErrorCode status = U_ZERO_ERROR;
  icu::GregorianCalendar calendar(icu::TimeZone::createDefault(), icu::Locale::getDefault(), status);
  if (U_FAILURE(status)) return {};
  // A new calendar holds the current time, and set() below leaves the milliseconds alone, so they
  // must be cleared first.
  calendar.clear();
  // ICU counts months from 0: March arrives as 3 and is passed as 2.
  calendar.set(time.tm_year, time.tm_mon - 1, time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
  const UDate date = calendar.getTime(status);
  if (U_FAILURE(status)) return {};
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort));
  if (!format) return {};
  icu::UnicodeString text;
  format->format(date, text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace CommonUtil
