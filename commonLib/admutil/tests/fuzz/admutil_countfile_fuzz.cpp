// The usage-count file as found on disk: read it, write what was read, read that back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "count_file.h"
#include "fuzz_temp_dir.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void writeBytes(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  check(file != nullptr);
  check(size == 0 || std::fwrite(data, 1, size, file) == size);
  check(std::fclose(file) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = fuzzTempDir() + "/in.ctr";
  const std::string output = fuzzTempDir() + "/out.ctr";
  writeBytes(input, data, size);

  velmora::admutil::XmlElements elements;
  if (velmora::admutil::readCountDocument(input, elements) != velmora::admutil::CountFileRead::Ok) return 0;

  // What the writer keeps: the items with a usable name and text, in order.
  velmora::admutil::XmlElements kept;
  for (const auto& item : elements) {
    if (velmora::admutil::isValidXmlName(item.first) && velmora::admutil::isValidXmlText(item.second))
      kept.push_back(item);
  }
  check(velmora::admutil::writeCountDocument(output, elements));
  velmora::admutil::XmlElements reread;
  const velmora::admutil::CountFileRead again = velmora::admutil::readCountDocument(output, reread);
  if (!kept.empty()) {
    check(again == velmora::admutil::CountFileRead::Ok);
    check(reread == kept);
  }
  std::remove(output.c_str());
  return 0;
}
