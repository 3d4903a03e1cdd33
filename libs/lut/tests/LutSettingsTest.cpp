// Handle creation, settings validation and status codes.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "libs/lut/LutHandle.h"
#include "libs/lut/LutTables8.h"
#include "libs/lut/tests/LutTestSupport.h"

using lut_test::Handle;
using hlx::lut::LutHandle;

namespace {

// Calls the setters of the C interface and then reads the handle's fields to see what a call
// stored, kept or refused. Handle creates and releases the opaque pointer, and Fields casts it
// back to LutHandle. The refs checks compare addresses with those inside GetTables8(), so they
// show which table was selected, not what it holds. Setters leave state behind, so the case tables
// that check stored fields take a new handle per row, while the tests that follow a sequence of
// calls depend on their order.
LutHandle& Fields(void* h) { return *static_cast<LutHandle*>(h); }

TEST(LutSettings, InitRefusesNullAddressAndSelectsDefaults) {
  EXPECT_EQ(PNXLut_Init(nullptr), PNXLUT_E_INVALIDARG);
  Handle h;
  // Has to stop the test on failure, because Fields dereferences the pointer without a check.
  ASSERT_NE(h.get(), nullptr);
  const LutHandle& f = Fields(h);
  EXPECT_EQ(f.rgbOrder, 1u);
  EXPECT_EQ(f.alpha, 0);
  EXPECT_EQ(f.rangeConversion, 0u);
  EXPECT_EQ(f.rangeTablesInUse, 0);
  EXPECT_EQ(f.refs.r, hlx::lut::GetTables8().plain[0].r);
  // The interpolation table is there from the start, while the LUT matrix and full-coverage
  // references stay null until a setter selects them.
  EXPECT_NE(f.refs.interp, nullptr);
  EXPECT_EQ(f.refs.lutMatrix[0], nullptr);
  EXPECT_EQ(f.refs.fullCoverage, nullptr);
}

TEST(LutSettings, ReleaseAcceptsNull) { EXPECT_EQ(PNXLut_Release(nullptr), PNXLUT_S_OK); }

// Every setter with a missing handle: some report 0x80000001, the rest 0x80000002.
TEST(LutSettings, MissingHandleStatus) {
  PNXLutInputColorInfo in = {};
  // The same format and HDR values are accepted with a real handle in the tests below, so a
  // refusal here comes from the null handle alone.
  PNXLutOutputRgbFormat out = {4, 0, 0, 8, 255};
  PNXLutHDRViewAssistInfo hdr = {100, 0};
  // The setters run while this array is being initialised; the loop at the end only compares the
  // results.
  struct Case {
    const char* name;
    uint32_t status;
    uint32_t expected;
  } cases[] = {
      {"SetRgbOrder", PNXLut_SetRgbOrder(nullptr, 4), PNXLUT_E_INVALIDARG},
      {"SetMatrix", PNXLut_SetMatrix(nullptr, 0), PNXLUT_E_INVALIDARG},
      {"SetMatrixRGBtoYUV", PNXLut_SetMatrixRGBtoYUV(nullptr, 0), PNXLUT_E_INVALIDARG},
      {"SetMatrixYUVtoRGB", PNXLut_SetMatrixYUVtoRGB(nullptr, 0), PNXLUT_E_INVALIDARG},
      {"SetInputColorInfo", PNXLut_SetInputColorInfo(nullptr, &in), PNXLUT_E_NOT_READY},
      {"SetOutputRgbFormat", PNXLut_SetOutputRgbFormat(nullptr, &out, 0), PNXLUT_E_NOT_READY},
      {"SetRangeConversion", PNXLut_SetRangeConversion(nullptr, 0), PNXLUT_E_INVALIDARG},
      {"SetHDRViewAssistInfo", PNXLut_SetHDRViewAssistInfo(nullptr, &hdr), PNXLUT_E_NOT_READY},
      {"SetTovinLOGViewAssistInfo", PNXLut_SetTovinLOGViewAssistInfo(nullptr, 1), PNXLUT_E_NOT_READY},
      {"SetFullCoverageLut", PNXLut_SetFullCoverageLut(nullptr, 1), PNXLUT_E_INVALIDARG},
      {"EnableLut", PNXLut_EnableLut(nullptr, 1), PNXLUT_E_INVALIDARG},
      // An invalid value is reported as such even without a handle.
      {"SetRgbOrder bad value", PNXLut_SetRgbOrder(nullptr, 3), PNXLUT_E_INVALIDARG},
      {"SetRangeConversion bad value", PNXLut_SetRangeConversion(nullptr, 1), PNXLUT_E_INVALIDARG},
  };
  for (const Case& c : cases) EXPECT_EQ(c.status, c.expected) << c.name;
}

TEST(LutSettings, RgbOrderValues) {
  struct Case {
    // Order 2 is stored as 5, so 2 and 5 end up the same; a refused value must leave the 4 set
    // before the call.
    uint32_t order, status, stored;
  } cases[] = {{1, 0, 1}, {2, 0, 5}, {4, 0, 4}, {5, 0, 5}, {0, PNXLUT_E_INVALIDARG, 4}, {3, PNXLUT_E_INVALIDARG, 4},
               {6, PNXLUT_E_INVALIDARG, 4}};
  for (const Case& c : cases) {
    Handle h;
    PNXLut_SetRgbOrder(h, 4);
    // The 9 is a marker: an accepted order resets alpha to 0, a refused one must not touch it.
    Fields(h).alpha = 9;
    EXPECT_EQ(PNXLut_SetRgbOrder(h, c.order), c.status) << c.order;
    EXPECT_EQ(Fields(h).rgbOrder, c.stored) << c.order;
    EXPECT_EQ(Fields(h).alpha, c.status == 0 ? 0 : 9) << c.order;
  }
}

TEST(LutSettings, MatrixSettersSelectTables) {
  Handle h;
  const auto& t = hlx::lut::GetTables8();
  EXPECT_EQ(PNXLut_SetMatrixYUVtoRGB(h, 1), PNXLUT_S_OK);
  EXPECT_EQ(Fields(h).refs.r, t.plain[1].r);
  // Still the initial 0, since this setter changes one direction only.
  EXPECT_EQ(Fields(h).matrixRgbToYuv, 0u);
  EXPECT_EQ(PNXLut_SetMatrixRGBtoYUV(h, 1), PNXLUT_S_OK);
  EXPECT_EQ(Fields(h).matrixRgbToYuv, 1u);
  // SetMatrix covers both directions, so the two 1s left by the calls above must both go back to
  // 0.
  EXPECT_EQ(PNXLut_SetMatrix(h, 0), PNXLUT_S_OK);
  EXPECT_EQ(Fields(h).matrixRgbToYuv, 0u);
  EXPECT_EQ(Fields(h).refs.r, t.plain[0].r);
  // BT.2020 has tables of its own.
  EXPECT_EQ(PNXLut_SetMatrix(h, 2), PNXLUT_S_OK);
  EXPECT_EQ(Fields(h).refs.r, t.plain[2].r);
  EXPECT_EQ(PNXLut_SetMatrix(h, 3), PNXLUT_E_INVALIDARG);
  // The refused 3 leaves the 2 from the call before.
  EXPECT_EQ(Fields(h).matrixYuvToRgb, 2u);
}

TEST(LutSettings, InputColorInfoSetsMatrixOnlyForPlainOrBt2020Material) {
  const auto& t = hlx::lut::GetTables8();
  struct Case {
    PNXLutInputColorInfo in;
    // A new handle has matrix 0, so a row with matrix 1 or 5 that expects 0 means the matrix was
    // not taken.
    uint32_t expectedMatrix;
  } cases[] = {
      {{1, 0, 0, 0}, 1},  // plain BT.601: matrix taken
      {{1, 1, 1, 0}, 0},  // log material: the caller sets the matrix
      {{5, 0, 0, 0}, 0},  // invalid matrix: ignored, still success
      {{2, 2, 0, 3}, 2},  // BT.2020: its own tables, whatever the gamma
      {{2, 2, 2, 0}, 2},
  };
  for (const Case& c : cases) {
    Handle h;
    EXPECT_EQ(PNXLut_SetInputColorInfo(h, &c.in), PNXLUT_S_OK);
    EXPECT_EQ(Fields(h).matrixYuvToRgb, c.expectedMatrix) << c.in.matrix << "/" << c.in.gamma;
    EXPECT_EQ(Fields(h).refs.r, t.plain[c.expectedMatrix].r);
    // The gamma is stored even when the matrix is not taken: the row {1, 1, 1, 0} keeps matrix 0
    // but must show gamma 1.
    EXPECT_EQ(Fields(h).input.gamma, c.in.gamma);
  }
  Handle h;
  // With a live handle a null struct is an invalid argument, whereas a null handle with a valid
  // struct reports not ready.
  EXPECT_EQ(PNXLut_SetInputColorInfo(h, nullptr), PNXLUT_E_INVALIDARG);
}

TEST(LutSettings, OutputRgbFormat) {
  struct Case {
    PNXLutOutputRgbFormat f;
    // The order of a new handle is 1, so 1 in this column means the call left it alone; layout 2
    // becomes order 5, as in SetRgbOrder.
    uint32_t mode, status, order;
  } cases[] = {
      {{4, 0, 0, 8, 255}, 0, 0, 4},
      {{2, 0, 0, 8, 255}, 0, 0, 5},
      {{3, 0, 0, 8, 255}, 0, 0, 1},                      // unknown layout leaves the order
      {{4, 1, 0, 16, 65535}, 0, 0, 1},                   // 16-bit: stored, order untouched
      {{4, 0, 0, 8, 255}, COLOR_SPACE_CONVERTSION_ONLY, 0, 1},  // conversion only: order untouched
      {{4, 0, 1, 8, 255}, 0, PNXLUT_E_INVALIDARG, 1},
      {{4, 0, 0, 0, 255}, 0, PNXLUT_E_INVALIDARG, 1},
      {{4, 0, 0, 17, 255}, 0, PNXLUT_E_INVALIDARG, 1},
  };
  for (const Case& c : cases) {
    Handle h;
    Fields(h).alpha = 7;
    EXPECT_EQ(PNXLut_SetOutputRgbFormat(h, &c.f, c.mode), c.status);
    EXPECT_EQ(Fields(h).rgbOrder, c.order) << c.f.layout;
    if (c.status == 0) {
      EXPECT_EQ(Fields(h).output.bitsPerComponent, c.f.bitsPerComponent);
      EXPECT_EQ(Fields(h).colorSpaceMode, c.mode);
    } else {
      // The refused rows with 8 and 17 bits would show up here if the format were copied before it
      // was checked.
      EXPECT_EQ(Fields(h).output.bitsPerComponent, 0u) << "nothing stored";
    }
  }
  Handle h;
  EXPECT_EQ(PNXLut_SetOutputRgbFormat(h, nullptr, 0), PNXLUT_E_INVALIDARG);
}

TEST(LutSettings, RangeConversionSelectsRangeTables) {
  const auto& t = hlx::lut::GetTables8();
  Handle h;
  EXPECT_EQ(PNXLut_SetRangeConversion(h, 1), PNXLUT_E_INVALIDARG);
  // Code 3 has to come before code 2: it leaves the LUT matrix references null, and once code 2
  // has set them they no longer go back to null.
  EXPECT_EQ(PNXLut_SetRangeConversion(h, 3), PNXLUT_S_OK);
  EXPECT_EQ(Fields(h).rangeTablesInUse, 1);
  // The second index is the code minus 2, so code 3 reads entry 1 and code 2 entry 0.
  EXPECT_EQ(Fields(h).refs.rangeY, t.range[0][1].y);
  EXPECT_EQ(Fields(h).refs.lutMatrix[0], nullptr);
  EXPECT_EQ(PNXLut_SetRangeConversion(h, 2), PNXLUT_S_OK);
  EXPECT_EQ(Fields(h).refs.rangeY, t.range[0][0].y);
  EXPECT_EQ(Fields(h).refs.lutMatrix[8], t.lutMatrix[8]);
  EXPECT_EQ(PNXLut_SetRangeConversion(h, 0), PNXLUT_S_OK);
  // Code 0 clears this flag but not the references, so a non-null lutMatrix does not mean that the
  // range tables are in use.
  EXPECT_EQ(Fields(h).rangeTablesInUse, 0);
  EXPECT_EQ(Fields(h).refs.lutMatrix[8], t.lutMatrix[8]) << "LUT matrix references stay once set";
}

TEST(LutSettings, HdrViewAssistInfo) {
  struct Case {
    PNXLutHDRViewAssistInfo info;
    // Mode 1 depends on the second value, with 0 refused and 613 accepted, while mode 100 passes
    // with 0.
    uint32_t status;
  } cases[] = {{{100, 0}, 0}, {{1, 0}, PNXLUT_E_INVALIDARG}, {{1, 613}, 0}, {{3, -5}, PNXLUT_E_INVALIDARG}};
  for (const Case& c : cases) {
    Handle h;
    EXPECT_EQ(PNXLut_SetHDRViewAssistInfo(h, &c.info), c.status);
    // A refused call leaves the mode at the 0 of a new handle.
    EXPECT_EQ(Fields(h).hdr.mode, c.status == 0 ? c.info.mode : 0);
  }
  Handle h;
  EXPECT_EQ(PNXLut_SetHDRViewAssistInfo(h, nullptr), PNXLUT_E_INVALIDARG);
}

TEST(LutSettings, LogViewAssistModeSetsRange) {
  Handle h;
  EXPECT_EQ(PNXLut_SetTovinLOGViewAssistInfo(h, 1), PNXLUT_S_OK);
  EXPECT_EQ(Fields(h).rangeConversion, 2u);
  // Follows mode 1 so that the range code visibly returns from 2 to 0 instead of just keeping its
  // default.
  EXPECT_EQ(PNXLut_SetTovinLOGViewAssistInfo(h, 2), PNXLUT_S_OK);
  EXPECT_EQ(Fields(h).rangeConversion, 0u);
  // A rejected mode is kept, which switches the view assist off.
  EXPECT_EQ(PNXLut_SetTovinLOGViewAssistInfo(h, 0), PNXLUT_E_INVALIDARG);
  EXPECT_EQ(Fields(h).logViewAssistMode, 0u);
  // A second bad value shows that the argument itself is stored; a plain reset to 0 would also
  // satisfy the check before.
  EXPECT_EQ(PNXLut_SetTovinLOGViewAssistInfo(h, 7), PNXLUT_E_INVALIDARG);
  EXPECT_EQ(Fields(h).logViewAssistMode, 7u);
}

TEST(LutSettings, FlagsAreStored) {
  Handle h;
  EXPECT_EQ(PNXLut_EnableLut(h, 1), PNXLUT_S_OK);
  EXPECT_EQ(Fields(h).lutEnabled, 1);
  EXPECT_EQ(PNXLut_SetFullCoverageLut(h, 1), PNXLUT_S_OK);
  EXPECT_EQ(Fields(h).fullCoverageRequested, 1);
  // The request alone is only remembered; the table pointer stays null while no log view assist
  // mode is set.
  EXPECT_EQ(Fields(h).refs.fullCoverage, nullptr) << "no log view assist asked for";
}

// The shared library exports every entry point under its plain C name.
TEST(LutSettings, LibraryExportsEveryEntryPoint) {
  const std::string path = std::string(HLX_BIN_DIR) + "/libPNXLUTUtil.so";
  // RTLD_NOW resolves the library's undefined functions at load time, so a missing one fails here
  // and not at its first call; RTLD_LOCAL keeps its symbols out of later global lookups.
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  // dlsym matches the exact symbol string, so an entry point that lost its C linkage would have a
  // mangled name and not be found.
  const char* names[] = {"PNXLut_Init", "PNXLut_Release", "PNXLut_SetRgbOrder", "PNXLut_SetMatrix",
                         "PNXLut_SetMatrixRGBtoYUV", "PNXLut_SetMatrixYUVtoRGB", "PNXLut_SetInputColorInfo",
                         "PNXLut_SetOutputRgbFormat", "PNXLut_SetRangeConversion", "PNXLut_SetHDRViewAssistInfo",
                         "PNXLut_SetTovinLOGViewAssistInfo", "PNXLut_SetFullCoverageLut", "PNXLut_EnableLut",
                         "PNXLut_NV12toRGB", "PNXLut_YUV420_8_BiPlanar_to_RGB", "PNXLut_YV12toRGB",
                         "PNXLut_YUV422toRGB", "PNXLut_YUY2toRGB", "PNXLut_X210toRGB", "PNXLut_P210toRGB",
                         "PNXLut_YUV444_8_Packed_to_RGB"};
  for (const char* name : names) EXPECT_NE(dlsym(lib, name), nullptr) << name;
  // A round trip through the loaded copy.
  auto init = reinterpret_cast<uint32_t (*)(void**)>(dlsym(lib, "PNXLut_Init"));
  // The cast hides the real signature from the compiler, so both function types must be kept in
  // step with the header by hand.
  auto release = reinterpret_cast<uint32_t (*)(void*)>(dlsym(lib, "PNXLut_Release"));
  void* h = nullptr;
  ASSERT_EQ(init(&h), 0u);
  EXPECT_EQ(release(h), 0u);
  // Comes after the release, because the function pointers are no longer valid once the library is
  // unloaded.
  dlclose(lib);
}

}  // namespace
