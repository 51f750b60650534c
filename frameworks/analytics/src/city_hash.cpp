/*
 * Computes a 64-bit hash of a byte sequence, for spreading values and not for cryptography.
 * cityHash64 chooses one of four ways by length: up to 16, 32 or 64 bytes, or a loop over 64-byte
 * blocks. All of them rely on unsigned arithmetic wrapping at 64 bits. No state is kept between
 * calls, and a change to any constant, shift or order of steps gives other hashes for the same
 * text.
 */
#include "city_hash.h"

#include <utility>

namespace velmora::analytics {
namespace {

// All four multipliers are odd, so multiplying by one modulo 2^64 maps different values to
// different results.
constexpr uint64_t k0 = 0xc3a5c85c97cb3127ULL;
constexpr uint64_t k1 = 0xb492b66fbe98f273ULL;
constexpr uint64_t k2 = 0x9ae16a3b2f90404fULL;
constexpr uint64_t k3 = 0xc949d7c7509e6557ULL;

// Little-endian loads whatever the machine, as the published values assume.
uint64_t fetchLittleEndian(const char* p, unsigned bytes) {
  uint64_t v = 0;
  // Runs from the last byte to the first, so p[0] ends up lowest: bytes 01 02 03 04 give
  // 0x04030201. The cast stops bytes from 0x80 up being sign-extended.
  for (unsigned i = bytes; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

uint64_t fetch64(const char* p) { return fetchLittleEndian(p, 8); }
uint32_t fetch32(const char* p) { return static_cast<uint32_t>(fetchLittleEndian(p, 4)); }

// A shift of 0 needs its own case, as shifting a 64-bit value by 64 is undefined.
uint64_t rotate(uint64_t v, int shift) { return shift == 0 ? v : ((v >> shift) | (v << (64 - shift))); }

// shift is never 0 where this is used.
uint64_t rotateByAtLeast1(uint64_t v, int shift) { return (v >> shift) | (v << (64 - shift)); }

// Folds the top 17 bits into the lowest 17, which multiplication alone would not let them reach.
uint64_t shiftMix(uint64_t v) { return v ^ (v >> 47); }

// The arguments are not interchangeable: v enters a second time in the second round.
uint64_t hashLen16(uint64_t u, uint64_t v) {
  constexpr uint64_t kMul = 0x9ddfea08eb382d69ULL;
  uint64_t a = (u ^ v) * kMul;
  a ^= (a >> 47);
  uint64_t b = (v ^ a) * kMul;
  b ^= (b >> 47);
  return b * kMul;
}

uint64_t hashLen0to16(const char* s, size_t len) {
  // For 9 to 16 bytes the two loads overlap as needed: with 9 they cover bytes 0-7 and 1-8. The
  // rotation by len is thus never 0.
  if (len > 8) {
    const uint64_t a = fetch64(s);
    const uint64_t b = fetch64(s + len - 8);
    return hashLen16(a, rotateByAtLeast1(b + len, static_cast<int>(len))) ^ b;
  }
  if (len >= 4) {
    const uint64_t a = fetch32(s);
    return hashLen16(len + (a << 3), fetch32(s + len - 4));
  }
  if (len > 0) {
    // For 1 to 3 bytes these picks cover each byte: with 3 they are bytes 0, 1 and 2, with 1 the
    // same byte three times.
    const uint8_t a = static_cast<uint8_t>(s[0]);
    const uint8_t b = static_cast<uint8_t>(s[len >> 1]);
    const uint8_t c = static_cast<uint8_t>(s[len - 1]);
    const uint32_t y = static_cast<uint32_t>(a) + (static_cast<uint32_t>(b) << 8);
    const uint32_t z = static_cast<uint32_t>(len) + (static_cast<uint32_t>(c) << 2);
    return shiftMix(y * k2 ^ z * k3) * k2;
  }
  // Empty input gives a fixed value and s is not read.
  return k2;
}

// Needs at least 16 bytes. The loads from the front and the back meet or overlap, so 17 to 32
// bytes are fully covered.
uint64_t hashLen17to32(const char* s, size_t len) {
  const uint64_t a = fetch64(s) * k1;
  const uint64_t b = fetch64(s + 8);
  const uint64_t c = fetch64(s + len - 8) * k2;
  const uint64_t d = fetch64(s + len - 16) * k0;
  return hashLen16(rotate(a - b, 43) + rotate(c, 30) + d, a + rotate(b ^ k3, 20) - c + len);
}

std::pair<uint64_t, uint64_t> weakHashLen32WithSeeds(uint64_t w, uint64_t x, uint64_t y, uint64_t z,
                                                     uint64_t a, uint64_t b) {
  a += w;
  b = rotate(b + a + z, 21);
  // Keeps a as it was before x and y are added; it goes into the second result.
  const uint64_t c = a;
  a += x;
  a += y;
  b += rotate(a, 44);
  return {a + z, b + c};
}

std::pair<uint64_t, uint64_t> weakHashLen32WithSeeds(const char* s, uint64_t a, uint64_t b) {
  return weakHashLen32WithSeeds(fetch64(s), fetch64(s + 8), fetch64(s + 16), fetch64(s + 24), a, b);
}

uint64_t hashLen33to64(const char* s, size_t len) {
  uint64_t z = fetch64(s + 24);
  uint64_t a = fetch64(s) + (len + fetch64(s + len - 16)) * k0;
  uint64_t b = rotate(a + z, 52);
  uint64_t c = rotate(a, 37);
  a += fetch64(s + 8);
  c += rotate(a, 7);
  a += fetch64(s + 16);
  const uint64_t vf = a + z;
  const uint64_t vs = b + rotate(a, 31) + c;
  // The same steps again for the last 32 bytes, reusing a, b, c and z; vf and vs hold the first
  // round's result.
  a = fetch64(s + 16) + fetch64(s + len - 32);
  z = fetch64(s + len - 8);
  b = rotate(a + z, 52);
  c = rotate(a, 37);
  a += fetch64(s + len - 24);
  c += rotate(a, 7);
  a += fetch64(s + len - 16);
  const uint64_t wf = a + z;
  const uint64_t ws = b + rotate(a, 31) + c;
  const uint64_t r = shiftMix((vf + ws) * k2 + (wf + vs) * k0);
  return shiftMix(r * k0 + vs) * k2;
}

}  // namespace

uint64_t cityHash64(const char* s, size_t len) {
  if (len <= 16) return hashLen0to16(s, len);
  if (len <= 32) return hashLen17to32(s, len);
  if (len <= 64) return hashLen33to64(s, len);

  // Longer texts: the end first, then 64-byte blocks with 56 bytes of state.
  uint64_t x = fetch64(s);
  uint64_t y = fetch64(s + len - 16) ^ k1;
  uint64_t z = fetch64(s + len - 56) ^ k0;
  std::pair<uint64_t, uint64_t> v = weakHashLen32WithSeeds(s + len - 64, len, y);
  std::pair<uint64_t, uint64_t> w = weakHashLen32WithSeeds(s + len - 32, len * k1, k0);
  z += shiftMix(v.second) * k1;
  x = rotate(z + x, 39) * k1;
  y = rotate(y, 33) * k1;

  // Rounds to whole blocks so that the last 1 to 64 bytes are left out: 65 and 128 give 64, 129
  // gives 128. Those bytes were already mixed in by the loads from the end above. The result is at
  // least 64, as the do loop requires.
  len = (len - 1) & ~static_cast<size_t>(63);
  do {
    x = rotate(x + y + v.first + fetch64(s + 16), 37) * k1;
    y = rotate(y + v.second + fetch64(s + 48), 42) * k1;
    x ^= w.second;
    y ^= v.first;
    z = rotate(z ^ w.first, 33);
    v = weakHashLen32WithSeeds(s, v.second * k1, x + w.first);
    w = weakHashLen32WithSeeds(s + 32, z + w.second, y);
    // z and x trade places after each block, so the next one mixes them in each other's role.
    std::swap(z, x);
    s += 64;
    len -= 64;
  } while (len != 0);
  // All seven state words, x, y, z and the pairs v and w, go into the result.
  return hashLen16(hashLen16(v.first, w.first) + shiftMix(y) * k1 + z, hashLen16(v.second, w.second) + x);
}

}  // namespace velmora::analytics
