#pragma once
// The image buttons of the dark panels. BaseButton draws one of four state
// images (normal, hover, pressed, disabled) of the image set chosen by a
// state key, the caption centred over it, and a focus rectangle; it can
// toggle a checked state of its own, and its tooltip text comes from the
// tooltip owner each time the tooltip is about to show. VRSwitchButton draws
// its caption in its own colours and latches once it has been pressed.
// Clicks reach the parent through QAbstractButton's clicked signal. Main
// thread only.
#include <QAbstractButton>
#include <QColor>
#include <QImage>

#include <array>
#include <cstdint>
#include <map>
#include <string>

class QPainter;

namespace hlx::ui {
class TimerSet;
}

// Supplies a button's tooltip text when it is about to show.
class VRButtonTooltipOwner {
 public:
  virtual ~VRButtonTooltipOwner() = default;
  virtual std::u16string TooltipTextFor(const QWidget* button) = 0;
};

// The veil the owners lay over the normal image for the disabled one.
inline const QColor kVRButtonDisabledVeil = QColor(48, 48, 48, 127);

class BaseButton : public QAbstractButton {
 public:
  enum StateImage { kImageNormal = 0, kImageHover = 1, kImagePressed = 2, kImageDisabled = 3 };
  using ImageSet = std::array<QImage, 4>;
  // The hover timer's id and period.
  static constexpr std::uint32_t kHoverTimer = 0;
  static constexpr int kHoverPeriodMs = 50;

  explicit BaseButton(QWidget* parent = nullptr);
  ~BaseButton() override;

  // For the set of `stateKey` (made when missing), loads every image whose
  // file (a full path) is given and which is not loaded yet, stretched to
  // the button's current size; with an empty disabled file the disabled
  // image is the normal file under `veil`. Images keep the size they were
  // made at, so the owner sizes the button first. Repaints.
  void SetStateImages(const std::u16string& normalFile, const std::u16string& hoverFile,
                      const std::u16string& pressedFile, const std::u16string& disabledFile,
                      std::uint32_t stateKey, QColor veil);
  // Chooses the set to draw; repaints when the key changes.
  void SetImageState(std::uint32_t stateKey);
  std::uint32_t ImageState() const { return stateKey_; }
  // Kept for the owner; drawing does not use them. Repaints.
  void SetStateTextIds(std::int32_t normal, std::int32_t hover, std::int32_t pressed, std::int32_t disabled);
  std::array<std::int32_t, 4> StateTextIds() const { return textIds_; }
  // The set of a key; null when none was made.
  const ImageSet* Images(std::uint32_t stateKey) const;

  // Set by the owner.
  // 1: every click released inside the button flips the checked state.
  int checkMode = 0;
  // 0: drawn over the parent as a button, else as a toolbar item; Qt paints
  // the parent under the button either way.
  int toolbarTheme = 0;
  VRButtonTooltipOwner* tooltipOwner = nullptr;
  // Always shown, no mnemonic prefix: what Qt's tooltips do anyway.
  int tooltipStyle = 3;

  bool IsCheckedState() const { return checked_; }
  bool IsHover() const { return hover_; }
  bool IsInside() const { return inside_; }
  bool IsPressedFlag() const { return pressed_; }

 protected:
  struct ItemState {
    bool selected = false;  // held down
    bool disabled = false;
    bool focused = false;
  };
  // The image a state draws: pressed, disabled, hover, normal in that order.
  const QImage& ImageFor(const ItemState& state) const;
  virtual void DrawItem(QPainter& painter, const ItemState& state);
  virtual int FocusRectInset() const { return 2; }
  virtual void DrawFocusRect(QPainter& painter, const QRect& itemRect);

  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

  // Used by VRSwitchButton.
  bool latched_ = false;
  bool hover_ = false;

 private:
  void OnTimer(std::uint32_t id);
  QImage LoadStateImage(const std::u16string& file, const QColor* veil) const;

  std::map<std::uint32_t, ImageSet> imageSets_;
  std::uint32_t stateKey_ = 0;
  std::array<std::int32_t, 4> textIds_{};
  bool checked_ = false;
  bool inside_ = false;
  bool pressed_ = false;
  bool tracking_ = false;
  hlx::ui::TimerSet* timers_ = nullptr;
};

class VRSwitchButton : public BaseButton {
 public:
  explicit VRSwitchButton(QWidget* parent = nullptr) : BaseButton(parent) {}
  bool IsLatched() const { return latched_; }

 protected:
  // No focus rectangle; the caption in the image's rectangle.
  void DrawItem(QPainter& painter, const ItemState& state) override;
};
