#pragma once
// What the usage survey reads of the application controller that owns it,
// as an interface of the survey's own: the controller implements it and
// hands itself to the survey's factory, so the survey names no controller.
class AppModel;
struct VRProcessorCapability;

class VRUsageSurveyOwner {
 public:
  // The application model; null when there is none.
  virtual AppModel* SurveyAppModel() const = 0;
  // The processor probe; null when there is none.
  virtual const VRProcessorCapability* SurveyProcessorCapability() const = 0;

 protected:
  ~VRUsageSurveyOwner() = default;
};
