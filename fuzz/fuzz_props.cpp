// The input as a property bag (text) and as a property stream (bytes), each loaded into a
// control whose properties are not the defaults. A refused load must leave every property
// as it was: the saves before and after it must match, in both storages. A load that is
// taken must save to something that loads back to the same properties.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "control/trelvoxctrl.h"
#include "framework/propexchange.h"
#include "fuzz/fuzz_support.h"

using namespace trelvox;

namespace {

struct CSaved {
  std::string bag;
  std::vector<uint8_t> stream;
  bool operator==(const CSaved&) const = default;
};

CSaved Save(COleControl& c) {
  CSaved s;
  CPropertyBag bag;
  c.SaveToBag(bag);
  s.bag = bag.Text();
  c.SaveToStream(s.stream);
  return s;
}

std::string Describe(const CSaved& s) {
  std::string hex;
  static const char* digits = "0123456789ABCDEF";
  for (uint8_t b : s.stream) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return "bag:\n" + s.bag + "stream: " + hex + "\n";
}

void Differ(const char* what, const CSaved& before, const CSaved& after) {
  fuzz::Fail(std::string(what) + "\n-- before\n" + Describe(before) + "-- after\n" + Describe(after));
}

// Some properties away from their defaults, so that a refusal that resets them shows.
void MoveOffDefaults(fuzz::CFuzzControl& c) {
  c.Put("ScaleHeight", CVariant::Long(33));
  c.Put("Waveform", CVariant::Long(0x00123456));
  c.Put("TrackerHeight", CVariant::Long(7));
  c.Put("BackColor", CVariant::Long(0x000000FF));
  CFontDesc f;
  f.face = "DejaVu Sans";
  f.size = 13.5f;
  f.bold = true;
  c.Put("Font", CVariant::Font(f));
}

// What was saved after a load that was taken loads into a fresh control, which saves the same.
void CheckSavesLoadBack(const CSaved& saved, const char* after) {
  {
    fuzz::CFuzzControl d(200, 120);
    try {
      d.Ctrl().LoadFromBag(CPropertyBag::Parse(saved.bag));
    } catch (const CPropStorageError& e) {
      fuzz::Fail(std::string("the bag saved after ") + after + " does not load back: " + e.what() + "\n" +
                 Describe(saved));
    }
    CSaved again = Save(d.Ctrl());
    if (again.bag != saved.bag)
      Differ("the bag saved after a load does not load back the same", saved, again);
  }
  {
    fuzz::CFuzzControl d(200, 120);
    try {
      d.Ctrl().LoadFromStream(saved.stream);
    } catch (const CPropStorageError& e) {
      fuzz::Fail(std::string("the stream saved after ") + after + " does not load back: " + e.what() + "\n" +
                 Describe(saved));
    }
    CSaved again = Save(d.Ctrl());
    if (!(again == saved)) Differ("the stream saved after a load does not load back the same", saved, again);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::CFuzzControl c(200, 120);
  MoveOffDefaults(c);

  // As a property bag.
  CSaved before = Save(c.Ctrl());
  bool parsed = false, taken = false;
  try {
    CPropertyBag bag = CPropertyBag::Parse(std::string(reinterpret_cast<const char*>(data), size));
    parsed = true;
    c.Ctrl().LoadFromBag(bag);
    taken = true;
  } catch (const CPropStorageError&) {
  }
  CSaved after = Save(c.Ctrl());
  if (!taken && !(after == before))
    Differ(parsed ? "a refused property bag changed the properties"
                  : "a bag that does not parse changed the properties",
           before, after);
  if (taken) CheckSavesLoadBack(after, "a property bag");

  // As a property stream, over whatever the bag left.
  before = after;
  taken = false;
  try {
    c.Ctrl().LoadFromStream(std::vector<uint8_t>(data, data + size));
    taken = true;
  } catch (const CPropStorageError&) {
  }
  after = Save(c.Ctrl());
  if (!taken && !(after == before)) Differ("a refused property stream changed the properties", before, after);
  if (taken) CheckSavesLoadBack(after, "a property stream");
  return 0;
}
