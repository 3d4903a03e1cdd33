#pragma once
// The geometry of the owner-drawn horizontal slider: range, position and
// limit, the track and thumb rectangles and the mapping between positions
// and pixels. Plain C++: it knows the window only as the source of a client
// rectangle, so the rules are tested without a display. VRSlider adds the
// window, the images, the painting and the input.
#include <cstdint>
#include <limits>

// A pixel rectangle: left and top inclusive, right and bottom exclusive.
struct VRSliderRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

struct VRSliderPoint {
  int x = 0;
  int y = 0;
};

// The window whose client rectangle the geometry uses.
class VRSliderWindow {
 public:
  virtual ~VRSliderWindow() = default;
  virtual VRSliderRect SliderClientRect() const = 0;
};

// Slider modes.
enum VRSliderMode : std::int32_t {
  kVRSliderStandard = 0,
  // The movie position bar: a track with end caps, in and out points, the
  // thumb drawn at its top-left corner.
  kVRSliderPositionBar = 1,
  // The standard slider with the smaller margin.
  kVRSliderNarrowMargin = 2,
  // Centre zero: the active part runs between 81 px and the thumb.
  kVRSliderCentreZero = 3,
};

class VRBaseSlider {
 public:
  // Base sizes at 96 dpi.
  static constexpr int kBaseThumbWidth = 23;
  static constexpr int kBaseThumbHeight = 25;
  static constexpr int kBaseTrackHeight = 7;
  static constexpr int kBaseMargin = 10;
  static constexpr int kBaseNarrowMargin = 8;  // modes 1 and 2
  static constexpr int kBaseMetric1 = 9;
  static constexpr int kBaseMetric2 = 12;
  // The fixed lengths of the rules, at 96 dpi: the position bar's inset of
  // the track beside half a thumb, the point of every position while the
  // range is empty, and the centre of the centre-zero slider.
  static constexpr int kBaseBarInset = 8;
  static constexpr int kBaseEmptyRangeX = 11;
  static constexpr int kBaseCentreX = 81;
  static constexpr int kBaseExtraWidth = 8;

  VRBaseSlider() = default;
  virtual ~VRBaseSlider() = default;
  VRBaseSlider(const VRBaseSlider&) = delete;
  VRBaseSlider& operator=(const VRBaseSlider&) = delete;

  // Each setter stores the value, validates and redraws.
  virtual void SetRange(std::int32_t range);
  virtual std::int32_t GetRange() const { return range_; }
  virtual void SetPosition(std::int32_t position);
  virtual std::int32_t GetPosition() const { return position_; }
  virtual void SetLimit(std::int32_t limit);
  virtual std::int32_t GetLimit() const { return limit_; }
  virtual void SetRangeAndPosition(std::int32_t range, std::int32_t position);

  virtual int TrackLength() const;
  virtual int TrackHeight() const { return trackHeight_; }
  virtual VRSliderRect TrackRect() const;
  virtual int ThumbWidth() const { return thumbWidth_; }
  virtual int ThumbHeight() const { return thumbHeight_; }
  // Centred on the point of the position.
  virtual VRSliderRect ThumbRect() const;
  // The client rectangle 2 pixels inside.
  virtual VRSliderRect FocusRect() const;
  virtual int Metric1() const { return metric1_; }
  virtual int Metric2() const { return metric2_; }
  // While the range is below 1: x = 11 px. While the track is shorter than
  // 1 pixel every position has the point of position 0.
  virtual VRSliderPoint PointOfPosition(std::int32_t position) const;
  // Kept within 0 .. range; 0 while the track is shorter than 1 pixel.
  virtual std::int32_t PositionOfPoint(VRSliderPoint point) const;
  // Nothing here; the window repaints at once.
  virtual void Redraw() {}
  // A negative range, position or limit becomes 0; a position above the
  // range becomes the range, above the limit the limit.
  virtual void Validate();
  virtual void SetWindow(const VRSliderWindow* window) { window_ = window; }
  virtual VRSliderRect ClientRect() const;
  // Left and top inclusive, right and bottom exclusive; false without a
  // rectangle.
  virtual bool PointInRect(VRSliderPoint point, const VRSliderRect* rect) const;

  // Sets the pixel members from their base values times the factors
  // (rounded); an odd thumb width is made even.
  void UpdateMetrics(double horizontalFactor, double verticalFactor);

  std::int32_t mode = kVRSliderStandard;
  // The width the thumb was last drawn at: the scaled thumb image width in
  // mode 1, else 0. Set by the thumb drawing.
  int drawnThumbWidth = 0;
  // Added to some track pieces (8 px at the horizontal factor).
  int extraWidth = kBaseExtraWidth;

 protected:
  // 10 px, 8 px in modes 1 and 2, at the horizontal factor (rounded).
  int Margin() const;
  // The fixed lengths at the horizontal factor, truncated.
  int BarInset() const { return barInset_; }
  int EmptyRangeX() const { return emptyRangeX_; }
  int CentreX() const { return centreX_; }
  double HorizontalFactor() const { return horizontalFactor_; }
  double VerticalFactor() const { return verticalFactor_; }

  std::int32_t range_ = 100;
  std::int32_t position_ = 0;
  std::int32_t limit_ = std::numeric_limits<std::int32_t>::max();

 private:
  const VRSliderWindow* window_ = nullptr;
  int thumbWidth_ = kBaseThumbWidth;
  int thumbHeight_ = kBaseThumbHeight;
  int trackHeight_ = kBaseTrackHeight;
  int metric1_ = kBaseMetric1;
  int metric2_ = kBaseMetric2;
  int barInset_ = kBaseBarInset;
  int emptyRangeX_ = kBaseEmptyRangeX;
  int centreX_ = kBaseCentreX;
  int twiceBarInset_ = 2 * kBaseBarInset;
  double horizontalFactor_ = 1.0;
  double verticalFactor_ = 1.0;
};
