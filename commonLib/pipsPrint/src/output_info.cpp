/*
 * Turns item results into flag bits: 0 sets the bit, 10 changes nothing, and 11 sets it only in
 * the no-value kind.
 */
#include "output_info.h"

unsigned COutputInfoFilter::get_error(unsigned result, unsigned int& flags) const {
  if (result == 10 || result == 11) return 0;
  if (result == 0) {
    flags |= get_flag();
    return 0;
  }
  flags &= ~get_flag();
  return result;
}

unsigned COutputInfoFilterNoValue::get_error(unsigned result, unsigned int& flags) const {
  if (result == 0 || result == 11) {
    flags |= get_flag();
    return 0;
  }
  if (result == 10) return 0;
  return result;
}
