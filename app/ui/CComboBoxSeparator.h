#pragma once
// A combo box with separator entries (item data -1) that can be neither
// chosen nor hovered: the keys and the wheel step over them, and presses
// and moves over a separator in the open list are swallowed, so the list's
// highlight stays where it was. Main thread only.
#include <QComboBox>

#include <functional>

class CComboSeparatorListBox;

// The separator stepping in plain terms: the entry to select from
// `current` in a list where `isSeparator(i)` marks separators; -1 when
// there is none that way.
int VRFirstSelectableEntry(int count, const std::function<bool(int)>& isSeparator);
int VRNextSelectableEntry(int current, int step, int count, const std::function<bool(int)>& isSeparator);

class CComboBoxSeparator : public QComboBox {
 public:
  // The item data of a separator.
  static constexpr int kSeparatorData = -1;

  explicit CComboBoxSeparator(QWidget* parent = nullptr);
  ~CComboBoxSeparator() override;

  void AddEntry(const QString& text, int data);
  void AddSeparator(const QString& text);
  bool IsSeparator(int index) const;
  // Selects an entry.
  void SetCurSel(int index) { setCurrentIndex(index); }
  // The entry height: 15 px at the vertical factor, truncated.
  int EntryHeight() const { return entryHeight_; }
  // The first drop-down hands the list to a CComboSeparatorListBox.
  void showPopup() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  class EntryDelegate;
  // Selects `index` as the user would, telling the parent.
  void SelectAsUser(int index);

  CComboSeparatorListBox* listBox_ = nullptr;  // made on the first drop-down
  int entryHeight_ = 15;
};

// Watches the open list of a CComboBoxSeparator.
class CComboSeparatorListBox : public QObject {
 public:
  explicit CComboSeparatorListBox(CComboBoxSeparator* combo);
  CComboBoxSeparator* Combo() const { return combo_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CComboBoxSeparator* combo_;
};
