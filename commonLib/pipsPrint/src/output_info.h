#pragma once
// Output-info rule: turns an item reader's result into a flag of the out flags or into a failure
// of the whole export. Value kind: an empty single value counts as not obtained. No-value kind:
// an empty text inside a list of pairs still counts as obtained. An absent item is never an error.

class COutputInfoFilter {
 public:
  virtual ~COutputInfoFilter() = default;
  virtual unsigned get_error(unsigned result, unsigned int& flags) const;
  virtual unsigned int get_flag() const { return 0; }
};

class COutputInfoFilterNoValue {
 public:
  virtual ~COutputInfoFilterNoValue() = default;
  virtual unsigned get_error(unsigned result, unsigned int& flags) const;
  virtual unsigned int get_flag() const { return 0; }
};

#define PP_OUTPUT_INFO(name, base, flag)                      \
  class name : public base {                                  \
   public:                                                    \
    unsigned int get_flag() const override { return (flag); } \
  }

PP_OUTPUT_INFO(CStatusOutputInfo, COutputInfoFilter, 0x1);
PP_OUTPUT_INFO(CStatusDetailListOutputInfo, COutputInfoFilter, 0x2);
PP_OUTPUT_INFO(CMarkerInfoOutputInfo, COutputInfoFilter, 0x4);
PP_OUTPUT_INFO(CCurrentPaperTypeOutputInfo, COutputInfoFilterNoValue, 0x8);
PP_OUTPUT_INFO(CInputBinStatusOutputInfo, COutputInfoFilter, 0x10);
PP_OUTPUT_INFO(CCurrentCustomPaperTypeOutputInfo, COutputInfoFilterNoValue, 0x20);
PP_OUTPUT_INFO(CInputbinOutputInfo, COutputInfoFilter, 0x1);
PP_OUTPUT_INFO(CPhysicalInputbinOutputInfo, COutputInfoFilter, 0x2);
PP_OUTPUT_INFO(CInputbinLogicalNameOutputInfo, COutputInfoFilterNoValue, 0x4);
PP_OUTPUT_INFO(CPhysicalInputbinLogicalNameOutputInfo, COutputInfoFilterNoValue, 0x8);
PP_OUTPUT_INFO(CInputbinIdOutputInfo, COutputInfoFilterNoValue, 0x10);
PP_OUTPUT_INFO(CPhysicalInputbinIdOutputInfo, COutputInfoFilterNoValue, 0x20);
PP_OUTPUT_INFO(CRollMediaWidthOutputInfo, COutputInfoFilter, 0x10000);
PP_OUTPUT_INFO(CPaperSizeOutputInfo, COutputInfoFilter, 0x20000);

#undef PP_OUTPUT_INFO

// The output-info rule of one item class, as a plain function for item tables.
using OutputInfoRule = unsigned (*)(unsigned result, unsigned int& flags);

template <class Item>
unsigned outputInfoRule(unsigned result, unsigned int& flags) {
  const Item item;
  return item.get_error(result, flags);
}
