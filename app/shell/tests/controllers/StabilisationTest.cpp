// The settings controller's stabilisation over a recording stabilisation
// queue and clip-open queue: what is queued in which order and mode, what
// is cancelled or switched, the statuses the list shows, and the two steps
// of the export button.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/clips/SideCarFormat.h"
#include "app/shell/models/CollectionModel.h"
#include "app/shell/models/VRSideCarPaths.h"
#include "app/shell/tests/controllers/ControllerFakes.h"

namespace {

using Calls = std::vector<std::string>;
// Message that makes the pane show the detection mode anew.
constexpr std::uint32_t kMsgBlurMode2 = 39795;

// A side-car holding just the values given, by key.
void WriteSideCar(const std::string& path, const std::map<std::u16string, std::string>& values) {
  // The values are first gathered in a tree, so that two of them with a common container end up
  // inside one element instead of two.
  struct Node {
    std::map<std::string, Node> children;
    std::string text;
  };
  Node root;
  for (const auto& [key, text] : values) {
    const SideCarLeaf* found = nullptr;
    for (const SideCarLeaf& leaf : SideCarLeaves())
      if (SideCarName(leaf.key) == key) found = &leaf;
    // A failed ASSERT leaves only this helper: the calling test runs on, without the file.
    ASSERT_NE(found, nullptr) << U(key);
    Node* node = &root;
    // Follows the leaf's containers from the outside in, and the map's operator makes those that
    // are not there yet.
    for (int i = 0; i < found->depth; ++i) node = &node->children[U(std::u16string(SideCarName(found->containers[i])))];
    node->children[U(std::u16string(SideCarName(found->element)))].text = text;
  }
  // The values are written without escaping, so the text given must not contain characters such as
  // < or &.
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VideoClip>";
  // A lambda has no name for itself inside its body, so it is handed in as an argument to call
  // itself for the children.
  auto writeNode = [&xml](auto& self, const Node& node) -> void {
    for (const auto& [name, child] : node.children) {
      xml += "<" + name + ">" + child.text;
      self(self, child);
      xml += "</" + name + ">";
    }
  };
  writeNode(writeNode, root);
  xml += "</VideoClip>\n";
  // The stream is a temporary that ends with this statement, so the file is written and closed
  // before the helper returns.
  std::ofstream(path) << xml;
}

// The two questions about parameter files and compatibility are answered from sets of names
// instead of real files. The lambdas look at the sets when called, so a test can change the
// answers between two steps.
class StabilisationTest : public ::testing::Test {
 protected:
  StabilisationTest() : player(f.log), stab(f.log), open(f.log) {
    c = f.control->settingController.get();
    c->player = &player;
    c->stabQueue = &stab;
    c->openQueue = &open;
    m = f.app->settingModel.get();
    // A clip has parameters for one mode at a time: "A.MP4:2" says nothing about mode 3.
    f.control->hasStabParams = [this](const std::u16string& path, std::int32_t mode) {
      return withParams.count(NameOf(path) + ":" + N(mode)) != 0;
    };
    f.control->isStabCompatible = [this](const std::u16string& path) { return incompatible.count(NameOf(path)) == 0; };
  }
  // Status 5 is a marker: the controller is expected to write 0, 13 or -1, so a 5 found later
  // means that the clip was not touched. The compatible flag is the clip's own and separate from
  // the set of incompatible names.
  static MediaFileInfo Movie(const char16_t* name, bool compatible = true) {
    MediaFileInfo clip;
    clip.fileName = name;
    clip.kind = 2;
    clip.clipCategory = 1;
    clip.hasStabData = true;
    clip.isStabCompatible = compatible;
    clip.stabStatus = 5;
    clip.frameRateNumerator = 30000;
    clip.frameRateDenominator = 1001;
    clip.frameCount = 9000;
    return clip;
  }
  // The selection order 2, 0, 1 differs from the list order and the current clip is in the middle,
  // so the tests can tell which order the controller followed.
  void ThreeSelectedCurrentSecond() {
    f.SetMovies({Movie(u"A.MP4"), Movie(u"B.MP4"), Movie(u"C.MP4")});
    f.Select({2, 0, 1}, 1);
  }
  std::int32_t StatusOf(std::int32_t index) const {
    return f.app->categorizeListModel->listMP4[static_cast<std::size_t>(index)].stabStatus;
  }
  // The model keeps full paths in its generation list, while the log shows bare names.
  std::u16string PathOf(const std::string& name) const { return hlx::text::Utf8ToUtf16(f.ClipPath(name)); }
  void Generating(std::initializer_list<const char*> names) {
    for (const char* name : names) m->StabGeneratingPaths.push_back(PathOf(name));
  }

  ControllerFixture f;
  RecordingPlayer player;
  RecordingStabQueue stab;
  RecordingOpenQueue open;
  VRSettingController* c = nullptr;
  SettingModel* m = nullptr;
  std::set<std::string> withParams;    // "name:mode"
  std::set<std::string> incompatible;  // names
};

// The current clip B goes first, with 2 as its last argument; A and C follow in list order with 1,
// not in the order they were selected. Each queued clip gets status 0 and a place in the
// generation list, in the same order as the calls.
TEST_F(StabilisationTest, SwitchingOnQueuesTheCurrentClipFirst) {
  ThreeSelectedCurrentSecond();
  c->EnableBlur();
  EXPECT_TRUE(m->BlurState);
  EXPECT_EQ(f.log.Of("stab."),
            (Calls{"stab.lower", "stab.add(B.MP4,2,0,2)", "stab.add(A.MP4,2,0,1)", "stab.add(C.MP4,2,0,1)"}));
  EXPECT_EQ(f.log.Of("player."), Calls{"player.stab(1,1,2)"});
  EXPECT_EQ(m->StabGeneratingPaths, (std::vector<std::u16string>{PathOf("B.MP4"), PathOf("A.MP4"), PathOf("C.MP4")}));
  for (std::int32_t i = 0; i < 3; ++i) EXPECT_EQ(StatusOf(i), 0) << i;
  EXPECT_EQ(f.app->collectionModel->UI_AntiVRNum, 1);
  // Only this bit is tested, as the flags may hold others.
  EXPECT_NE(m->UserChangedFlags & kVRChangedBlur, 0u);
  // The side-cars were missing: each got its defaults.
  for (const char* name : {"A.MP4", "B.MP4", "C.MP4"})
    EXPECT_TRUE(std::filesystem::exists(f.ClipPath(name) + ".XML")) << name;
}

// For a clip that fails the stabilisation test the parameters of mode 1 are the ones looked for,
// so finding those is enough to skip it. Status and generation list must stay as they were, and a
// clip already in generation is not entered twice.
TEST_F(StabilisationTest, WhatIsNotQueued) {
  struct Case {
    const char* name;
    MediaFileInfo clip;
    const char* params;     // "name:mode" whose parameter file exists
    bool generating;        // already in generation
    bool incompatibleClip;  // fails the stabilisation test
  };
  MediaFileInfo noStab = Movie(u"A.MP4");
  noStab.hasStabData = false;
  const Case cases[] = {
      {"parameters exist for its mode", Movie(u"A.MP4"), "A.MP4:2", false, false},
      {"parameters of mode 1 for a clip failing the test", Movie(u"A.MP4"), "A.MP4:1", false, true},
      {"no stabilisation", noStab, nullptr, false, false},
      {"in generation already", Movie(u"A.MP4"), nullptr, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    f.log.calls.clear();
    // The sets and the list live in the fixture and would otherwise carry over into the next case.
    withParams.clear();
    incompatible.clear();
    m->StabGeneratingPaths.clear();
    if (k.params) withParams.insert(k.params);
    if (k.incompatibleClip) incompatible.insert("A.MP4");
    if (k.generating) Generating({"A.MP4"});
    f.SetMovies({k.clip});
    f.Select({0}, 0);
    c->QueueStabParamGeneration(0);
    EXPECT_TRUE(f.log.Of("stab.add").empty());
    EXPECT_TRUE(f.log.Of("open.").empty());
    EXPECT_EQ(StatusOf(0), 5);
    EXPECT_EQ(m->StabGeneratingPaths.size(), k.generating ? 1u : 0u);
  }
  // An index beyond the list names no clip.
  c->QueueStabParamGeneration(7);
  EXPECT_TRUE(f.log.Of("stab.add").empty());
}

// A mode the user chose comes first, then the clip's compatibility, then the side-car. Mode2 is
// compared as text, so "02" is not "2" and gives mode 3, while a missing value gives 2. An
// incompatible clip gets mode 1 even when its side-car says 3.
TEST_F(StabilisationTest, DetectionModeFromTheSideCar) {
  struct Case {
    const char* name;
    bool sideCar;
    const char* mode2;  // null: no value
    bool compatible;
    bool userChose;     // the user chose mode 3 since loading
    std::int32_t mode;
  };
  const Case cases[] = {
      {"Mode2 3", true, "3", true, false, 3},
      {"Mode2 2", true, "2", true, false, 2},
      {"Mode2 other text", true, "02", true, false, 3},
      {"no Mode2", true, nullptr, true, false, 2},
      {"incompatible clip", true, "3", false, false, 1},
      {"no side-car, compatible", false, nullptr, true, false, 2},
      {"no side-car, incompatible", false, nullptr, false, false, 1},
      {"the user's choice", true, "2", true, true, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    f.log.calls.clear();
    m->StabGeneratingPaths.clear();
    // The model's mode is 3 in all cases and only the flag marks it as chosen. The cases that
    // expect 2 thereby show that an unmarked 3 is not used.
    m->UserChangedFlags = k.userChose ? std::uint32_t{kVRChangedStabilisationMode} : 0u;
    m->BlurMode2 = 3;
    const std::string sideCar = f.ClipPath("A.MP4") + ".XML";
    // The call writes a missing side-car, so the one from the case before has to go.
    std::filesystem::remove(sideCar);
    if (k.sideCar) {
      // With "0" here the clip would be handed to the clip-open queue as well.
      std::map<std::u16string, std::string> values{{u"Result", "1"}};
      if (k.mode2) values[u"Mode2"] = k.mode2;
      WriteSideCar(sideCar, values);
    }
    f.SetMovies({Movie(u"A.MP4", k.compatible)});
    f.Select({0}, 0);
    c->QueueStabParamGeneration(0);
    EXPECT_EQ(f.log.Of("stab.add"), Calls{"stab.add(A.MP4," + N(k.mode) + ",0,2)"});
    EXPECT_EQ(std::filesystem::exists(sideCar), true);
  }
}

// The Result value of the side-car decides: A with "0" is opened, B with "1" is not.
TEST_F(StabilisationTest, UncalibratedClipIsOpenedForTheList) {
  f.SetMovies({Movie(u"A.MP4"), Movie(u"B.MP4")});
  f.Select({0, 1}, 0);
  WriteSideCar(f.ClipPath("A.MP4") + ".XML", {{u"Result", "0"}});
  WriteSideCar(f.ClipPath("B.MP4") + ".XML", {{u"Result", "1"}});
  c->StartStabParamGeneration();
  EXPECT_EQ(f.log.Of("open."), Calls{"open.add(A.MP4,1)"});
}

// A question is asked only while something selected is in generation; answer 0 accepts and 1
// declines. Declining leaves everything as it was. Accepting cancels the selected clips only, so
// Z.MP4, which is not among them, stays in the generation list.
TEST_F(StabilisationTest, SwitchingOff) {
  struct Case {
    const char* name;
    std::vector<const char*> generating;
    int answer;
    bool off;
    Calls cancels;
    std::int32_t cancelCount;
  };
  const Case cases[] = {
      {"nothing in generation", {}, 1, true, {}, 0},
      {"declined", {"A.MP4"}, 1, false, {}, 0},
      {"accepted", {"A.MP4", "C.MP4", "Z.MP4"}, 0, true, {"open.cancel(C.MP4)", "stab.cancel(C.MP4)",
                                                          "open.cancel(A.MP4)", "stab.cancel(A.MP4)"}, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ThreeSelectedCurrentSecond();
    f.log.calls.clear();
    m->StabGeneratingPaths.clear();
    for (const char* name : k.generating) Generating({name});
    // Counts once for a press, not for each clip: two clips are cancelled in the last case and 1
    // is expected.
    f.app->collectionModel->UI_AntiVRCancelNum = 0;
    // EnableBlur flips the state, so starting from true makes the press a switching off.
    m->BlurState = true;
    m->FormatOutput = false;
    m->LensMask = true;
    f.answer = k.answer;
    c->EnableBlur();
    EXPECT_EQ(m->BlurState, !k.off);
    EXPECT_EQ(f.log.Of("message"), k.generating.empty() ? Calls{} : Calls{"message(48)"});
    // In selection order: the clip-open queue first, then the stabilisation
    // queue when the clip was not being opened.
    Calls cancels;
    for (const std::string& call : f.log.calls)
      if (call.find(".cancel(") != std::string::npos) cancels.push_back(call);
    EXPECT_EQ(cancels, k.cancels);
    // Once the stabilisation is off the lens mask is sent again. With the format off it is the
    // plain mask, here 1.
    EXPECT_EQ(f.log.Of("player."), k.off ? (Calls{"player.stab(0,1,2)", "player.lensMask(1)"}) : Calls{});
    EXPECT_EQ(f.app->collectionModel->UI_AntiVRCancelNum, k.cancelCount);
    if (k.cancelCount != 0) {
      EXPECT_EQ(m->StabGeneratingPaths, std::vector<std::u16string>{PathOf("Z.MP4")});
      // Cancelled clips get -1. B was selected too but not in generation, so it keeps its 5.
      EXPECT_EQ(StatusOf(0), -1);
      EXPECT_EQ(StatusOf(1), 5);
      EXPECT_EQ(StatusOf(2), -1);
    }
  }
  // Each press counts, declined or not.
  EXPECT_EQ(f.app->collectionModel->UI_AntiVRNum, 3);
}

// With the format on, the adjustment is sent, and it is 1 only for trimming 2 even though the
// side-by-side mask is set in all three cases. With the format off, the plain mask goes out
// instead.
TEST_F(StabilisationTest, LensMaskComesBackBySideBySideFormat) {
  struct Case {
    bool format;
    std::int32_t trimming;
    const char* sent;
  };
  for (const Case& k : {Case{true, 2, "player.lensAdjust(1)"}, Case{true, 1, "player.lensAdjust(0)"},
                        Case{false, 2, "player.lensMask(0)"}}) {
    f.log.calls.clear();
    m->BlurState = true;
    m->FormatOutput = k.format;
    m->Trimming = k.trimming;
    m->LensMask3DSBS = true;
    m->LensMask = false;
    c->EnableBlur();
    EXPECT_EQ(f.log.Of("player."), (Calls{"player.stab(0,1,2)", k.sent}));
  }
}

// Three clips take three different ways: one in generation is switched, one that has parameters
// for the new mode gets status 13, and the remaining one is queued.
TEST_F(StabilisationTest, DetectionModeSwitch) {
  ThreeSelectedCurrentSecond();
  // The mode already set: nothing queued, no player call, nothing notified.
  m->BlurMode2 = 2;
  f.Notified();
  c->SetBlurMode2(2);
  EXPECT_TRUE(f.log.calls.empty());
  EXPECT_TRUE(f.Notified().empty());

  // B is in generation in mode 2 (switched), A has mode-3 parameters, C is
  // queued anew; the current clip goes first.
  Generating({"B.MP4"});
  // Tells the recording queue the mode B is being worked on with, which is what makes it a clip to
  // switch.
  stab.modes["B.MP4"] = 2;
  withParams.insert("A.MP4:3");
  c->SetBlurMode2(3);
  EXPECT_EQ(m->BlurMode2, 3);
  EXPECT_EQ(f.log.Of("stab."), (Calls{"stab.lower", "stab.switch(B.MP4,3,2)", "stab.add(C.MP4,3,0,1)"}));
  // The first argument is 0 because the stabilisation itself was not switched on; the new mode is
  // sent all the same.
  EXPECT_EQ(f.log.Of("player."), Calls{"player.stab(0,1,3)"});
  EXPECT_EQ(StatusOf(0), 13);
  EXPECT_EQ(StatusOf(1), 0);
  EXPECT_EQ(StatusOf(2), 0);

  // A clip in generation whose parameters exist for the new mode leaves it.
  f.log.calls.clear();
  // Sets by hand the mode both clips have after the first switch.
  stab.modes["B.MP4"] = 3;
  stab.modes["C.MP4"] = 3;
  withParams.insert("C.MP4:2");
  // Going back to mode 2 finds parameters for C only. C is taken out of both queues and out of the
  // generation list, and its status becomes 13 and not the -1 of a cancel by the user.
  c->SetBlurMode2(2);
  EXPECT_EQ(f.log.Of("stab.cancel"), Calls{"stab.cancel(C.MP4)"});
  EXPECT_EQ(f.log.Of("open.cancel"), Calls{"open.cancel(C.MP4)"});
  EXPECT_FALSE(m->isStabQueued(PathOf("C.MP4")));
  EXPECT_EQ(StatusOf(2), 13);
}

// The clip now being worked on needs the user's consent before its mode changes. Declining ends
// the switch before the model, the queues or the player are touched, so the message is the only
// call in the log.
TEST_F(StabilisationTest, DecliningTheSwitchOfTheClipInWork) {
  ThreeSelectedCurrentSecond();
  m->BlurMode2 = 2;
  stab.currentFile = PathOf("B.MP4");
  stab.modes["B.MP4"] = 2;
  f.answer = 1;
  f.Notified();
  c->SetBlurMode2(3);
  EXPECT_EQ(m->BlurMode2, 2);
  EXPECT_EQ(f.log.calls, Calls{"message(55)"});
  // The pane is told to show the old choice again.
  EXPECT_EQ(f.Notified(), std::vector<std::uint32_t>{kMsgBlurMode2});
  // An empty selection takes no mode.
  f.Select({}, -1);
  f.answer = 0;
  // The answer would now be yes, so the false can only come from the empty selection.
  EXPECT_FALSE(c->SwitchStabParamMode(3));
}

// Three clips are selected, yet the log holds a single load, the one for the current clip at index
// 1.
TEST_F(StabilisationTest, ExportButtonReloadsTheSelection) {
  ThreeSelectedCurrentSecond();
  c->ReloadSelectedClipSettings();
  EXPECT_EQ(f.log.calls, Calls{"list.load(1,1)"});
}

// The length is taken in whole seconds and has to exceed 120: 3597 * 1001 / 30000 is 120.02 and
// does not count, while 3628 frames give 121.05 and do. Without a frame rate there is no length,
// and nothing is counted.
TEST_F(StabilisationTest, LongClipExports) {
  struct Case {
    const char* name;
    std::uint32_t frames;
    const char* in;
    const char* out;
    std::uint32_t numerator;
    bool counted;
  };
  // Trimming includes both end frames at 30 frames to the second: 00:02:09:26 is frame 3896 and
  // 00:00:10:00 frame 300, which makes 3896 - 300 + 1 = 3597.
  const Case cases[] = {
      {"3597 frames at 30000/1001 last 120 s", 3597, nullptr, nullptr, 30000, false},
      {"3628 frames last 121 s", 3628, nullptr, nullptr, 30000, true},
      {"trimmed to 3597 frames", 9000, "00:00:10:00", "00:02:09:26", 30000, false},
      {"trimmed to 3628 frames", 9000, "00:00:10:00", "00:02:10:27", 30000, true},
      {"no frame rate", 9000, nullptr, nullptr, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MediaFileInfo clip = Movie(u"A.MP4");
    clip.subFolder = u"100TOVIN";
    clip.frameCount = k.frames;
    clip.frameRateNumerator = k.numerator;
    f.SetMovies({clip});
    f.Select({0}, 0);
    // The side-car lies beside the clip, in its subfolder.
    std::filesystem::create_directories(f.ClipPath("100TOVIN"));
    // Removed before each case, so the points of an earlier one cannot shorten a clip that should
    // count in full.
    const std::string sideCar = f.ClipPath("100TOVIN/A.MP4") + ".XML";
    std::filesystem::remove(sideCar);
    if (k.in) WriteSideCar(sideCar, {{u"InPoint", k.in}, {u"OutPoint", k.out}});
    f.app->collectionModel->EXP_2MinOverTryNum = 0;
    c->CountLongClipExports();
    EXPECT_EQ(f.app->collectionModel->EXP_2MinOverTryNum, k.counted ? 1 : 0);
  }
}

// The fixture is built by hand here, as counting is switched off through its constructor argument.
TEST(StabilisationSurveyTest, LongClipsAreNotCountedWhileCountingIsOff) {
  ControllerFixture f(/*surveyOff=*/true);
  MediaFileInfo clip;
  clip.fileName = u"A.MP4";
  clip.frameRateNumerator = 25;
  clip.frameRateDenominator = 1;
  // Ten minutes at 25 frames per second, far above the limit, so only the switched-off counting
  // can keep the number at 0.
  clip.frameCount = 25 * 600;
  f.SetMovies({clip});
  f.Select({0}, 0);
  f.control->settingController->CountLongClipExports();
  EXPECT_EQ(f.app->collectionModel->EXP_2MinOverTryNum, 0);
}

}  // namespace
