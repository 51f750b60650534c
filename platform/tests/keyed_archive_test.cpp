/*
 * Checks the keyed archive reader and writer by round trips through a file and by archives built
 * by hand. Such an archive is a property list whose $objects table holds the values; they refer to
 * each other by UID, the index in that table, and $top names the root. handMadeArchive() builds
 * the frame and a fill callback appends objects from index 1 on, so the order of appends decides
 * what the UIDs mean. The refusal cases each name the reason expected, so an archive refused for
 * another cause fails the test.
 */
#include "platform/keyed_archive.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/property_list.h"
#include "test_env.h"

namespace velmora::platform::test {
namespace {

using Kind = ArchiveValue::Kind;

// Structural equality, so a failing round trip names the first difference.
void expectSame(const ArchiveValue& a, const ArchiveValue& b, const std::string& where = "root") {
  // Kinds and sizes are ASSERTs: a mismatch ends this call, so the loops never index past the
  // shorter list. Calls for sibling values still go on.
  ASSERT_EQ(a.kind(), b.kind()) << where;
  EXPECT_EQ(a.text(), b.text()) << where;
  EXPECT_EQ(a.integerValue(), b.integerValue()) << where;
  EXPECT_EQ(a.realValue(), b.realValue()) << where;
  EXPECT_EQ(a.booleanValue(), b.booleanValue()) << where;
  ASSERT_EQ(a.items().size(), b.items().size()) << where;
  // where grows with the depth, e.g. root.list[1] for the -7 in sample().
  for (size_t i = 0; i < a.items().size(); ++i)
    expectSame(a.items()[i], b.items()[i], where + "[" + std::to_string(i) + "]");
  ASSERT_EQ(a.entries().size(), b.entries().size()) << where;
  for (size_t i = 0; i < a.entries().size(); ++i) {
    EXPECT_EQ(a.entries()[i].first, b.entries()[i].first) << where;
    expectSame(a.entries()[i].second, b.entries()[i].second, where + "." + a.entries()[i].first);
  }
}

// An archive put together by hand: objects[0] is "$null"; fill adds the rest.
std::string handMadeArchive(const std::function<void(plist_t objects)>& fill, uint64_t root = 1,
                            const char* archiver = "NSKeyedArchiver") {
  PlistPtr archive(plist_new_dict());
  // objects and top pass into archive's ownership when they are set below; PlistPtr then frees the
  // whole tree.
  plist_t objects = plist_new_array();
  plist_array_append_item(objects, plist_new_string("$null"));
  fill(objects);
  plist_t top = plist_new_dict();
  // The default root 1 is the first object fill appends, because $null already took index 0.
  plist_dict_set_item(top, "root", plist_new_uid(root));
  plist_dict_set_item(archive.get(), "$archiver", plist_new_string(archiver));
  plist_dict_set_item(archive.get(), "$version", plist_new_uint(100000));
  plist_dict_set_item(archive.get(), "$top", top);
  plist_dict_set_item(archive.get(), "$objects", objects);
  return velmora::platform::serializePropertyList(archive.get(), PlistFormat::Binary);
}

plist_t uids(std::initializer_list<uint64_t> values) {
  plist_t array = plist_new_array();
  for (uint64_t v : values) plist_array_append_item(array, plist_new_uid(v));
  return array;
}

plist_t classDescription(const char* name) {
  plist_t cls = plist_new_dict();
  plist_dict_set_item(cls, "$classname", plist_new_string(name));
  plist_t chain = plist_new_array();
  // The chain goes straight from the class to NSObject; NSMutableArray is listed without NSArray,
  // so it must be recognised by its own name.
  plist_array_append_item(chain, plist_new_string(name));
  plist_array_append_item(chain, plist_new_string("NSObject"));
  plist_dict_set_item(cls, "$classes", chain);
  return cls;
}

// An array object at its own index referring to members, with its class at classUid.
plist_t arrayObject(std::initializer_list<uint64_t> members, uint64_t classUid) {
  plist_t node = plist_new_dict();
  plist_dict_set_item(node, "NS.objects", uids(members));
  plist_dict_set_item(node, "$class", plist_new_uid(classUid));
  return node;
}

ArchiveValue sample() {
  // Holds one of each scalar kind and a null, the ArchiveValue() at the end.
  ArchiveValue inner =
      ArchiveValue::array({ArchiveValue::string("x"), ArchiveValue::integer(-7), ArchiveValue::real(2.5),
                           ArchiveValue::boolean(true), ArchiveValue()});
  // The name needs UTF-8 and has characters XML escapes, x occurs twice in the tree, and 2^40 does
  // not fit in 32 bits.
  return ArchiveValue::dictionary({{"name", ArchiveValue::string("Müller <&>")},
                                   {"same", ArchiveValue::string("x")},
                                   {"big", ArchiveValue::integer(int64_t{1} << 40)},
                                   {"list", inner},
                                   {"empty", ArchiveValue::dictionary()}});
}

TEST(KeyedArchive, RoundTripsEverySupportedKindThroughAFile) {
  const std::string path = (velmora::test::currentTestRoot() / "sample.archive").string();
  ASSERT_TRUE(velmora::platform::writeKeyedArchive(path, sample()));
  std::string error;
  std::optional<ArchiveValue> back = velmora::platform::readKeyedArchive(path, &error);
  ASSERT_TRUE(back) << error;
  expectSame(*back, sample());
  EXPECT_EQ(back->stringAt("name"), "Müller <&>");
  // A value of another kind gives nothing instead of being turned into text.
  EXPECT_EQ(back->stringAt("big"), std::nullopt);
}

TEST(KeyedArchive, ReadsTextObjectsAndTheNullReference) {
  const std::string bytes = handMadeArchive([](plist_t objects) {
    // The root array refers to 2, the text object, and 0, the $null entry, which must come back as
    // a default ArchiveValue().
    plist_array_append_item(objects, arrayObject({2, 0}, 4));  // 1
    plist_t text = plist_new_dict();                           // 2
    plist_dict_set_item(text, "NS.string", plist_new_string("mutable"));
    plist_dict_set_item(text, "$class", plist_new_uid(3));
    plist_array_append_item(objects, text);
    plist_array_append_item(objects, classDescription("NSMutableString"));  // 3
    plist_array_append_item(objects, classDescription("NSMutableArray"));   // 4
  });
  std::optional<ArchiveValue> back = velmora::platform::decodeKeyedArchive(bytes);
  ASSERT_TRUE(back);
  expectSame(*back, ArchiveValue::array({ArchiveValue::string("mutable"), ArchiveValue()}));
}

TEST(KeyedArchive, RefusesHostileArchivesWithTheReason) {
  const struct {
    const char* label;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"reference past the table", handMadeArchive([](plist_t o) {
         // The table ends at index 2, so 9 points at nothing.
         plist_array_append_item(o, arrayObject({9}, 2));
         plist_array_append_item(o, classDescription("NSArray"));
       }),
       "outside the object table"},
      {"array holding itself", handMadeArchive([](plist_t o) {
         // The array sits at index 1 and names 1 as its member; following it would never end.
         plist_array_append_item(o, arrayObject({1}, 2));
         plist_array_append_item(o, classDescription("NSArray"));
       }),
       "circle"},
      {"two arrays holding each other", handMadeArchive([](plist_t o) {
         // Neither array holds itself: 1 leads to 2 and 2 back to 1, so comparing a member with
         // its direct parent would not find the circle.
         plist_array_append_item(o, arrayObject({2}, 3));
         plist_array_append_item(o, arrayObject({1}, 3));
         plist_array_append_item(o, classDescription("NSArray"));
       }),
       "circle"},
      {"chain of 70 arrays", handMadeArchive([](plist_t o) {
         // Objects 1 to 70 each hold the next, 71 is the text and 72 the class. There is no
         // circle, only depth.
         for (uint64_t i = 1; i <= 70; ++i) plist_array_append_item(o, arrayObject({i + 1}, 72));
         plist_array_append_item(o, plist_new_string("end"));
         plist_array_append_item(o, classDescription("NSArray"));
       }),
       "too deeply"},
      // Each array refers to the next one twice: 2^40 values once expanded.
      {"shared references that expand without end", handMadeArchive([](plist_t o) {
         // The table has just 43 entries and 40 levels must not count as too deep, so the limit
         // has to apply to values as they are expanded.
         for (uint64_t i = 1; i <= 40; ++i) plist_array_append_item(o, arrayObject({i + 1, i + 1}, 42));
         plist_array_append_item(o, plist_new_string("leaf"));
         plist_array_append_item(o, classDescription("NSArray"));
       }),
       "too many values"},
      {"unsupported class", handMadeArchive([](plist_t o) {
         plist_array_append_item(o, arrayObject({}, 2));
         plist_array_append_item(o, classDescription("NSURL"));
       }),
       "unsupported class"},
      {"dictionary with fewer keys than members", handMadeArchive([](plist_t o) {
         // NS.objects has two members and NS.keys only one, so the second value has no key.
         plist_t dict = arrayObject({2, 2}, 3);
         plist_dict_set_item(dict, "NS.keys", uids({2}));
         plist_array_append_item(o, dict);
         plist_array_append_item(o, plist_new_string("k"));
         plist_array_append_item(o, classDescription("NSDictionary"));
       }),
       "keys do not match"},
      {"dictionary key that is an integer", handMadeArchive([](plist_t o) {
         // The counts match here; index 2 serves as both key and value, and the integer 5 stored
         // there cannot be a key.
         plist_t dict = arrayObject({2}, 3);
         plist_dict_set_item(dict, "NS.keys", uids({2}));
         plist_array_append_item(o, dict);
         plist_array_append_item(o, plist_new_uint(5));
         plist_array_append_item(o, classDescription("NSDictionary"));
       }),
       "key that is not a text"},
      // As another writer's plist may hold it; a value wrapped round to -1 would be read.
      {"integer above the signed range", handMadeArchive([](plist_t o) {
         // The number is 2^64 - 1. release() hands the parsed node from its PlistPtr to the array,
         // which frees it from then on.
         plist_array_append_item(
             o, velmora::platform::parsePropertyList("<?xml version=\"1.0\"?><plist version=\"1.0\">"
                                                     "<integer>18446744073709551615</integer></plist>")
                    .release());
       }),
       "beyond the signed range"},
      {"object whose class is missing",
       handMadeArchive([](plist_t o) { plist_array_append_item(o, arrayObject({}, 0)); }), "without a class"},
      {"other archiver",
       handMadeArchive([](plist_t o) { plist_array_append_item(o, plist_new_string("x")); }, 1, "Other"),
       "not a keyed archive"},
      {"not a property list", "plain text", "not a property list"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(velmora::platform::decodeKeyedArchive(c.bytes, &error)) << c.label;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.label << ": " << error;
  }
}

TEST(KeyedArchive, WritesNothingItCouldNotReadBack) {
  ArchiveValue deep = ArchiveValue::string("leaf");
  // Seventy arrays around the leaf, as deep as the chain the reader refuses above.
  for (int i = 0; i < 70; ++i) deep = ArchiveValue::array({deep});
  EXPECT_EQ(velmora::platform::encodeKeyedArchive(deep), "");
  // The byte 0xFF never occurs in UTF-8.
  EXPECT_EQ(velmora::platform::encodeKeyedArchive(ArchiveValue::string("\xff not UTF-8")), "");
  const std::string path = (velmora::test::currentTestRoot() / "kept.archive").string();
  ASSERT_TRUE(velmora::platform::writeKeyedArchive(path, ArchiveValue::string("kept")));
  // The refused write must leave the earlier file in place, which the read below proves.
  EXPECT_FALSE(velmora::platform::writeKeyedArchive(path, deep));
  EXPECT_EQ(velmora::platform::readKeyedArchive(path)->text(), "kept");
}

}  // namespace
}  // namespace velmora::platform::test
