#pragma once
// Two-way maps between the setting names of an HMI file ("color", "OFF", "photo", "1200" ...) and
// the 16-bit bit sets of the records. One subclass per vocabulary; each is built on the stack for
// one read or write.

#include <map>
#include <string>

class CHmiParam {
 public:
  virtual ~CHmiParam() = default;

  // OR of the values of every comma-separated field found in the map (exact, case-sensitive);
  // `*count` learns how many fields were found. Always true.
  bool ConvertStringToInt(std::string text, unsigned short& value, unsigned int* count) const;
  // "all" for 0xFFFF; otherwise the names (but "all") sharing a bit with `value`, in key order,
  // joined by commas. Always true.
  bool ConvertIntToString(unsigned short value, std::string& text) const;

 protected:
  CHmiParam(std::initializer_list<std::pair<const std::string, unsigned short>> rows) : m_map(rows) {}

 private:
  std::map<std::string, unsigned short> m_map;
};

class CPrintColorModeParam : public CHmiParam {
 public:
  CPrintColorModeParam() : CHmiParam({{"color", 1}, {"monochrome", 2}, {"all", 0xFFFF}}) {}
};

class CBorderlessPrintParam : public CHmiParam {
 public:
  CBorderlessPrintParam() : CHmiParam({{"OFF", 1}, {"ON", 2}, {"all", 0xFFFF}}) {}
};

class CPrintPurposeParam : public CHmiParam {
 public:
  CPrintPurposeParam()
      : CHmiParam({{"photo", 1}, {"proof", 2}, {"cad", 4}, {"fluorescence", 8}, {"all", 0xFFFF}}) {}
};

class CPrintQualityParam : public CHmiParam {
 public:
  CPrintQualityParam() : CHmiParam({{"1", 1}, {"2", 2}, {"3", 4}, {"4", 8}, {"5", 16}}) {}
};

class CResolutionParam : public CHmiParam {
 public:
  CResolutionParam() : CHmiParam({{"300", 1}, {"600", 2}, {"1200", 4}}) {}
};

// "all" is a bit of its own here, not 0xFFFF.
class CClearCoat : public CHmiParam {
 public:
  CClearCoat() : CHmiParam({{"none", 1}, {"auto", 2}, {"all", 4}, {"off", 8}, {"exception_white", 16}}) {}
};

// Values, not bits.
class CBlackInkParam : public CHmiParam {
 public:
  CBlackInkParam() : CHmiParam({{"PBk", 0}, {"MBk", 1}}) {}
};

class CLocaleParam : public CHmiParam {
 public:
  CLocaleParam() : CHmiParam({{"WW", 1}, {"JA", 2}, {"US", 4}, {"EU", 8}}) {}
};
