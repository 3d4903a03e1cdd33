// The process-wide LUT binding when its first path does not load: it stays
// unloaded whatever later calls ask, and no converter is made.
#include <gtest/gtest.h>

#include "libs/stabreader/HLXLUTUtilLib.h"
#include "platform/text/Text.h"

TEST(LutBinding, AFailedFirstBindingIsNotRetried) {
  EXPECT_FALSE(BindLUTUtilLibrary(hlx::text::Utf8ToUtf16(HLX_BIN_DIR "/libNoSuchLut.so")));
  EXPECT_FALSE(BindLUTUtilLibrary(hlx::text::Utf8ToUtf16(HLX_BIN_DIR "/libPNXLUTUtil.so")));
  EXPECT_EQ(HLXLUTUtilLib::Create(0, false, 64, 32), nullptr);
}

TEST(LutBinding, ARelativePathIsNotLoaded) {
  HLXLUTUtilBinder binder;
  EXPECT_FALSE(binder.Load(u"libPNXLUTUtil.so"));
  EXPECT_FALSE(binder.IsLoaded());
}
