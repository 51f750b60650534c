#pragma once
// Whole-file byte reading and writing for every media export.

#include <string_view>
#include <vector>

class CFileIO {
 public:
  virtual ~CFileIO() = default;

  // With a null buffer: the file's size into `*size`. With a buffer: exactly `*size` bytes, which
  // must be the file's size (a larger buffer fails). Files of 4 GiB or more are refused.
  static bool ReadBinaryData(const char* path, unsigned char* buffer, unsigned int* size);
  // Replaces the file as a whole: the bytes go to a temporary file beside it, which is flushed
  // and renamed over the target, so a failure leaves the old file as it was.
  static bool WriteBinaryData(const char* path, const unsigned char* data, unsigned long size);
  // The same, followed by zeroTail NUL bytes, without a joined copy of the data.
  static bool WriteBinaryData(const char* path, const unsigned char* data, unsigned long size,
                              unsigned long zeroTail);
  // The same with the bytes given as pieces written one after the other.
  static bool WriteBinaryData(const char* path, const std::vector<std::string_view>& pieces);
};

// Cuts a UTF-8 text in place to at most maxBytes bytes without splitting a character.
char* cutUtf8(char* text, unsigned long maxBytes);
