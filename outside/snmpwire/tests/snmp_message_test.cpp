// SNMP messages: what goes out comes back the same, and damaged bytes are refused, never
// half-read.
#include "snmpwire/snmp_message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace velmora::snmpwire::test {
namespace {

Message sampleResponse() {
  Message m;
  m.community = "s3cret";
  m.command = kResponse;
  m.requestId = 0x7ffffff0;
  VarBind id{parseOid("1.3.6.1.4.1.2699.1.2.1.2.1.1.3.1"), kOctetString, "MFG:V;CMD:QOLT;MDL:M1;", 0};
  VarBind binary{parseOid("1.3.6.1.2.1.2.2.1.6.1"), kOctetString, std::string("\x02\x00\x5e\x00\x00\x02", 6),
                 0};
  VarBind missing{parseOid("1.3.6.1.2.1.25.3.2.1.3.1"), kNoSuchInstance, "", 0};
  VarBind number{parseOid("1.3.6.1.2.1.1.7.0"), kInteger, "", -72};
  m.varBinds = {id, binary, missing, number};
  return m;
}

TEST(SnmpMessage, RoundTripKeepsEveryField) {
  for (long version : {kVersion1, kVersion2c}) {
    Message in = sampleResponse();
    in.version = version;
    in.errorStatus = 2;
    in.errorIndex = 3;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(encode(in, &bytes));
    Message out;
    ASSERT_TRUE(decode(bytes.data(), bytes.size(), &out));
    EXPECT_EQ(out.version, version);
    EXPECT_EQ(out.community, "s3cret");
    EXPECT_EQ(out.command, kResponse);
    EXPECT_EQ(out.requestId, in.requestId);
    EXPECT_EQ(out.errorStatus, 2);
    EXPECT_EQ(out.errorIndex, 3);
    ASSERT_EQ(out.varBinds.size(), in.varBinds.size());
    for (size_t i = 0; i < in.varBinds.size(); ++i) {
      EXPECT_EQ(out.varBinds[i].name, in.varBinds[i].name) << i;
      EXPECT_EQ(out.varBinds[i].type, in.varBinds[i].type) << i;
      EXPECT_EQ(out.varBinds[i].octets, in.varBinds[i].octets) << i;
      EXPECT_EQ(out.varBinds[i].integer, in.varBinds[i].integer) << i;
    }
  }
}

TEST(SnmpMessage, RequestEncodesAsTheStandardBytes) {
  Message get;
  get.community = "public";
  get.requestId = 1234;
  get.varBinds = {{parseOid("1.3.6.1.2.1.1.1.0"), kNull, "", 0}};
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(encode(get, &bytes));
  // sequence { version 1, "public", get { id 1234, 0, 0, { { 1.3.6.1.2.1.1.1.0, null } } } }
  const std::vector<uint8_t> expected = {0x30, 0x27, 0x02, 0x01, 0x01, 0x04, 0x06, 'p',  'u',  'b',  'l',
                                         'i',  'c',  0xa0, 0x1a, 0x02, 0x02, 0x04, 0xd2, 0x02, 0x01, 0x00,
                                         0x02, 0x01, 0x00, 0x30, 0x0e, 0x30, 0x0c, 0x06, 0x08, 0x2b, 0x06,
                                         0x01, 0x02, 0x01, 0x01, 0x01, 0x00, 0x05, 0x00};
  EXPECT_EQ(bytes, expected);
}

// Anyone on the network can send such bytes: a refusal is the caller's to report, and net-snmp's
// own complaints must not reach the process's standard error.
TEST(SnmpMessage, DamagedOrForeignBytesAreRefusedQuietly) {
  std::vector<uint8_t> good;
  ASSERT_TRUE(encode(sampleResponse(), &good));
  Message out;
  testing::internal::CaptureStderr();
  for (size_t cut = 0; cut < good.size(); ++cut) EXPECT_FALSE(decode(good.data(), cut, &out)) << cut;
  std::vector<uint8_t> v3 = good;
  v3[4] = 3;  // version 3 is not a community message
  EXPECT_FALSE(decode(v3.data(), v3.size(), &out));
  std::vector<uint8_t> foreignPdu = good;
  ASSERT_EQ(foreignPdu[13], kResponse);
  foreignPdu[13] = 0x00;  // the PDU's tag
  EXPECT_FALSE(decode(foreignPdu.data(), foreignPdu.size(), &out));
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::vector<uint8_t> noise = good;
    for (int flips = 0; flips < 4; ++flips) noise[random() % noise.size()] = uint8_t(random());
    decode(noise.data(), noise.size(), &out);  // must not crash or leak
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  Message longCommunity;
  longCommunity.community.assign(256, 'c');
  EXPECT_FALSE(encode(longCommunity, &good));
}

using Bytes = std::vector<uint8_t>;

// A response by hand: the content bytes of its request id, error status, error index and of its
// one variable 1.3.6.1.2.1.1.7.0, an INTEGER.
Bytes response(const Bytes& requestId, const Bytes& errorStatus, const Bytes& errorIndex,
               const Bytes& value) {
  auto tlv = [](uint8_t tag, Bytes body) {
    body.insert(body.begin(), {tag, static_cast<uint8_t>(body.size())});
    return body;
  };
  auto join = [](std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  const Bytes bind = tlv(0x30, join({tlv(0x06, {0x2b, 6, 1, 2, 1, 1, 7, 0}), tlv(0x02, value)}));
  const Bytes pdu =
      tlv(kResponse,
          join({tlv(0x02, requestId), tlv(0x02, errorStatus), tlv(0x02, errorIndex), tlv(0x30, bind)}));
  return tlv(0x30, join({tlv(0x02, {1}), tlv(0x04, {'p', 'u', 'b', 'l', 'i', 'c'}), pdu}));
}

// SNMP's INTEGER, request id and error fields are 32 bits wide: a wider value cannot be sent, and
// one received is damage, never cut to fit (an error status of 2^31 is not an error of -2^31).
TEST(SnmpMessage, NumbersBeyondThirtyTwoBitsAreRefused) {
  for (long value : {long(INT32_MIN), -1L, long(INT32_MAX)}) {
    Message m = sampleResponse();
    m.varBinds[3].integer = value;
    Bytes bytes;
    ASSERT_TRUE(encode(m, &bytes)) << value;
    Message out;
    ASSERT_TRUE(decode(bytes.data(), bytes.size(), &out)) << value;
    EXPECT_EQ(out.varBinds[3].integer, value);
  }
  for (long value : {long(INT32_MAX) + 1, long(INT32_MIN) - 1, 1L << 40}) {
    Message m = sampleResponse();
    m.varBinds[3].integer = value;
    Bytes bytes;
    EXPECT_FALSE(encode(m, &bytes)) << value;
  }

  const Bytes widest = {0x7f, 0xff, 0xff, 0xff}, wider = {0x00, 0x80, 0x00, 0x00, 0x00},
              eight = {0xaa, 0xa5, 0xd2, 0xaf, 0xc6, 0xca, 0xcf, 0xcf};
  Message out;
  const Bytes edge = response(widest, {0}, {0}, widest);
  ASSERT_TRUE(decode(edge.data(), edge.size(), &out));
  EXPECT_EQ(out.requestId, INT32_MAX);
  EXPECT_EQ(out.varBinds.at(0).integer, INT32_MAX);
  const struct {
    const char* what;
    Bytes bytes;
  } refused[] = {
      {"value of 2^31", response({1}, {0}, {0}, wider)},
      {"value of eight bytes", response({1}, {0}, {0}, eight)},
      {"request id of 2^31", response(wider, {0}, {0}, {1})},
      {"error status of 2^31", response({1}, wider, {0}, {1})},
      {"error index of 2^31", response({1}, {0}, wider, {1})},
  };
  for (const auto& c : refused) EXPECT_FALSE(decode(c.bytes.data(), c.bytes.size(), &out)) << c.what;
}

TEST(SnmpMessage, OidTexts) {
  EXPECT_EQ(parseOid(".1.3.6.1"), (Oid{1, 3, 6, 1}));
  EXPECT_EQ(formatOid(parseOid("1.3.6.1.4294967295")), "1.3.6.1.4294967295");
  for (const char* bad : {"", "1", "1..3", "1.3.", "1.a", "1.4294967296", "-1.3"})
    EXPECT_TRUE(parseOid(bad).empty()) << bad;
}

}  // namespace
}  // namespace velmora::snmpwire::test
