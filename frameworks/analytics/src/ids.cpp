/*
 * Makes random client and session ids and checks whether a stored client id still has the expected
 * shape. Each id call seeds its own generator from the current environment, so no generator is
 * shared between threads, and a fixed seed repeats the same ids.
 */
#include "ids.h"

#include <random>

#include "statlyn4/environment.h"
#include "text.h"

namespace velmora::analytics {
namespace {

class Draws {
 public:
  Draws() : generator_(environment()->randomSeed()) {}
  // The upper bound has ten digits, so "%010d" gives exactly ten: draws 123 and 2147483647 make
  // "0000000123.2147483647".
  int next() { return std::uniform_int_distribution<int>(0, 2147483647)(generator_); }

 private:
  std::mt19937_64 generator_;
};

bool allDigits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

bool isLineTerminator(char32_t c) {
  return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

}  // namespace

std::string newClientId() {
  Draws draws;
  const int first = draws.next();
  const int second = draws.next();
  return format("%010d.%010d", first, second);
}

std::string newSessionId() { return format("%d", Draws().next()); }

bool isWellFormedClientId(const std::optional<std::string>& text) {
  if (!text || text->size() < 21) return false;
  const std::string_view t(*text);
  const auto [middle, bytes] = decodeUtf8(t, 10);
  // The middle character may take several UTF-8 bytes, so the length and the start of the second
  // digit group depend on it.
  if (t.size() != 20 + bytes || !allDigits(t.substr(0, 10)) || !allDigits(t.substr(10 + bytes))) return false;
  // One UTF-16 unit: a character outside the basic plane is two and does not match.
  const bool invalidByte = middle == 0xFFFD && bytes == 1 && static_cast<unsigned char>(t[10]) >= 0x80;
  return !invalidByte && middle < 0x10000 && !isLineTerminator(middle);
}

}  // namespace velmora::analytics
