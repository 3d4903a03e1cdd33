// The flat interface as a caller sees it: everything goes through the
// exports of libkpmatch2.so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "libs/kpmatch/Grid.h"
#include "libs/kpmatch/kpmatch2.h"
#include "libs/kpmatch/tests/KpSystemText.h"
#include "libs/kpmatch/tests/KpTestImages.h"

namespace {

using fpu::test::SystemText;
using fpu::test::WithSection;

// The view points into the matrix's own memory, so the matrix has to outlive any use of the view.
// Rows come before columns.
fpu::KeypointImageView ViewOf(zve::XMatM& m) {
  return fpu::KeypointImageView{m.data(), m.rows(), m.cols(), m.type(), m.step(true)};
}

// A check that flags exactly the matches whose rounded motion is the global
// motion (the background rule alone, with a limit of 1.2 pixels on side).
std::string FlagTheGlobalMotion(int side) {
  // The limit is written as a ratio of the frame side: for 480 it is 1.2 / 480 = 0.0025, and for
  // 256 it is printed with six decimals as 0.004688, again about 1.2 pixels.
  return "vdet:\n  enabled: 1\n  ch_bg: 1\n  score_th_bg: 0\n  res_th_bg: 0\n  res_th_bg_both: 0\n"
         "  long_mv_th_ratio0: 0\n  long_mv_th_ratio_gmv_bg: " +
         std::to_string(1.2 / side) + "\n";
}

// Owns an engine that is already set up, and releases it at the end of the scope. Tests declare it
// before the sets and match sets they create, and release those by hand first, so the engine goes
// last. The checks are EXPECT because ASSERT cannot be used in a constructor.
struct Engine {
  KeypointEngineHandle* engine = nullptr;
  Engine(const std::string& text, int width, int height, int threads = 1) {
    engine = bof_create(text.c_str(), width, height, 0, threads);
    EXPECT_NE(engine, nullptr);
    EXPECT_EQ(bof_setup(engine), 0);
  }
  ~Engine() { bof_release(engine); }
  int info(const char* key) {
    // -100 stands out if the call writes nothing; -1 would not do, as it is a real answer for
    // rel_match_count.
    int32_t v = -100;
    EXPECT_EQ(bof_get_info(engine, key, &v, sizeof v, 2), 0) << key;
    return v;
  }
};

// Asks twice: a null buffer with a count of 0 returns how many records there are, then the second
// call fills a vector of that size. An error code is negative and becomes an empty vector.
std::vector<fpu::MatchRecord> RecordsOf(MatchSetHandle* matches) {
  const int n = bof_get_data_matches(matches, nullptr, 0, 0);
  std::vector<fpu::MatchRecord> records(static_cast<size_t>(std::max(n, 0)));
  if (n > 0) {
    EXPECT_EQ(bof_get_data_matches(matches, records.data(), n, sizeof(fpu::MatchRecord)), n);
  }
  return records;
}

TEST(KeypointInterface, CreateRefusesWhatItCannotUse) {
  const std::string text = SystemText();
  EXPECT_EQ(bof_create(text.c_str(), 0, 480, 0, 1), nullptr);
  EXPECT_EQ(bof_create(text.c_str(), 640, -1, 0, 1), nullptr);
  EXPECT_EQ(bof_create("/nonexistent/keypoints.yml", 640, 480, 0, 1), nullptr);
  EXPECT_EQ(bof_create("grid: [unclosed\n", 640, 480, 0, 1), nullptr);
  EXPECT_EQ(bof_create(nullptr, 640, 480, 0, 1), nullptr);
  // No grid section: made, but not set up.
  KeypointEngineHandle* noGrid = bof_create("matching:\n  k: 2\n", 640, 480, 0, 1);
  ASSERT_NE(noGrid, nullptr);
  EXPECT_EQ(bof_setup(noGrid), BOF_FAILED);
  // The null buffer of size 0 is no use either, but the missing setup is what must be reported.
  EXPECT_EQ(bof_get_info(noGrid, "num_horz_cell", nullptr, 0, 2), BOF_NOT_SET_UP);
  EXPECT_EQ(bof_create_kp(noGrid), nullptr);
  EXPECT_EQ(bof_create_match(noGrid, 0), nullptr);
  bof_release(noGrid);
}

// The detector's numbers that size the level images: a value the engine
// cannot serve is refused at setup, before any frame is placed by it.
TEST(KeypointInterface, SetupRefusesDetectorValuesItCannotServe) {
  struct Case {
    const char* lines;  // added to the detector section
    int32_t setup;
  };
  const Case cases[] = {
      {"  lpf_bit: 1\r\n  edgeThreshold: 15\r\n", 0},
      {"  lpf_bit: 1\r\n  edgeThreshold: 2147483647\r\n", BOF_FAILED},  // the border sum wraps
      {"  lpf_bit: 1\r\n  edgeThreshold: 100000\r\n", BOF_FAILED},      // gigabytes of border
      {"  edgeThreshold: 100000\r\n", BOF_FAILED},
      {"  scaleFactor: 0\r\n", BOF_FAILED},
      {"  scaleFactor: -2\r\n", BOF_FAILED},
      {"  patchSize: 1025\r\n", BOF_FAILED},
      {"  patchSize: 2147483647\r\n", BOF_FAILED},
  };
  for (const Case& c : cases) {
    std::string text = SystemText();
    if (std::strncmp(c.lines, "  patchSize", 11) == 0) {  // the text sets it: replaced, not added
      // Has to match the line in SystemText to the byte, line ending included, or the erase finds
      // nothing to remove.
      const std::string patch = "  patchSize: 25\r\n";
      text.erase(text.find(patch), patch.size());
    }
    // The new lines go right behind this one, inside the detector section, where their two-space
    // indent makes them keys of that section.
    const std::string after = "  lpf_bit: 0\r\n";
    text.insert(text.find(after) + after.size(), c.lines);
    KeypointEngineHandle* engine = bof_create(text.c_str(), 1920, 1080, 0, 1);
    // Creation succeeds even with a value that cannot be served; the refusal is left to setup.
    ASSERT_NE(engine, nullptr) << c.lines;
    EXPECT_EQ(bof_setup(engine), c.setup) << c.lines;
    bof_release(engine);
  }
}

TEST(KeypointInterface, Information) {
  Engine e(SystemText(), 640, 480);
  // 640 - 2 x 128 across 45 cells; 480 - 120 - 96 down 18.
  EXPECT_EQ(e.info("num_horz_cell"), 45);
  EXPECT_EQ(e.info("num_vert_cell"), 18);
  // (640 - 256) / 45 = 8 and (480 - 216) / 18 = 14, both rounded down. The text also says
  // horz_cell_size: 0, which fails a read on its own but does no harm beside a cell count.
  EXPECT_EQ(e.info("horz_cell_size"), 8);
  EXPECT_EQ(e.info("cell_height"), 14);
  EXPECT_EQ(e.info("max_num_data_in_cell"), 8);
  EXPECT_EQ(e.info("max_num_kps_in_frame"), 45 * 18 * 8);
  // Before any matching has run the count is -1, which differs from a matching that flagged
  // nothing.
  EXPECT_EQ(e.info("rel_match_count"), -1);

  char text[8];
  EXPECT_EQ(bof_get_info(e.engine, "ver_str", text, sizeof text, 1), 0);
  EXPECT_STREQ(text, "2.2.1.0");
  std::memset(text, 'x', sizeof text);
  // One byte short fails outright and leaves the buffer untouched. A number asked for as text is
  // cut instead, as the "-1" further down shows.
  EXPECT_EQ(bof_get_info(e.engine, "ver_str", text, 7, 1), BOF_FAILED);
  EXPECT_EQ(std::string(text, 8), "xxxxxxxx");
  EXPECT_EQ(bof_get_info(e.engine, "ver_str", text, sizeof text, 0), BOF_TYPE_NOT_ALLOWED);

  // The last argument picks the form of the answer: 0 a double, 1 text, 2 an int32. The size must
  // hold the chosen form, so 4 bytes are refused for a double.
  double columns = 0;
  EXPECT_EQ(bof_get_info(e.engine, "num_horz_cell", &columns, sizeof columns, 0), 0);
  EXPECT_EQ(columns, 45.0);
  EXPECT_EQ(bof_get_info(e.engine, "num_horz_cell", &columns, 4, 0), BOF_FAILED);
  EXPECT_EQ(bof_get_info(e.engine, "num_horz_cell", text, sizeof text, 1), 0);
  EXPECT_STREQ(text, "45");
  EXPECT_EQ(bof_get_info(e.engine, "rel_match_count", text, 2, 1), 0);
  EXPECT_STREQ(text, "-");  // cut to the buffer
  EXPECT_EQ(bof_get_info(e.engine, "num_horz_cell", text, sizeof text, 3), BOF_TYPE_NOT_ALLOWED);
  EXPECT_EQ(bof_get_info(e.engine, "no_such_key", text, sizeof text, 2), BOF_UNKNOWN_KEY);

  const auto* version = static_cast<const uint8_t*>(bof_get_obj(e.engine, 0));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(std::vector<int>(version, version + 4), (std::vector<int>{2, 2, 1, 0}));
  // A cast from void* does not adjust the address, so the engine has to hand out a pointer to the
  // GridIF part itself.
  const auto* grid = static_cast<const fpu::GridIF*>(bof_get_obj(e.engine, 1));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->numHorzCell(), 45);
  EXPECT_EQ(grid->areaLeft(), 128);
  EXPECT_EQ(bof_get_obj(e.engine, 2), nullptr);
}

TEST(KeypointInterface, NullHandles) {
  int16_t pair[2] = {0, 0};
  char buffer[8];
  EXPECT_EQ(bof_setup(nullptr), BOF_NULL_HANDLE);
  EXPECT_EQ(bof_get_info(nullptr, "ver_str", buffer, sizeof buffer, 1), BOF_NULL_HANDLE);
  EXPECT_EQ(bof_get_obj(nullptr, 0), nullptr);
  EXPECT_EQ(bof_create_kp(nullptr), nullptr);
  EXPECT_EQ(bof_create_match(nullptr, 0), nullptr);
  EXPECT_EQ(bof_detect_kp(nullptr, nullptr), BOF_NULL_HANDLE);
  EXPECT_EQ(bof_convert_kp(nullptr, nullptr, nullptr), BOF_NULL_HANDLE);
  // There is no room for an error code in a point, so a null set gives (0, 0).
  const bof_point p = bof_get_kp_point(nullptr, pair);
  EXPECT_EQ(p.x, 0.0f);
  EXPECT_EQ(p.y, 0.0f);
  EXPECT_EQ(bof_match_kps(nullptr, nullptr, nullptr, 0, nullptr, nullptr), BOF_NULL_HANDLE);
  EXPECT_EQ(bof_match_kp(nullptr, nullptr, nullptr, 0), BOF_NULL_HANDLE);
  EXPECT_EQ(bof_get_data_matches(nullptr, buffer, 1, 8), BOF_NULL_HANDLE);
  // These calls return nothing; the test is that they come back at all.
  bof_move_data_kp(nullptr, nullptr);
  bof_copy_data_kp(nullptr, nullptr);
  bof_release_kp(nullptr);
  bof_release_match(nullptr);
  bof_release(nullptr);

  Engine e(SystemText(), 320, 320);
  KeypointSetHandle* set = bof_create_kp(e.engine);
  MatchSetHandle* matches = bof_create_match(e.engine, 0);
  EXPECT_EQ(bof_match_kps(set, set, nullptr, 0, nullptr, nullptr), BOF_NULL_HANDLE);
  EXPECT_EQ(bof_match_kps(set, nullptr, matches, 0, nullptr, nullptr), BOF_NULL_HANDLE);
  // A valid set with a null image counts as zero keypoints, not as a null handle.
  EXPECT_EQ(bof_detect_kp(set, nullptr), 0);
  // Sets of another engine are refused.
  Engine other(SystemText(), 320, 320);
  KeypointSetHandle* foreign = bof_create_kp(other.engine);
  // Both engines have the same text and size, so only the owner of the set can be the reason for
  // the refusal.
  EXPECT_EQ(bof_match_kps(set, foreign, matches, 0, nullptr, nullptr), BOF_NULL_HANDLE);
  bof_release_kp(foreign);
  bof_release_match(matches);
  bof_release_kp(set);
}

// Two frames of the system's size class and the second shifted by
// (+16, -8), through the system's text with a check that flags the matches
// that move as the global motion does.
struct ShiftedPair : ::testing::Test {
  // The content of the second frame lies 16 pixels further right and 8 further up. Both images are
  // built anew for each test, and as members they outlive the views made of them.
  static constexpr int kSide = 480;
  zve::XMatM first = fpu::test::LinearTexture(kSide, kSide);
  zve::XMatM second = fpu::test::LinearTexture(kSide, kSide, 16, -8);
};

TEST_F(ShiftedPair, MatchesMoveByTheShiftAndSoDoesTheGlobalMotion) {
  Engine e(WithSection(SystemText(), "vdet", FlagTheGlobalMotion(kSide)), kSide, kSide);
  KeypointSetHandle* a = bof_create_kp(e.engine);
  KeypointSetHandle* b = bof_create_kp(e.engine);
  MatchSetHandle* matches = bof_create_match(e.engine, 0);
  fpu::KeypointImageView va = ViewOf(first);
  fpu::KeypointImageView vb = ViewOf(second);
  ASSERT_GT(bof_detect_kp(a, &va), 500);
  ASSERT_GT(bof_detect_kp(b, &vb), 500);
  // Null callbacks are accepted here. Only the first set gets this call, so it is not a condition
  // for matching.
  ASSERT_EQ(bof_convert_kp(a, nullptr, nullptr), 0);
  const int n = bof_match_kps(a, b, matches, 0, nullptr, nullptr);
  ASSERT_GT(n, 100);
  const std::vector<fpu::MatchRecord> records = RecordsOf(matches);
  ASSERT_EQ(records.size(), static_cast<size_t>(n));

  // Votes are counted by exact displacement: vectors that differ by a fraction of a pixel fall
  // into separate entries.
  std::map<std::pair<float, float>, int> votes;
  int flaggedExpected = 0;
  int flagged = 0;
  for (const fpu::MatchRecord& r : records) {
    const float dx = r.xB - r.xA;
    const float dy = r.yB - r.yA;
    ++votes[{dx, dy}];
    // The moved point must also stay 16 pixels inside the frame. A point at xA = 448 lands on 464
    // = 480 - 16 and is out, as is one at yA = 23, which lands on 15; neither may be flagged even
    // if it moves correctly.
    const bool inside = r.xA + 16 >= 16 && r.xA + 16 < kSide - 16 && r.yA - 8 >= 16 && r.yA - 8 < kSide - 16;
    // Rounding lets a vector such as (16.3, -8.2) count as the global motion.
    const bool expected = std::lround(dx) == 16 && std::lround(dy) == -8 && inside;
    EXPECT_EQ(r.reliable, expected ? 1 : 0) << r.xA << "," << r.yA << " moved " << dx << "," << dy;
    flaggedExpected += expected;
    flagged += r.reliable;
  }
  const auto common = std::max_element(votes.begin(), votes.end(),
                                       [](const auto& x, const auto& y) { return x.second < y.second; });
  EXPECT_EQ(common->first, std::make_pair(16.0f, -8.0f));
  EXPECT_GT(common->second, n / 2);
  // The engine's count must agree with the flags in the records copied out.
  EXPECT_EQ(e.info("rel_match_count"), flagged);
  EXPECT_EQ(flagged, flaggedExpected);
  EXPECT_GT(flagged, n / 2);

  // The copy-out limits: at most the records there are, at most 164 bytes
  // of each at the caller's stride.
  std::vector<uint8_t> wide(static_cast<size_t>(n + 2) * 200, 0xEE);
  // Asking for two records more than there are returns only n.
  EXPECT_EQ(bof_get_data_matches(matches, wide.data(), n + 2, 200), n);
  EXPECT_EQ(std::memcmp(wide.data() + 200, &records[1], 164), 0);
  // The 36 bytes between the end of one record and the start of the next keep their filling, and
  // so does the space after record n.
  EXPECT_EQ(wide[200 + 164], 0xEE);
  EXPECT_EQ(wide[static_cast<size_t>(n) * 200], 0xEE);
  EXPECT_EQ(bof_get_data_matches(matches, wide.data(), 0, 104), 0);
  EXPECT_EQ(bof_get_data_matches(matches, wide.data(), -3, 104), 0);

  // A keypoint back by cell and slot; pairs that address none give (0, 0).
  const int16_t pair[2] = {static_cast<int16_t>(records[0].cellA), static_cast<int16_t>(records[0].slotA)};
  const bof_point p = bof_get_kp_point(a, pair);
  EXPECT_EQ(p.x, records[0].xA);
  EXPECT_EQ(p.y, records[0].yA);
  // Cells have 8 slots, so 8 is the first slot out of range, and 45 x 18 = 810 cells leave 32767
  // far outside. Negative values address nothing either.
  for (const auto& bad : {std::pair<int16_t, int16_t>{0, 8}, {-1, 0}, {32767, 0}, {0, -1}}) {
    const int16_t q[2] = {bad.first, bad.second};
    const bof_point none = bof_get_kp_point(a, q);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
  }

  // An image of another size changes nothing.
  zve::XMatM narrow = fpu::test::LinearTexture(kSide - 1, kSide, 3, 3);
  fpu::KeypointImageView vn = ViewOf(narrow);
  // The frame is one pixel too narrow. Detection returns 0 and must leave the set's earlier
  // keypoints in place, which the repeated matching proves by giving the same records byte for
  // byte.
  EXPECT_EQ(bof_detect_kp(a, &vn), 0);
  EXPECT_EQ(bof_match_kps(a, b, matches, 0, nullptr, nullptr), n);
  const std::vector<fpu::MatchRecord> again = RecordsOf(matches);
  EXPECT_EQ(std::memcmp(again.data(), records.data(), records.size() * sizeof(fpu::MatchRecord)), 0);

  bof_release_match(matches);
  bof_release_kp(b);
  bof_release_kp(a);
}

TEST_F(ShiftedPair, TheCallbacksSeeEveryKeypointAndCanExcludePairs) {
  Engine e(SystemText(), kSide, kSide);
  KeypointSetHandle* a = bof_create_kp(e.engine);
  KeypointSetHandle* b = bof_create_kp(e.engine);
  MatchSetHandle* matches = bof_create_match(e.engine, 0);
  fpu::KeypointImageView va = ViewOf(first);
  fpu::KeypointImageView vb = ViewOf(second);
  const int na = bof_detect_kp(a, &va);
  ASSERT_GT(bof_detect_kp(b, &vb), 0);
  // The conversion stores the position, rounded, as two int32.
  const auto store = [](const float* xy, void* converted, void*) {
    const int32_t v[2] = {static_cast<int32_t>(std::lround(xy[0])), static_cast<int32_t>(std::lround(xy[1]))};
    std::memcpy(converted, v, sizeof v);
  };
  // Both sets have to be converted before the matching, because the check below reads the stored
  // positions of both sides.
  EXPECT_EQ(bof_convert_kp(a, store, nullptr), 0);
  EXPECT_EQ(bof_convert_kp(b, store, nullptr), 0);
  // Only pairs that move right by exactly 16 may match.
  const auto only16 = [](const void* ca, const void* cb, void*, const int32_t*) {
    int32_t pa[2];
    int32_t pb[2];
    std::memcpy(pa, ca, sizeof pa);
    std::memcpy(pb, cb, sizeof pb);
    // Returning false excludes the pair. The comparison is made on the rounded positions stored
    // above, not on the keypoints themselves.
    return pb[0] - pa[0] == 16;
  };
  const int n = bof_match_kps(a, b, matches, 0, only16, nullptr);
  ASSERT_GT(n, 0);
  EXPECT_LT(n, na);
  for (const fpu::MatchRecord& r : RecordsOf(matches)) EXPECT_EQ(r.xB - r.xA, 16.0f);
  bof_release_match(matches);
  bof_release_kp(b);
  bof_release_kp(a);
}

// Two bright spots in the first frame, only the left one (moved by
// (+16, -8)) in the second: a single match.
zve::XMatM Spots(const std::vector<std::pair<int, int>>& centres) {
  zve::XMatM m(256, 256, zve::kDepthF32);
  for (int y = 0; y < 256; ++y) {
    float* row = zve::rowPtr<float>(m, y);
    for (int x = 0; x < 256; ++x) {
      float v = 0.05f;
      for (const auto& [cx, cy] : centres) {
        // A bell of height 0.8 on a background of 0.05: 0.85 at the centre and about 0.54 three
        // pixels away. Spots 120 pixels apart do not influence each other.
        v += 0.8f * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / 18.0f);
      }
      row[x] = v;
    }
  }
  return m;
}

TEST(KeypointInterface, ASingleMatchGivesItsOwnVectorAsTheGlobalMotion) {
  // Two cells side by side with one keypoint each: the spots at x = 70 and x = 190 lie on either
  // side of the middle, so neither can push the other out.
  std::string text = WithSection(SystemText(), "grid",
                                 "grid:\n  num_kps_in_cell: 1\n  horz_cell_count: 2\n  vert_cell_count: 1\n");
  text = WithSection(text, "matching", "matching:\n  k: 1\n  out_mode: 0\n  max_vector_ratio_h: 0.2\n"
                                       "  max_vector_ratio_v: 0.2\n  penalty_mode: 0\n");
  text = WithSection(text, "mvc", "mvc:\n  bin_width: 8\n  num_matching_in_cell_out: 1\n");
  text = WithSection(text, "vdet", FlagTheGlobalMotion(256));
  Engine e(text, 256, 256);
  zve::XMatM first = Spots({{70, 100}, {190, 100}});
  // The left spot moved from (70, 100) to (86, 92). The right one would have to jump 104 pixels to
  // reach it and must stay unmatched.
  zve::XMatM second = Spots({{86, 92}});
  KeypointSetHandle* a = bof_create_kp(e.engine);
  KeypointSetHandle* b = bof_create_kp(e.engine);
  MatchSetHandle* matches = bof_create_match(e.engine, 0);
  fpu::KeypointImageView va = ViewOf(first);
  fpu::KeypointImageView vb = ViewOf(second);
  ASSERT_EQ(bof_detect_kp(a, &va), 2);
  ASSERT_GE(bof_detect_kp(b, &vb), 1);
  ASSERT_EQ(bof_match_kps(a, b, matches, 0, nullptr, nullptr), 1);
  const std::vector<fpu::MatchRecord> records = RecordsOf(matches);
  EXPECT_EQ(records[0].xB - records[0].xA, 16.0f);
  EXPECT_EQ(records[0].yB - records[0].yA, -8.0f);
  // With a single vote the global motion is that match's own vector, so the match agrees with it
  // and is flagged.
  EXPECT_EQ(records[0].reliable, 1);
  EXPECT_EQ(e.info("rel_match_count"), 1);
  bof_release_match(matches);
  bof_release_kp(b);
  bof_release_kp(a);
}

// Three frames moving on by (+16, -8) each time, matched in a chain the way
// the stabiliser does (the later set of a matching is the earlier of the
// next), at several thread counts and with both flag values.
std::vector<uint8_t> ChainRecords(int threads, int flags) {
  const int side = 400;
  Engine e(SystemText(), side, side, threads);
  std::vector<uint8_t> bytes;
  KeypointSetHandle* previous = bof_create_kp(e.engine);
  KeypointSetHandle* current = bof_create_kp(e.engine);
  MatchSetHandle* matches = bof_create_match(e.engine, 0);
  for (int frame = 0; frame < 3; ++frame) {
    // The image lives for one round only, yet its set is matched again in the next, so a set does
    // not need its image once detection is done.
    zve::XMatM image = fpu::test::LinearTexture(side, side, 16 * frame, -8 * frame);
    fpu::KeypointImageView view = ViewOf(image);
    bof_detect_kp(current, &view);
    // The first frame has no predecessor to be matched with.
    if (frame > 0) {
      bof_match_kps(previous, current, matches, flags, nullptr, nullptr);
      const std::vector<fpu::MatchRecord> records = RecordsOf(matches);
      const auto* p = reinterpret_cast<const uint8_t*>(records.data());
      // Whole records are appended as raw bytes, so a difference in any field shows up when two
      // runs are compared.
      bytes.insert(bytes.end(), p, p + records.size() * sizeof(fpu::MatchRecord));
    }
    // Only the handles change places. The older set becomes the target of the next detection, and
    // after the loop both are still released once.
    std::swap(previous, current);
  }
  bof_release_match(matches);
  bof_release_kp(current);
  bof_release_kp(previous);
  return bytes;
}

TEST(KeypointInterface, RecordsAreTheSameAtAnyThreadCount) {
  // hardware_concurrency() may return 0 when the number is unknown, so at least 2 threads are
  // used.
  const int all = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
  for (const int flags : {0, 1}) {
    const std::vector<uint8_t> one = ChainRecords(1, flags);
    // Guards against a comparison of empty results, which would be equal at any thread count.
    ASSERT_GT(one.size(), 100 * sizeof(fpu::MatchRecord)) << flags;
    EXPECT_EQ(ChainRecords(2, flags), one) << flags;
    EXPECT_EQ(ChainRecords(all, flags), one) << flags;
  }
}

}  // namespace
