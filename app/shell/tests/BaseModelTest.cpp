// The observer scheme against a recording poster: registration rules and
// what a notification posts, as one table of scenarios.
#include "app/shell/models/BaseModel.h"
#include "app/shell/common/VRMessageNumbers.h"
#include "app/shell/tests/RecordingPoster.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Window ids are plain numbers here; no window is ever made, and the recording poster only notes
// them.
constexpr hlx::ui::WindowId kA = 11;
constexpr hlx::ui::WindowId kB = 22;

// Stand-ins for three models, declared through the message table.
struct ListModel : BaseModel {
  // The name must be that of the real model: keys are looked up in the message table under it, and
  // under another name they would get no number.
  ListModel() : BaseModel(nullptr, "CategorizeListModel") {
    DeclareData(&fileSelectedIndex, "fileSelectedIndex");
    // The key is what counts, not the spelling of the C++ member, which differs here.
    DeclareData(&indexWaitforLoading, "IndexWaitforLoading");
    DeclareData(&is2DFormat, "Is2DFormat");
  }
  int fileSelectedIndex = -1;
  int indexWaitforLoading = -1;
  bool is2DFormat = false;
  // Left without a record on purpose, for the scenario that notifies about an undeclared member.
  int undeclared = 0;
};

// Shares the table with ListModel under another model name, which lets a scenario check that the
// two don't affect each other.
struct ViewModel : BaseModel {
  ViewModel() : BaseModel(nullptr, "ViewModel") {
    DeclareData(&videoState, "VideoState");
    DeclareData(&resizeMode, "ResizeMode");
    DeclareData(&zoomMode, "ZoomMode");
  }
  int videoState = 1;
  int resizeMode = 0;
  int zoomMode = 0;
};

// Has a name but no records, so registering for all of it finds nothing.
struct MenuModel : BaseModel {
  MenuModel() : BaseModel(nullptr, "MenuModel") {}
};

// Built anew for each scenario, so no registration carries over. The poster belongs to the running
// test and must outlive this.
struct World {
  ListModel list;
  ViewModel view;
  MenuModel menu;
  RecordingPoster& poster;
  std::vector<bool> results;  // results of the calls a script makes
};

// The record's address as it travels in a post. Comparing addresses checks that observers get the
// model's own record, not a copy.
std::uintptr_t Address(const ModelDataRecord* record) { return reinterpret_cast<std::uintptr_t>(record); }

// The test runs the script, compares the collected results, then the recorded posts, and last
// calls the extra check if there is one.
struct Scenario {
  const char* name;
  std::function<void(World&)> script;
  // Expected posts, built once the models exist.
  std::function<std::vector<RecordedPost>(World&)> posts;
  // Must be empty when the script stores no results, as the whole vector is compared.
  std::vector<bool> results;
  std::function<void(World&)> check;  // more to check, or empty
};

const Scenario kScenarios[] = {
    {"a second registration of one window is refused and it is posted to once",
     [](World& w) {
       // The first call is accepted and the second refused, so the results are true and false, and
       // the notification below posts once.
       w.results.push_back(w.list.RegisterMonitorModel(kA, 36771));
       w.results.push_back(w.list.RegisterMonitorModel(kA, 36771));
       w.list.NotifyDataChanged(&w.list.fileSelectedIndex);
     },
     [](World& w) {
       // The fields are the window posted to, the message number, the window's own id once more
       // and the address of the record.
       return std::vector<RecordedPost>{{kA, 36771, kA, Address(w.list.RecordOfMessage(36771))}};
     },
     {true, false}, {}},
    {"all of a model without declarations registers nothing",
     [](World& w) { w.results.push_back(w.menu.RegisterMonitorAllModel(kA)); },
     [](World&) { return std::vector<RecordedPost>{}; }, {false},
     [](World& w) {
       // A refusal must not leave an empty list behind either.
       for (const VRModelMessage& row : kVRModelMessages) EXPECT_FALSE(w.menu.HasObserverList(row.message));
     }},
    {"a list stops at the first refusal",
     [](World& w) {
       // Taken beforehand, so that the list below is refused at its second number: 38785 is
       // registered, 38776 refused and 38769 never tried.
       w.results.push_back(w.view.RegisterMonitorModel(kA, 38776));
       w.results.push_back(w.view.RegisterMonitorModelList(kA, {38785, 38776, 38769}));
     },
     [](World&) { return std::vector<RecordedPost>{}; }, {true, false},
     [](World& w) {
       // What was registered before the refusal stays; the call doesn't undo it.
       EXPECT_EQ(w.view.Observers(38785), std::vector<hlx::ui::WindowId>{kA});
       EXPECT_FALSE(w.view.HasObserverList(38769));
     }},
    {"an empty list registers nothing and is refused",
     [](World& w) { w.results.push_back(w.view.RegisterMonitorModelList(kA, std::vector<std::uint32_t>{})); },
     [](World&) { return std::vector<RecordedPost>{}; }, {false}, {}},
    {"observers are posted to in registration order, each with its own id and the same record",
     [](World& w) {
       w.list.RegisterMonitorModel(kA, 36771);
       w.list.RegisterMonitorModel(kB, 36771);
       w.list.NotifyDataChanged(&w.list.fileSelectedIndex);
     },
     [](World& w) {
       const std::uintptr_t record = Address(w.list.RecordOfMessage(36771));
       return std::vector<RecordedPost>{{kA, 36771, kA, record}, {kB, 36771, kB, record}};
     },
     {}, {}},
    {"an undeclared member posts nothing",
     [](World& w) {
       w.list.RegisterMonitorAllModel(kA);
       // The window watches all of the model, so the silence can only come from the missing
       // record. A null address is ignored in the same way.
       w.list.NotifyDataChanged(&w.list.undeclared);
       w.list.NotifyDataChanged(nullptr);
     },
     [](World&) { return std::vector<RecordedPost>{}; }, {}, {}},
    {"two changes before the observer runs post twice and both read the latest value",
     [](World& w) {
       w.list.RegisterMonitorModel(kA, 36771);
       w.list.fileSelectedIndex = 3;
       w.list.NotifyDataChanged(&w.list.fileSelectedIndex);
       // The post holds the address of the record and not the value, so the first message, read
       // late, shows 5 and never the 3.
       w.list.fileSelectedIndex = 5;
       w.list.NotifyDataChanged(&w.list.fileSelectedIndex);
     },
     [](World& w) {
       const std::uintptr_t record = Address(w.list.RecordOfMessage(36771));
       return std::vector<RecordedPost>{{kA, 36771, kA, record}, {kA, 36771, kA, record}};
     },
     {},
     [](World& w) {
       for (const RecordedPost& post : w.poster.Posts()) {
         const auto* record = reinterpret_cast<const ModelDataRecord*>(post.lParam);
         EXPECT_EQ(*static_cast<const int*>(record->member), 5);
       }
     }},
    {"unregistering the last window removes the list and a later notification makes none",
     [](World& w) {
       w.list.RegisterMonitorModel(kA, 36771);
       w.list.UnregisterMonitorModel(kA, 36771);
       w.list.NotifyDataChanged(&w.list.fileSelectedIndex);
     },
     [](World&) { return std::vector<RecordedPost>{}; }, {},
     [](World& w) { EXPECT_FALSE(w.list.HasObserverList(36771)); }},
    {"unregistering keeps the order of the others; unlisted windows and numbers change nothing",
     [](World& w) {
       w.list.RegisterMonitorModel(kA, 36771);
       w.list.RegisterMonitorModel(kB, 36771);
       // A third window puts kB in the middle, where its removal would show if the rest changed
       // places.
       w.list.RegisterMonitorModel(33, 36771);
       w.list.UnregisterMonitorModel(kB, 36771);
       w.list.UnregisterMonitorModel(44, 36771);
       // Nobody registered for 36999; asking to leave it must not create a list, which the check
       // confirms.
       w.list.UnregisterMonitorModel(kA, 36999);
       w.list.NotifyDataChanged(&w.list.fileSelectedIndex);
     },
     [](World& w) {
       const std::uintptr_t record = Address(w.list.RecordOfMessage(36771));
       return std::vector<RecordedPost>{{kA, 36771, kA, record}, {33, 36771, 33, record}};
     },
     {}, [](World& w) { EXPECT_FALSE(w.list.HasObserverList(36999)); }},
    {"no window is refused",
     [](World& w) {
       w.results.push_back(w.list.RegisterMonitorModel(hlx::ui::kNoWindow, 36771));
       w.results.push_back(w.list.RegisterMonitorAllModel(hlx::ui::kNoWindow));
     },
     [](World&) { return std::vector<RecordedPost>{}; }, {false, false},
     [](World& w) { EXPECT_FALSE(w.list.HasObserverList(36771)); }},
    {"all of a model goes in ascending order and reports the last result",
     [](World& w) {
       w.list.RegisterMonitorModel(kA, 36773);  // the last number: its refusal is the result
       // The numbers go 33774, 36771, 36773. The last is already taken, so the call returns false
       // although the first two were registered, as the posts below show.
       w.results.push_back(w.list.RegisterMonitorAllModel(kA));
       w.list.NotifyDataChanged(&w.list.is2DFormat);
       w.list.NotifyDataChanged(&w.list.fileSelectedIndex);
     },
     [](World& w) {
       return std::vector<RecordedPost>{{kA, 33774, kA, Address(w.list.RecordOfMessage(33774))},
                                        {kA, 36771, kA, Address(w.list.RecordOfMessage(36771))}};
     },
     {false}, {}},
    {"a number registered without a declaration gets a list but never fires",
     [](World& w) {
       // Registering doesn't ask whether the model declares the number. Notifications start from a
       // member's record, so a number without one is never reached.
       w.results.push_back(w.list.RegisterMonitorModel(kA, 39999));
       w.list.NotifyDataChanged(&w.list.indexWaitforLoading);
     },
     [](World&) { return std::vector<RecordedPost>{}; }, {true},
     [](World& w) { EXPECT_TRUE(w.list.HasObserverList(39999)); }},
    {"unregistering from all of a model leaves other models alone",
     [](World& w) {
       w.list.RegisterMonitorAllModel(kA);
       w.view.RegisterMonitorAllModel(kA);
       // Both models are notified afterwards, and only the view's post remains.
       w.list.UnregisterMonitorAllModel(kA);
       w.list.NotifyDataChanged(&w.list.fileSelectedIndex);
       w.view.NotifyDataChanged(&w.view.zoomMode);
     },
     [](World& w) {
       return std::vector<RecordedPost>{{kA, 38785, kA, Address(w.view.RecordOfMessage(38785))}};
     },
     {}, {}},
};

// Indexed by position, so the test names stay the same from run to run.
class ObserverScheme : public ::testing::TestWithParam<int> {};

TEST_P(ObserverScheme, Scenario) {
  const Scenario& s = kScenarios[GetParam()];
  // In place before the script runs, so that its notifications are recorded.
  ScopedRecordingPoster poster;
  // Filled by position: the three models, the poster, then the empty results. Reordering the
  // members of World changes what goes where.
  World world{{}, {}, {}, *poster, {}};
  s.script(world);
  EXPECT_EQ(world.results, s.results);
  // The expected posts are built only now, from the models the script used, because they contain
  // the addresses of those models' records.
  EXPECT_EQ(poster->Posts(), s.posts(world));
  // Calling an empty std::function would throw, so scenarios without a check are skipped here.
  if (s.check) s.check(world);
}

INSTANTIATE_TEST_SUITE_P(Cases, ObserverScheme, ::testing::Range(0, static_cast<int>(std::size(kScenarios))),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // GoogleTest doesn't accept spaces or punctuation in a test name, so
                           // only letters and digits are kept.
                           std::string name;
                           for (const char* c = kScenarios[info.param].name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           // Scenario names must still differ within their first 80 letters and
                           // digits, since GoogleTest requires unique names.
                           return name.substr(0, 80);
                         });

TEST(BaseModel, DeclarationsKeepTheFirstAddressAndLetALaterRecordTakeANumber) {
  BaseModel model(nullptr, "AppModel");
  int a = 0;
  int b = 0;
  EXPECT_TRUE(model.DeclareData(33769, &a, "CurrentMode"));
  // The address already has a record, so a second declaration is refused even with another number
  // and key.
  EXPECT_FALSE(model.DeclareData(33770, &a, "Other"));
  EXPECT_EQ(model.RecordOfMember(&a)->message, 33769u);
  EXPECT_EQ(model.RecordOfMember(&a)->key, "CurrentMode");
  EXPECT_EQ(model.RecordOfMember(&a)->model, &model);

  // The other way round is allowed: a new address may take a used number. Looking up 33769 then
  // gives b, while looking up the address of a still gives its own record.
  EXPECT_TRUE(model.DeclareData(33769, &b, "Again"));
  EXPECT_EQ(model.RecordOfMessage(33769)->member, &b);
  ASSERT_NE(model.RecordOfMember(&a), nullptr) << "the earlier record stays declared by its address";

  // Both still notify under the number they carry.
  ScopedRecordingPoster poster;
  model.RegisterMonitorModel(kA, 33769);
  model.NotifyDataChanged(&a);
  model.NotifyDataChanged(&b);
  // One registration brings two posts, because both records carry 33769.
  EXPECT_EQ(poster->PostCount(), 2u);
}

TEST(BaseModel, DeclaringByKeyTakesTheNumberFromTheTable) {
  BaseModel model(nullptr, "SettingModel");
  int pan = 0;
  int unknown = 0;
  EXPECT_TRUE(model.DeclareData(&pan, "PanValue"));
  EXPECT_EQ(model.RecordOfMember(&pan)->message, 39774u);
  // A key without a number in the table is refused, not declared under 0.
  EXPECT_FALSE(model.DeclareData(&unknown, "NoSuchKey"));
  EXPECT_FALSE(model.DeclareData(&unknown, "CurrentMode")) << "a key of another model";
}

TEST(BaseModel, NothingIsPostedWithoutAPoster) {
  // Removes whatever poster may be installed, so the test doesn't depend on what ran before it.
  hlx::ui::SetMessagePoster(nullptr);
  ListModel model;
  model.RegisterMonitorModel(kA, 36771);
  model.NotifyDataChanged(&model.fileSelectedIndex);  // must not crash
  // False tells the caller that the change was not taken.
  EXPECT_FALSE(model.PostChange(&model.fileSelectedIndex, [] {}));
}

TEST(BaseModel, PostChangeWritesOnTheGuiTurnAndThenNotifies) {
  ScopedRecordingPoster poster;
  ListModel model;
  model.RegisterMonitorModel(kA, 36771);
  // The write is passed as a function, so the calling thread doesn't touch the member itself.
  EXPECT_TRUE(model.PostChange(&model.fileSelectedIndex, [&] { model.fileSelectedIndex = 9; }));
  EXPECT_EQ(model.fileSelectedIndex, -1) << "written before the GUI thread's turn";
  EXPECT_EQ(poster->PostCount(), 0u);
  poster->RunTasks();
  EXPECT_EQ(model.fileSelectedIndex, 9);
  // Stops here if nothing was posted, as the next line reads the first post.
  ASSERT_EQ(poster->PostCount(), 1u);
  EXPECT_EQ(poster->Posts()[0].message, 36771u);
}

}  // namespace
