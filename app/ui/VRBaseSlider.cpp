/*
 * Converts a range, a position and a limit into track and thumb rectangles, and a pixel back into
 * a position. Setters store raw values, then Validate bounds them before Redraw, which a subclass
 * can override. Rectangles are computed on demand: TrackLength feeds TrackRect, both feed
 * PointOfPosition, and ThumbRect is laid around that point. UpdateMetrics has to run when the
 * scale factors change, because the rest reads the sizes it stored.
 */
#include "app/ui/VRBaseSlider.h"

#include "platform/ui/Dpi.h"

#include <algorithm>

using hlx::ui::ScaleRounded;
using hlx::ui::ScaleTruncated;

void VRBaseSlider::SetRange(std::int32_t range) {
  range_ = range;
  Validate();
  Redraw();
}

void VRBaseSlider::SetPosition(std::int32_t position) {
  position_ = position;
  Validate();
  Redraw();
}

void VRBaseSlider::SetLimit(std::int32_t limit) {
  limit_ = limit;
  Validate();
  Redraw();
}

// Both values are stored before validating, so the position is measured against the new range.
// Going from range 100 to 200 with position 150, a separate SetPosition first would cut 150 to
// 100; this keeps it if the limit allows.
void VRBaseSlider::SetRangeAndPosition(std::int32_t range, std::int32_t position) {
  range_ = range;
  position_ = position;
  Validate();
  Redraw();
}

int VRBaseSlider::Margin() const {
  const bool narrow = mode == kVRSliderPositionBar || mode == kVRSliderNarrowMargin;
  return ScaleRounded(narrow ? kBaseNarrowMargin : kBaseMargin, horizontalFactor_);
}

void VRBaseSlider::UpdateMetrics(double horizontalFactor, double verticalFactor) {
  horizontalFactor_ = horizontalFactor;
  verticalFactor_ = verticalFactor;
  thumbWidth_ = ScaleRounded(kBaseThumbWidth, horizontalFactor);
  // An even width splits exactly around the centre: 23 becomes 24, 12 on each side.
  if (thumbWidth_ % 2 != 0) ++thumbWidth_;
  thumbHeight_ = ScaleRounded(kBaseThumbHeight, verticalFactor);
  trackHeight_ = ScaleRounded(kBaseTrackHeight, verticalFactor);
  metric1_ = ScaleRounded(kBaseMetric1, horizontalFactor);
  metric2_ = ScaleRounded(kBaseMetric2, verticalFactor);
  barInset_ = ScaleTruncated(kBaseBarInset, horizontalFactor);
  // Scaled from the doubled base, because barInset_ is already truncated: at factor 1.2 this is
  // 19, not 2 * 9 = 18.
  twiceBarInset_ = ScaleTruncated(2 * kBaseBarInset, horizontalFactor);
  emptyRangeX_ = ScaleTruncated(kBaseEmptyRangeX, horizontalFactor);
  centreX_ = ScaleTruncated(kBaseCentreX, horizontalFactor);
  extraWidth = ScaleRounded(kBaseExtraWidth, horizontalFactor);
}

int VRBaseSlider::TrackLength() const {
  const int width = ClientRect().Width();
  if (mode == kVRSliderPositionBar) return width - drawnThumbWidth - twiceBarInset_;
  return width - 3 * Margin() - drawnThumbWidth / 2;
}

VRSliderRect VRBaseSlider::TrackRect() const {
  const VRSliderRect client = ClientRect();
  VRSliderRect track;
  track.left = client.left + (mode == kVRSliderPositionBar ? drawnThumbWidth / 2 + barInset_ : Margin());
  track.right = track.left + TrackLength();
  track.top = client.top + (client.Height() - trackHeight_) / 2;
  track.bottom = track.top + trackHeight_;
  return track;
}

VRSliderPoint VRBaseSlider::PointOfPosition(std::int32_t position) const {
  const VRSliderRect track = TrackRect();
  VRSliderPoint point;
  point.y = (track.top + track.bottom) / 2;
  if (range_ < 1) {
    point.x = emptyRangeX_;
    return point;
  }
  const int length = TrackLength();
  // A window too narrow for a track puts every position where 0 would be.
  const std::int64_t along = length < 1 ? 0 : static_cast<std::int64_t>(length) * position / range_;
  point.x = static_cast<int>(track.left + along + (mode == kVRSliderPositionBar ? 0 : Margin()));
  return point;
}

std::int32_t VRBaseSlider::PositionOfPoint(VRSliderPoint point) const {
  const int length = TrackLength();
  // Also guards the division and the clamp below: the track's right edge is its left plus this
  // length, and std::clamp needs ordered bounds.
  if (length < 1) return 0;
  const VRSliderRect track = TrackRect();
  std::int64_t x = std::clamp(point.x, track.left, track.right);
  if (mode == kVRSliderPositionBar) x -= thumbWidth_ / 2;
  // In the standard mode at factor 1, with a 300 px client and range 100, x 145 gives (145 - 10) *
  // 100 / 270 = 50. The product is 64-bit because a large range would overflow 32 bits.
  const std::int64_t position = (x - Margin()) * range_ / length;
  // Half a thumb wider than its image, the position bar's left end would
  // otherwise give a position below 0.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(position, 0, std::max(range_, 0)));
}

VRSliderRect VRBaseSlider::ThumbRect() const {
  const VRSliderPoint centre = PointOfPosition(position_);
  VRSliderRect thumb;
  thumb.left = centre.x - thumbWidth_ / 2;
  thumb.top = centre.y - thumbHeight_ / 2;
  thumb.right = thumb.left + thumbWidth_;
  thumb.bottom = thumb.top + thumbHeight_;
  return thumb;
}

VRSliderRect VRBaseSlider::FocusRect() const {
  VRSliderRect rect = ClientRect();
  rect.left += 2;
  rect.top += 2;
  rect.right -= 2;
  rect.bottom -= 2;
  return rect;
}

// Negatives go first so that the caps can't pull the position below 0. Range 100, limit 40 and
// position 70 leave 40; the 70 is not remembered, so raising the limit later doesn't restore it.
void VRBaseSlider::Validate() {
  if (range_ < 0) range_ = 0;
  if (position_ < 0) position_ = 0;
  if (limit_ < 0) limit_ = 0;
  if (position_ > range_) position_ = range_;
  if (position_ > limit_) position_ = limit_;
}

VRSliderRect VRBaseSlider::ClientRect() const { return window_ ? window_->SliderClientRect() : VRSliderRect{}; }

bool VRBaseSlider::PointInRect(VRSliderPoint point, const VRSliderRect* rect) const {
  if (!rect) return false;
  return point.x >= rect->left && point.x < rect->right && point.y >= rect->top && point.y < rect->bottom;
}
