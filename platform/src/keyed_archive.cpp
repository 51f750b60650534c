/*
 * Turns ArchiveValue trees into keyed archives and back. Such an archive is a property list whose
 * objects lie in one flat table and refer to each other by index. Encoder walks the tree, fills
 * the table and returns indexes, and encodeKeyedArchive wraps the table and the root's index in
 * the outer dictionary. In the other direction decodeArchiveTree checks that dictionary and
 * Decoder follows the references from the root to rebuild the tree. Both directions limit the
 * depth, and decoding also limits the number of values.
 */
#include "platform/keyed_archive.h"

#include <map>
#include <new>
#include <vector>

#include "platform/property_list.h"

namespace velmora::platform {
namespace {

// The root has depth 0, so a value inside 64 nested containers is still accepted and one inside 65
// is not.
constexpr unsigned kMaxArchiveDepth = 64;
// Needed besides the depth limit because shared objects multiply: six nested arrays, each naming
// the next one ten times, take few table entries but unfold to a million values.
constexpr size_t kMaxArchiveValues = 100000;
constexpr uint64_t kArchiveVersion = 100000;
constexpr const char* kArchiver = "NSKeyedArchiver";

// Describes a class to be written to the archive; Encoder::classUid turns it into a table entry.
struct ClassInfo {
  const char* name;
  const char* super;  // the class it derives from below NSObject, or null
};
constexpr ClassInfo kDictionaryClass{"NSDictionary", nullptr};
constexpr ClassInfo kArrayClass{"NSArray", nullptr};

// Builds the "$objects" table: texts are stored once, class descriptions once per class.
class Encoder {
 public:
  // Index 0 is taken by "$null" before anything else, so encode can return 0 for a null value.
  Encoder() : objects_(plist_new_array()) {
    plist_array_append_item(objects_.get(), plist_new_string("$null"));
  }

  bool ok() const { return objects_ && ok_; }
  // Passes ownership of the table to the caller, so ok must be asked before this and nothing
  // encoded after it.
  plist_t release() { return objects_.release(); }

  // Appends the value, and whatever it contains, to the table and returns its index. Going too
  // deep also returns 0, the index of null, so the caller must check ok before using the result.
  uint64_t encode(const ArchiveValue& value, unsigned depth) {
    if (depth > kMaxArchiveDepth) {
      ok_ = false;
      return 0;
    }
    switch (value.kind()) {
      case ArchiveValue::Kind::Null: return 0;
      // Equal texts share one entry, whereas each number or boolean gets an entry of its own.
      case ArchiveValue::Kind::String: return text(value.text());
      case ArchiveValue::Kind::Integer:
        return add(plist_new_uint(static_cast<uint64_t>(value.integerValue())));
      case ArchiveValue::Kind::Real: return add(plist_new_real(value.realValue()));
      case ArchiveValue::Kind::Boolean: return add(plist_new_bool(value.booleanValue() ? 1 : 0));
      // For an array holding "a" twice as root, the array takes index 1, the text 2 and the class
      // description 3. Its NS.objects then holds the references 2 and 2, and its $class the
      // reference 3.
      case ArchiveValue::Kind::Array: {
        // The container takes its index before its members, as the platform's archiver does.
        const uint64_t self = add(plist_new_dict());
        plist_t members = plist_new_array();
        for (const ArchiveValue& item : value.items())
          plist_array_append_item(members, plist_new_uid(encode(item, depth + 1)));
        finish(self, nullptr, members, kArrayClass);
        return self;
      }
      case ArchiveValue::Kind::Dictionary: {
        const uint64_t self = add(plist_new_dict());
        plist_t keys = plist_new_array();
        plist_t members = plist_new_array();
        // Keys and members are appended in step, since a reader pairs them by position. A key goes
        // through the same text table as string values, so a key and a value with equal text share
        // an entry.
        for (const auto& [key, item] : value.entries()) {
          plist_array_append_item(keys, plist_new_uid(text(key)));
          plist_array_append_item(members, plist_new_uid(encode(item, depth + 1)));
        }
        finish(self, keys, members, kDictionaryClass);
        return self;
      }
    }
    return 0;
  }

 private:
  // The table takes ownership of the node. Entries are appended and not removed, so an index stays
  // valid once it is handed out.
  uint64_t add(plist_t node) {
    plist_array_append_item(objects_.get(), node);
    return plist_array_get_size(objects_.get()) - 1;
  }

  uint64_t text(const std::string& value) {
    auto it = texts_.find(value);
    if (it != texts_.end()) return it->second;
    const uint64_t uid = add(plist_new_string(value.c_str()));
    texts_.emplace(value, uid);
    return uid;
  }

  // Writes a description at the first use of a class and returns the same index afterwards. For an
  // array it holds $classname "NSArray" and $classes "NSArray", "NSObject", with the class itself
  // first and its ancestors after it.
  uint64_t classUid(const ClassInfo& info) {
    auto it = classes_.find(info.name);
    if (it != classes_.end()) return it->second;
    plist_t description = plist_new_dict();
    plist_t chain = plist_new_array();
    plist_array_append_item(chain, plist_new_string(info.name));
    if (info.super) plist_array_append_item(chain, plist_new_string(info.super));
    plist_array_append_item(chain, plist_new_string("NSObject"));
    plist_dict_set_item(description, "$classes", chain);
    plist_dict_set_item(description, "$classname", plist_new_string(info.name));
    const uint64_t uid = add(description);
    classes_.emplace(info.name, uid);
    return uid;
  }

  // Fills in the container that encode added empty at index self. It runs after the members are
  // encoded, so a new class description lands behind them in the table. keys is null for an array,
  // which then gets no NS.keys.
  void finish(uint64_t self, plist_t keys, plist_t members, const ClassInfo& info) {
    const uint64_t cls = classUid(info);
    // The node still belongs to the table; it in turn takes ownership of the keys and members set
    // on it.
    plist_t node = plist_array_get_item(objects_.get(), static_cast<uint32_t>(self));
    if (keys) plist_dict_set_item(node, "NS.keys", keys);
    plist_dict_set_item(node, "NS.objects", members);
    plist_dict_set_item(node, "$class", plist_new_uid(cls));
  }

  // Frees the table if encoding is abandoned before release.
  PlistPtr objects_;
  bool ok_ = true;
  std::map<std::string, uint64_t> texts_;
  std::map<std::string, uint64_t> classes_;
};

// Accepts a null node, so a lookup of a missing dictionary entry can be passed in directly.
std::optional<uint64_t> uidValue(plist_t node) {
  if (!node || plist_get_node_type(node) != PLIST_UID) return std::nullopt;
  uint64_t value = 0;
  plist_get_uid_val(node, &value);
  return value;
}

// Resolves references depth first. An object met again while it is still being decoded is a
// cycle; shared objects are decoded once per reference, within the overall value budget.
class Decoder {
 public:
  // open_ has one flag per table entry, and its size doubles as the bound that references are
  // checked against.
  explicit Decoder(plist_t objects) : objects_(objects), open_(plist_array_get_size(objects), false) {}

  const std::string& error() const { return error_; }

  // Follows one reference and returns the value behind it. The range check must come before the
  // flag is read, and the flag before the object is entered.
  std::optional<ArchiveValue> decode(plist_t reference, unsigned depth) {
    const std::optional<uint64_t> uid = uidValue(reference);
    if (!uid) return fail("a member is not a reference");
    if (*uid >= open_.size()) return fail("a reference points outside the object table");
    if (depth > kMaxArchiveDepth) return fail("the archive nests too deeply");
    // Counts references rather than distinct objects, including those to null and those that serve
    // as dictionary keys.
    if (++decoded_ > kMaxArchiveValues) return fail("the archive holds too many values");
    if (open_[*uid]) return fail("the archive refers to itself in a circle");
    if (*uid == 0) return ArchiveValue();  // "$null"
    plist_t node = plist_array_get_item(objects_, static_cast<uint32_t>(*uid));
    // The flag is set just while the object's members are being decoded. An array at index 5 that
    // contains reference 5 is thus refused, while one that contains reference 6 twice is fine
    // because the flag of 6 is cleared in between.
    open_[*uid] = true;
    std::optional<ArchiveValue> value = object(node, depth);
    open_[*uid] = false;
    return value;
  }

 private:
  // Keeps the first reason given. The return type converts to an empty optional of any type, so
  // callers can return the result directly.
  std::nullopt_t fail(const char* why) {
    if (error_.empty()) error_ = why;
    return std::nullopt;
  }

  // Plain values are read straight from their node. A dictionary node stands for an instance of a
  // class and goes on to instance, which may call decode again for its members.
  std::optional<ArchiveValue> object(plist_t node, unsigned depth) {
    switch (plist_get_node_type(node)) {
      case PLIST_STRING: {
        std::optional<std::string> text = plistStringValue(node);
        if (!text) return fail("unreadable text");
        return ArchiveValue::string(std::move(*text));
      }
      case PLIST_UINT: {
        const std::optional<int64_t> value = plistSignedValue(node);
        if (!value) return fail("an integer beyond the signed range");
        return ArchiveValue::integer(*value);
      }
      case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return ArchiveValue::real(value);
      }
      case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return ArchiveValue::boolean(value != 0);
      }
      case PLIST_DICT: return instance(node, depth);
      default: return fail("an object of an unsupported type");
    }
  }

  std::optional<std::string> className(plist_t node) {
    const std::optional<uint64_t> uid = uidValue(plist_dict_get_item(node, "$class"));
    // Index 0 is "$null" and cannot describe a class. The range is checked here because this
    // lookup does not pass through decode, nor does it count towards the value limit.
    if (!uid || *uid == 0 || *uid >= open_.size()) return std::nullopt;
    plist_t description = plist_array_get_item(objects_, static_cast<uint32_t>(*uid));
    if (plist_get_node_type(description) != PLIST_DICT) return std::nullopt;
    return plistStringValue(plist_dict_get_item(description, "$classname"));
  }

  std::optional<ArchiveValue> instance(plist_t node, unsigned depth) {
    const std::optional<std::string> cls = className(node);
    if (!cls) return fail("an object without a class");
    // Here the text lies in the object itself under NS.string rather than behind a reference.
    if (*cls == "NSString" || *cls == "NSMutableString") {
      std::optional<std::string> text = plistStringValue(plist_dict_get_item(node, "NS.string"));
      if (!text) return fail("a text object without its text");
      return ArchiveValue::string(std::move(*text));
    }
    // Mutable and immutable classes become the same kind of value, so a mutable array that is read
    // and written again comes out as NSArray.
    const bool isDictionary = *cls == "NSDictionary" || *cls == "NSMutableDictionary";
    const bool isArray = *cls == "NSArray" || *cls == "NSMutableArray";
    if (!isDictionary && !isArray) return fail("an object of an unsupported class");
    plist_t members = plist_dict_get_item(node, "NS.objects");
    if (!members || plist_get_node_type(members) != PLIST_ARRAY) return fail("a container without members");
    const uint32_t count = plist_array_get_size(members);
    if (isArray) {
      ArchiveValue out = ArchiveValue::array();
      for (uint32_t i = 0; i < count; ++i) {
        // One failing member fails the whole array and, through the callers, the whole archive; no
        // partial tree is returned.
        std::optional<ArchiveValue> item = decode(plist_array_get_item(members, i), depth + 1);
        if (!item) return std::nullopt;
        out.append(std::move(*item));
      }
      return out;
    }
    plist_t keys = plist_dict_get_item(node, "NS.keys");
    // Equal counts let one index i address a key and its member in the loop below.
    if (!keys || plist_get_node_type(keys) != PLIST_ARRAY || plist_array_get_size(keys) != count)
      return fail("a dictionary whose keys do not match its members");
    ArchiveValue out = ArchiveValue::dictionary();
    for (uint32_t i = 0; i < count; ++i) {
      // Keys are references like members, so a dictionary of n plain entries uses 2n + 1 of the
      // value limit.
      std::optional<ArchiveValue> key = decode(plist_array_get_item(keys, i), depth + 1);
      if (!key) return std::nullopt;
      if (key->kind() != ArchiveValue::Kind::String) return fail("a dictionary key that is not a text");
      std::optional<ArchiveValue> item = decode(plist_array_get_item(members, i), depth + 1);
      if (!item) return std::nullopt;
      // If a key occurs twice, set replaces the earlier value, so the last one counts.
      out.set(key->text(), std::move(*item));
    }
    return out;
  }

  plist_t objects_;
  std::vector<bool> open_;
  size_t decoded_ = 0;
  std::string error_;
};

// Stores the reason when the caller wants one and returns the empty result, so that a refusal fits
// in a single return statement.
std::optional<ArchiveValue> refuse(std::string* error, const std::string& why) {
  if (error) *error = why;
  return std::nullopt;
}

// Checks the outer dictionary before any reference is followed. It borrows the archive, which the
// caller must keep alive until this returns.
std::optional<ArchiveValue> decodeArchiveTree(plist_t archive, std::string* error) {
  try {
    if (plist_get_node_type(archive) != PLIST_DICT) return refuse(error, "not a property list dictionary");
    if (plistString(archive, "$archiver") != kArchiver) return refuse(error, "not a keyed archive");
    plist_t top = plist_dict_get_item(archive, "$top");
    plist_t objects = plist_dict_get_item(archive, "$objects");
    if (!top || plist_get_node_type(top) != PLIST_DICT || !objects ||
        plist_get_node_type(objects) != PLIST_ARRAY)
      return refuse(error, "a keyed archive without its top or object table");
    Decoder decoder(objects);
    // A missing root comes in as a null node and is refused by decode as not being a reference.
    std::optional<ArchiveValue> root = decoder.decode(plist_dict_get_item(top, "root"), 0);
    if (!root) return refuse(error, decoder.error());
    return root;
  } catch (const std::bad_alloc&) {
    // Running out of memory while the tree is built becomes an ordinary refusal instead of an
    // exception for the caller.
    return refuse(error, "out of memory");
  }
}

}  // namespace

// Like the factories after it, sets the kind together with the one field that belongs to it, so
// the two agree.
ArchiveValue ArchiveValue::string(std::string text) {
  ArchiveValue v;
  v.kind_ = Kind::String;
  v.text_ = std::move(text);
  return v;
}

ArchiveValue ArchiveValue::integer(int64_t value) {
  ArchiveValue v;
  v.kind_ = Kind::Integer;
  v.integer_ = value;
  return v;
}

ArchiveValue ArchiveValue::real(double value) {
  ArchiveValue v;
  v.kind_ = Kind::Real;
  v.real_ = value;
  return v;
}

ArchiveValue ArchiveValue::boolean(bool value) {
  ArchiveValue v;
  v.kind_ = Kind::Boolean;
  v.boolean_ = value;
  return v;
}

ArchiveValue ArchiveValue::array(std::vector<ArchiveValue> items) {
  ArchiveValue v;
  v.kind_ = Kind::Array;
  v.items_ = std::move(items);
  return v;
}

ArchiveValue ArchiveValue::dictionary(std::vector<std::pair<std::string, ArchiveValue>> entries) {
  ArchiveValue v;
  v.kind_ = Kind::Dictionary;
  // Goes through set so that keys stay unique: the entries a=1, b=2, a=3 become a=3, b=2.
  for (auto& [key, value] : entries) v.set(key, std::move(value));
  return v;
}

// Searches the entries in order. The pointer leads into entries_, so a later set that adds an
// entry may leave it dangling.
const ArchiveValue* ArchiveValue::find(const std::string& key) const {
  for (const auto& [k, value] : entries_)
    if (k == key) return &value;
  return nullptr;
}

// A missing key and a value of another kind give the same empty result.
std::optional<std::string> ArchiveValue::stringAt(const std::string& key) const {
  const ArchiveValue* value = find(key);
  if (!value || value->kind() != Kind::String) return std::nullopt;
  return value->text();
}

// Replaces the value in place when the key exists, which keeps its position; a new key goes to the
// end. The order of entries is also the order in which they are encoded.
void ArchiveValue::set(const std::string& key, ArchiveValue value) {
  for (auto& [k, existing] : entries_) {
    if (k == key) {
      existing = std::move(value);
      return;
    }
  }
  entries_.emplace_back(key, std::move(value));
}

std::string encodeKeyedArchive(const ArchiveValue& root) {
  try {
    Encoder encoder;
    const uint64_t rootUid = encoder.encode(root, 0);
    // Must be asked before rootUid is used, because 0 is also the proper index of a null root.
    if (!encoder.ok()) return {};
    PlistPtr archive(plist_new_dict());
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(rootUid));
    plist_dict_set_item(archive.get(), "$version", plist_new_uint(kArchiveVersion));
    plist_dict_set_item(archive.get(), "$archiver", plist_new_string(kArchiver));
    plist_dict_set_item(archive.get(), "$top", top);
    // The archive now owns the table, so freeing the archive frees everything below it.
    plist_dict_set_item(archive.get(), "$objects", encoder.release());
    return serializePropertyList(archive.get(), PlistFormat::Binary);
  } catch (const std::bad_alloc&) {
    // The same empty result as for a tree that is too deep; callers cannot tell the two apart.
    return {};
  }
}

std::optional<ArchiveValue> decodeKeyedArchive(const std::string& bytes, std::string* error) {
  PlistPtr archive = parsePropertyList(bytes);
  if (!archive) return refuse(error, "not a property list");
  return decodeArchiveTree(archive.get(), error);
}

bool writeKeyedArchive(const std::string& path, const ArchiveValue& root, unsigned mode) {
  const std::string bytes = encodeKeyedArchive(root);
  // An empty encoding means failure, so nothing is written and a file already at path stays as it
  // was.
  return !bytes.empty() && writeFileAtomically(path, bytes, mode);
}

std::optional<ArchiveValue> readKeyedArchive(const std::string& path, std::string* error) {
  std::string readError;
  PlistPtr archive = readPropertyList(path, &readError);
  // Passes on the reader's own reason, whereas decodeKeyedArchive has a fixed text for bytes that
  // do not parse.
  if (!archive) return refuse(error, readError);
  return decodeArchiveTree(archive.get(), error);
}

}  // namespace velmora::platform
