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

}  // namespace
}  // namespace trelvox
