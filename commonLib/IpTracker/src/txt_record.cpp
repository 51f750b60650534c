// TXT record data: length-prefixed entries of "key=value".
#include <cstring>
#include <new>

#include "IpTracker/name_resolver.h"
#include "logsink/logsink.h"

// Copies both texts unchanged and turns a memory shortage into false, so callers can drop one pair
// and go on.
bool convertKeyAndValue(const std::string& key, const std::string& value, std::string* outKey,
                        std::string* outValue) {
  if (!outKey || !outValue) {
    COMLOG_E(0, "invalid parameter.");
    return false;
  }
  try {
    *outKey = key;
    *outValue = value;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool parseTxtRecord(const std::vector<uint8_t>& txt, std::map<std::string, std::string>* pairs) {
  if (!pairs) {
    COMLOG_E(0, "pKvMap is NULL");
    return false;
  }
  const uint8_t* data = txt.data();
  const size_t size = txt.size();
  size_t position = 0;
  while (position < size) {
    const size_t length = data[position++];
    // position already stands after the length byte and is at most size, so the subtraction cannot
    // wrap. Pairs stored before the cut-off entry are kept.
    if (length > size - position) break;  // runs past the end: the rest is not used
    const char* entry = reinterpret_cast<const char*>(data + position);
    // Advanced before the entry is looked at, so that the continue below and a caught exception
    // both go on with the next entry.
    position += length;
    const size_t textLength = strnlen(entry, length);  // an entry ends at its first NUL
    // The first '=' separates, so "a=b=c" gives key "a" and value "b=c".
    const void* separator = std::memchr(entry, '=', textLength);
    try {
      if (!separator) {
        COMLOG_E(0, "not found SEPARATE_KEY_VALUE. kv[%s]", std::string(entry, textLength).c_str());
        continue;
      }
      const size_t keyLength = static_cast<size_t>(static_cast<const char*>(separator) - entry);
      std::string key(entry, keyLength);
      // "k=" has textLength 2 and keyLength 1, which leaves 2 - 1 - 1 = 0 characters: an empty
      // value, not an error.
      std::string value(entry + keyLength + 1, textLength - keyLength - 1);
      std::string k, v;
      if (convertKeyAndValue(key, value, &k, &v)) (*pairs)[std::move(k)] = std::move(v);
    } catch (const std::bad_alloc&) {
      COMLOG_E(0, "parseTxtRecord: memory shortage.");
    }
  }
  return true;
}
