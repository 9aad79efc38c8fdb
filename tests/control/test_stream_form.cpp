// The stream form of the control's properties, byte for byte (the Windows build's COM
// persistence writes the same bytes: tests/ocx/test_persist_win32.cpp).
#include <gtest/gtest.h>

#include "control/trelvoxctrl.h"
#include "module/module.h"
#include "support/stream_form.h"

namespace trelvox {
namespace {

TEST(StreamForm, AKnownPropertySetHasItsPinnedBytes) {
  CTrelvoxCtrl* c = CreateControlThroughFactory();
  ASSERT_NE(c, nullptr);
  c->InitNew();
  for (const auto& s : stream_form::kSettings) {
    std::vector<DISPID> ids;
    ASSERT_EQ(c->GetIDsOfNames({s.name}, &ids), S_OK) << s.name;
    std::vector<CVariant> args{CVariant::Long(s.value)};
    ASSERT_EQ(c->Invoke(ids[0], DISPATCH_PROPERTYPUT, args, nullptr, nullptr, nullptr), S_OK) << s.name;
  }
  std::vector<uint8_t> bytes;
  c->SaveToStream(bytes);
  EXPECT_EQ(bytes, stream_form::Bytes());
  c->Release();
}

TEST(StreamForm, ALoadMayLeaveWhatFollowsThePropertiesAndTellsWhereTheyEnd) {
  std::vector<uint8_t> bytes = stream_form::Bytes();
  const size_t length = bytes.size();
  bytes.insert(bytes.end(), {1, 2, 3});
  CTrelvoxCtrl* c = CreateControlThroughFactory();
  ASSERT_NE(c, nullptr);
  c->InitNew();
  // Without asking where they end, bytes after the properties are damage.
  EXPECT_THROW(c->LoadFromStream(bytes), CPropStorageError);
  size_t used = 0;
  c->LoadFromStream(bytes, &used);
  EXPECT_EQ(used, length);
  std::vector<uint8_t> saved;
  c->SaveToStream(saved);
  EXPECT_EQ(saved, stream_form::Bytes());
  // What ends too early is refused either way, and changes nothing.
  used = 99;
  c->InitNew();
  std::vector<uint8_t> fresh;
  c->SaveToStream(fresh);
  ASSERT_NE(fresh, stream_form::Bytes());
  EXPECT_THROW(c->LoadFromStream(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40), &used),
               CPropStorageError);
  EXPECT_EQ(used, 99u);
  std::vector<uint8_t> after;
  c->SaveToStream(after);
  EXPECT_EQ(after, fresh);
  c->Release();
}

}  // namespace
}  // namespace trelvox
