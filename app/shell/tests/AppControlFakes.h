/*
 * Lets tests check in what order the application controller makes, uses and destroys its
 * neighbours. RecordingNeighbours fills the table of factories; a factory logs a plain name when
 * it makes an object, and the clip list, survey and export fakes log the name with "~" when
 * destroyed. The fakes and factories hold the log by reference, so it must outlive them.
 * FakeLayout stands apart: it logs nothing and answers with fixed values.
 */
#pragma once
// Recording fakes of the application controller's neighbours: each writes
// what happens to it into one shared log.
#include <string>
#include <vector>

#include "app/shell/controllers/VRAppControl.h"
#include "platform/text/Text.h"

struct EventLog {
  std::vector<std::string> events;
  // Selected folders go here and not into `events`, so they do not show in the order of events.
  std::vector<std::u16string> folders;
  // Set by the test: what the fake clip list returns for a selected folder.
  int folderResult = 0;
  // Not owned; valid only while the capability object handed to the queue lives.
  VRProcessorCapability* queueCapability = nullptr;
  std::int32_t queueProcessor = -1;
};

class FakeClipList final : public VRClipListControl {
 public:
  explicit FakeClipList(EventLog& log) : log_(log) {}
  ~FakeClipList() override { log_.events.push_back("~clipList"); }
  int handleFolderSelected(std::u16string folder) override {
    log_.folders.push_back(folder);
    return log_.folderResult;
  }

 private:
  EventLog& log_;
};

class FakeSurvey final : public VRUsageSurveyControl {
 public:
  FakeSurvey(EventLog& log, VRAppControl& owner) : log_(log), owner_(owner) {}
  ~FakeSurvey() override { log_.events.push_back("~survey"); }
  void Initialize(bool disabled) override { log_.events.push_back(disabled ? "survey.init(off)" : "survey.init(on)"); }
  void SetSurveyProgramPath(std::u16string_view path) override {
    log_.events.push_back("survey.path(" + hlx::text::Utf16ToUtf8(path) + ")");
  }
  void WriteReportIfMissing() override { log_.events.push_back("survey.report"); }
  // The text shows what the owner holds at the moment of sending: "survey.send(probe,analyzer)"
  // with both, "survey.send(probe)" without the analyzer, "survey.send()" with neither.
  void SendSurveyData() override {
    std::string event = "survey.send(";
    event += owner_.processorCapability ? "probe" : "";
    event += owner_.analyzer ? ",analyzer)" : ")";
    log_.events.push_back(event);
  }

 private:
  EventLog& log_;
  VRAppControl& owner_;
};

class FakeExportVideo final : public VRExportVideoControl {
 public:
  explicit FakeExportVideo(EventLog& log) : log_(log) {}
  ~FakeExportVideo() override { log_.events.push_back("~exportVideo"); }

 private:
  EventLog& log_;
};

class FakeExportImage final : public VRExportImageControl {
 public:
  explicit FakeExportImage(EventLog& log) : log_(log) {}
  ~FakeExportImage() override { log_.events.push_back("~exportImage"); }
  // The callbacks leave no event.
  void ImageDataCallBack(VRRenderedImage*, std::int32_t) override {}
  void ImageProcStepCb(VRImageProcStep*) override {}
  void ImgExportProgressCallback(std::u16string*, void*) override {}

 private:
  EventLog& log_;
};

class FakeOpenQueue final : public VRMovieOpenQueueSettings {
 public:
  explicit FakeOpenQueue(EventLog& log) : log_(log) {}
  void SetKrxSdkFunc(const KrxSdkFunc&) override { log_.events.push_back("queue.sdk"); }
  void SetProcessorCapability(VRProcessorCapability* capability) override {
    log_.events.push_back("queue.capability");
    log_.queueCapability = capability;
  }
  void SetProcessor(std::int32_t processor) override {
    log_.events.push_back("queue.processor");
    log_.queueProcessor = processor;
  }

 private:
  EventLog& log_;
};

inline VRAppControlNeighbours RecordingNeighbours(EventLog& log) {
  VRAppControlNeighbours n;
  // Logged as "probe", but the object made is a real, default-constructed capability and not a
  // fake.
  n.makeProcessorCapability = [&log] {
    log.events.push_back("probe");
    return std::make_unique<VRProcessorCapability>();
  };
  n.makeUsageSurvey = [&log](VRAppControl& owner) {
    log.events.push_back("survey");
    return std::make_unique<FakeSurvey>(log, owner);
  };
  n.makeClipList = [&log](VRAppControl&) {
    log.events.push_back("clipList");
    return std::make_shared<FakeClipList>(log);
  };
  n.makeExportImage = [&log](VRAppControl&) {
    log.events.push_back("exportImage");
    return std::make_unique<FakeExportImage>(log);
  };
  n.makeExportVideo = [&log](VRAppControl&) {
    log.events.push_back("exportVideo");
    return std::make_unique<FakeExportVideo>(log);
  };
  // Made once, here, and kept alive by the lambda's shared pointer. Each call returns the same raw
  // pointer, which stays valid while a copy of that function exists.
  auto queue = std::make_shared<FakeOpenQueue>(log);
  n.movieOpenQueue = [queue] { return queue.get(); };
  // The real function, not a recording one.
  n.productVersion = GetProductVersionText;
  return n;
}

class FakeLayout final : public VRLayoutSource {
 public:
  FakeLayout() {
    // The rectangle is 1600 wide (1610 - 10) and 900 high (920 - 20). `placement` is public, so a
    // test can change it before the layout is asked for.
    placement.length = 44;
    placement.showCmd = 3;
    placement.left = 10;
    placement.top = 20;
    placement.right = 1610;
    placement.bottom = 920;
  }
  bool GetMainWindowPlacement(VRWindowPlacement& out) override {
    out = placement;
    return true;
  }
  VRPaneExtent GetPaneExtent(VRPane pane) override {
    switch (pane) {
      case VRPane::Setting:
        return {true, 320, 300};
      case VRPane::CategorizeList:
        return {true, 0, 280};
      case VRPane::MetaData:
        return {false, 0, 200};
    }
    // Reached only for a pane value that has no case above.
    return {};
  }
  // Every splitter except the right one reports shut.
  bool IsSplitterShut(VRSplitter splitter) override { return splitter != VRSplitter::Right; }
  VRWindowPlacement placement;
};
