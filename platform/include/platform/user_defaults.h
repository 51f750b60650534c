#pragma once
// User defaults of one application: $XDG_CONFIG_HOME/Velmora/<bundle identifier>.plist,
// an XML property list written 0600 through a temporary file and a rename. A change loads, changes
// and writes the file under a lock shared with every other process ("<path>.lock", 3 s); a change
// that cannot have the lock is not made (false).

#include <cstdint>
#include <optional>
#include <string>

namespace velmora::platform {

class UserDefaults {
 public:
  // Defaults of the running application (main bundle identifier or executable name).
  UserDefaults();
  explicit UserDefaults(std::string bundleIdentifier);

  std::optional<std::string> string(const std::string& key) const;
  // An integer in the range asked for; nullopt for a value outside it.
  std::optional<int64_t> integer(const std::string& key) const;
  std::optional<uint64_t> unsignedInteger(const std::string& key) const;
  std::optional<bool> boolean(const std::string& key) const;

  bool setString(const std::string& key, const std::string& value);
  bool setInteger(const std::string& key, int64_t value);
  bool setBoolean(const std::string& key, bool value);
  bool remove(const std::string& key);

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace velmora::platform
