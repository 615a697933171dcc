/*
 * Runs memory, file and buffered streams through the same reading and positioning calls. A raw
 * Read that meets the end of the data returns the smaller count, while the typed readers throw
 * StreamError when bytes run out. The buffered stream wraps a memory stream, and its output is
 * compared with the source array.
 */
#include <gtest/gtest.h>

#include "imaging/core/stream.h"
#include "support/test_support.h"

namespace vantrel {
namespace {

TEST(MemoryStream, ShortReadsAreReportedByCount) {
  TIEMemoryStream s(std::vector<uint8_t>{1, 2, 3});
  uint8_t buf[8] = {};
  EXPECT_EQ(s.Read(buf, 8), 3);
  EXPECT_EQ(s.Read(buf, 8), 0);
  EXPECT_THROW(s.ReadU8(), StreamError);
  // Bytes 2 and 3 remain from position 1; little-endian order makes the 3 the high byte, so the
  // value is 0x0302.
  s.SetPosition(1);
  EXPECT_EQ(s.ReadU16LE(), 0x0302);
}

TEST(MemoryStream, ViewIsReadOnlyAndSeekingPastEndReadsNothing) {
  const uint8_t data[] = {0xAA, 0xBB};
  TIEMemoryStream s(data, sizeof data);
  EXPECT_EQ(s.Write(data, 1), 0);
  EXPECT_EQ(s.Seek(100, SeekOrigin::Begin), 100);
  uint8_t b;
  EXPECT_EQ(s.Read(&b, 1), 0);
  EXPECT_EQ(s.Remaining(), 0);
  EXPECT_EQ(s.Seek(-1, SeekOrigin::Begin), -1);
}

TEST(FileStream, WritesReadsAndReportsSize) {
  test::TempDir dir;
  auto path = dir / "f.bin";
  {
    // The inner scope destroys the writer before the file is opened again for reading.
    TIEFileStream out(path, TIEFileStream::Mode::Create);
    out.WriteU32LE(0x11223344);
    out.WriteU16LE(0x5566);
    EXPECT_EQ(out.Size(), 6);
  }
  TIEFileStream in(path, TIEFileStream::Mode::Read);
  // The value was stored low byte first as 44 33 22 11, so a big-endian read gives 0x44332211.
  EXPECT_EQ(in.ReadU32BE(), 0x44332211u);
  EXPECT_EQ(in.ReadU16LE(), 0x5566);
  EXPECT_THROW(in.ReadU8(), StreamError);
  EXPECT_THROW(TIEFileStream(dir / "missing", TIEFileStream::Mode::Read), StreamError);
  EXPECT_THROW(TIEFileStream(dir.path(), TIEFileStream::Mode::Read), StreamError);
}

TEST(BufferedReadStream, MatchesTheUnderlyingStreamForAnyReadPattern) {
  std::vector<uint8_t> data(50000);
  // i * 7 alone repeats every 256 bytes; adding i >> 8 makes a read from the wrong block show up.
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + (i >> 8));
  TIEMemoryStream mem(data);
  TIEBufferedReadStream buf(mem, 8192);
  EXPECT_EQ(buf.Size(), 50000);
  std::vector<uint8_t> got(data.size());
  int64_t pos = 0;
  // The sizes straddle the 8192-byte window. The first seven add up to 33588, so the last request
  // is cut from 100000 to 16412.
  for (int64_t chunk : {1, 3, 8191, 2, 9000, 16384, 7, 100000}) {
    int64_t n = buf.Read(got.data() + pos, std::min<int64_t>(chunk, int64_t(data.size()) - pos));
    pos += n;
  }
  EXPECT_EQ(pos, 50000);
  EXPECT_EQ(got, data);
  buf.SetPosition(12345);
  EXPECT_EQ(buf.ReadU8(), data[12345]);
  buf.SetPosition(10);  // back into an earlier window
  EXPECT_EQ(buf.ReadU8(), data[10]);
  buf.SetPosition(49999);
  uint8_t two[2];
  EXPECT_EQ(buf.Read(two, 2), 1);
}

}  // namespace
}  // namespace vantrel
