// CFileReader: the bytes Read would give, in the same pieces, on every backend.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/file.h"
#include "support/support.h"

namespace trelvox {

namespace {

struct CCollected {
  std::string bytes;
  std::vector<size_t> pieces;
};

void Collect(const uint8_t* bytes, size_t count, void* context) {
  auto* c = static_cast<CCollected*>(context);
  c->bytes.append(reinterpret_cast<const char*>(bytes), count);
  c->pieces.push_back(count);
}

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char(i * 131 + i / 251);
  return s;
}

}  // namespace

// From where the file stands, piece by piece, each piece as long as asked until the end; the
// file's position then stands after what was handed over.
TEST(FileReader, HandsTheBytesReadWouldInThePiecesAsked) {
  CTempDir dir;
  struct Case {
    size_t length, start;
    UINT count;
  } cases[] = {
      {0, 0, 100},         // nothing: no call
      {1, 0, 100},         // less than one piece
      {5000, 40, 1000},    // whole pieces and a short last one
      {8192, 0, 4096},     // pieces that end at the end
      {100000, 4097, 65536},
      {300, 300, 64},      // starting at the end
  };
  for (const auto& c : cases) {
    const std::string path = dir.File("f" + std::to_string(c.length));
    const std::string data = Pattern(c.length);
    WriteFileBytes(path, data);
    CFile file(path, CFile::modeRead | CFile::typeBinary);
    file.Seek(int64_t(c.start), CFile::begin);
    CCollected got;
    {
      CFileReader reader(file, c.count);
      while (UINT n = reader.Read(c.count, Collect, &got)) EXPECT_EQ(n, got.pieces.back());
      EXPECT_EQ(reader.Read(c.count, Collect, &got), 0u);  // and again at the end
    }
    EXPECT_EQ(got.bytes, data.substr(c.start)) << c.length;
    for (size_t i = 0; i + 1 < got.pieces.size(); ++i) EXPECT_EQ(got.pieces[i], c.count);
    EXPECT_EQ(file.Seek(0, CFile::current), c.length);
  }
}

// A count above the reader's largest is cut to it.
TEST(FileReader, ACountAboveTheLargestIsCutToIt) {
  CTempDir dir;
  const std::string path = dir.File("f");
  WriteFileBytes(path, Pattern(1000));
  CFile file(path, CFile::modeRead | CFile::typeBinary);
  CFileReader reader(file, 300);
  CCollected got;
  EXPECT_EQ(reader.Read(1000, Collect, &got), 300u);
  EXPECT_EQ(reader.Read(0, Collect, &got), 0u);
  EXPECT_EQ(got.pieces, std::vector<size_t>{300});
}

// An exception of the consumer's comes out of Read; the reader reads on after it.
TEST(FileReader, TheConsumersExceptionLeavesRead) {
  CTempDir dir;
  const std::string path = dir.File("f");
  WriteFileBytes(path, Pattern(1000));
  CFile file(path, CFile::modeRead | CFile::typeBinary);
  CFileReader reader(file, 400);
  auto thrower = [](const uint8_t*, size_t, void*) { throw std::runtime_error("consumer"); };
  EXPECT_THROW(reader.Read(400, thrower, nullptr), std::runtime_error);
  CCollected got;
  EXPECT_EQ(reader.Read(400, Collect, &got), 400u);
  EXPECT_EQ(got.bytes, Pattern(1000).substr(400, 400));
}

}  // namespace trelvox
