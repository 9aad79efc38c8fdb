// A load whose temporary directory is too long a path: refused before any peak file is made.
#include <gtest/gtest.h>

#include "control/trelvoxctrl.h"
#include "platform/system.h"
#include "support/support.h"
#include "support/wave_files.h"

namespace trelvox {

TEST(Load, ATempDirectoryOver260CharactersRefusesTheLoadNamingTheVariable) {
  CTempDir dir;
  CScopedTmpdir tmp;
  const std::string wave = dir.File("a.wav"), other = dir.File("b.wav");
  WriteWave(wave, PatternData(1000));
  WriteWave(other, PatternData(2000));
  CControlHarness h;
  ASSERT_EQ(Load(h, wave), S_OK);
  const std::string before = Describe(h.Ctrl().View());
  const std::vector<std::string> files = tmp.List();

  const std::string longer = JoinPath(tmp.Dir().Path(), std::string(300, 'd'));
  SetEnv(TempPathVariable(), longer.c_str());
  std::string error;
  const HRESULT hr = Load(h, other, &error);  // (another file: nothing to reuse)
  SetEnv(TempPathVariable(), tmp.Dir().Path().c_str());
  EXPECT_EQ(hr, DISP_E_EXCEPTION);
  EXPECT_NE(error.find(TempPathVariable()), std::string::npos) << error;
  EXPECT_NE(error.find("longer than the 260 allowed"), std::string::npos) << error;
  EXPECT_EQ(Describe(h.Ctrl().View()), before);
  EXPECT_EQ(tmp.List(), files);
}

}  // namespace trelvox
