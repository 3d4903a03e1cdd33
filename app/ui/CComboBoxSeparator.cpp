/*
 * Builds a drop-down list in which some rows are separators, told apart from ordinary entries by
 * their item data. Key and wheel input runs through the two free stepping functions, which pass
 * over separators, and then through SelectAsUser, which changes the index and reports it. The open
 * list is covered separately: the first showPopup puts an event filter on the list's viewport, and
 * that filter asks IsSeparator about the row under the mouse. The delegate paints the rows and
 * takes their height from the combo box.
 */
#include "app/ui/CComboBoxSeparator.h"

#include "platform/ui/Dpi.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QWheelEvent>

namespace {

constexpr int kBaseEntryHeight = 15;
constexpr int kTextLeft = 5;

}  // namespace

int VRFirstSelectableEntry(int count, const std::function<bool(int)>& isSeparator) {
  for (int i = 0; i < count; ++i)
    if (!isSeparator(i)) return i;
  return -1;
}

int VRNextSelectableEntry(int current, int step, int count, const std::function<bool(int)>& isSeparator) {
  // A zero step would test the same separator for ever. With a separator at 2, count 4 and current
  // 1, a step of 1 passes over 2 and returns 3; from current -1 the same step starts at entry 0.
  if (step == 0) return -1;
  for (int i = current + step; i >= 0 && i < count; i += step)
    if (!isSeparator(i)) return i;
  return -1;
}

// Draws the entries: separators in the grey text colour on the window
// colour, others in the highlight colours when selected.
class CComboBoxSeparator::EntryDelegate final : public QStyledItemDelegate {
 public:
  explicit EntryDelegate(CComboBoxSeparator* combo) : QStyledItemDelegate(combo), combo_(combo) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QPalette& palette = option.palette;
    const bool separator = combo_->IsSeparator(index.row());
    // A separator is painted unselected even when the view marks its row as selected.
    const bool selected = !separator && (option.state & QStyle::State_Selected);
    painter->fillRect(option.rect, selected ? palette.color(QPalette::Highlight) : palette.color(QPalette::Base));
    QColor text = palette.color(QPalette::Text);
    if (separator) text = palette.color(QPalette::Disabled, QPalette::Text);
    if (selected) text = palette.color(QPalette::HighlightedText);
    painter->setPen(text);
    painter->drawText(option.rect.adjusted(kTextLeft, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The width still follows the text; the height is replaced so that rows keep the scaled height
    // whatever the font asks for.
    size.setHeight(combo_->EntryHeight());
    return size;
  }

 private:
  CComboBoxSeparator* combo_;
};

CComboBoxSeparator::CComboBoxSeparator(QWidget* parent) : QComboBox(parent) {
  entryHeight_ = hlx::ui::ScaleTruncated(kBaseEntryHeight, hlx::ui::Dpi()->VerticalFactor());
  setItemDelegate(new EntryDelegate(this));
  // The closed control takes the taller of a list row and the font, so large fonts are not cut
  // off.
  setFixedHeight(std::max(entryHeight_, fontMetrics().height()) + 6);
}

CComboBoxSeparator::~CComboBoxSeparator() = default;

void CComboBoxSeparator::AddEntry(const QString& text, int data) { addItem(text, data); }

void CComboBoxSeparator::AddSeparator(const QString& text) {
  addItem(text, kSeparatorData);
  // Not selectable in the list either.
  if (auto* model = qobject_cast<QStandardItemModel*>(this->model()))
    if (QStandardItem* item = model->item(count() - 1)) item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
}

bool CComboBoxSeparator::IsSeparator(int index) const {
  // An index out of range yields an invalid value and so counts as no separator. An entry added
  // through AddEntry with data -1 does count as one.
  const QVariant data = itemData(index);
  return data.isValid() && data.toInt() == kSeparatorData;
}

void CComboBoxSeparator::SelectAsUser(int index) {
  // The stepping functions answer -1 when there is nowhere to go, which ends here without a
  // signal.
  if (index < 0 || index == currentIndex()) return;
  setCurrentIndex(index);
  // setCurrentIndex does not emit activated, which Qt keeps for choices by the user, so it is
  // emitted by hand.
  emit activated(index);
}

void CComboBoxSeparator::keyPressEvent(QKeyEvent* event) {
  const auto separator = [this](int i) { return IsSeparator(i); };
  switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_Home:
      SelectAsUser(VRFirstSelectableEntry(count(), separator));
      break;
    case Qt::Key_Left:
    case Qt::Key_Up:
      // With nothing selected the walk starts at -2 and ends at once, so Up and Left change
      // nothing, while Down and Right reach the first selectable entry.
      SelectAsUser(VRNextSelectableEntry(currentIndex(), -1, count(), separator));
      break;
    case Qt::Key_Right:
    case Qt::Key_Down:
      SelectAsUser(VRNextSelectableEntry(currentIndex(), 1, count(), separator));
      break;
    case Qt::Key_Minus:  // the main keyboard's and, with the keypad flag, the keypad's
      break;
    default:
      QComboBox::keyPressEvent(event);
      return;
  }
  // The six keys and both minus keys are the combo box's own.
  event->accept();
}

void CComboBoxSeparator::wheelEvent(QWheelEvent* event) {
  // Accepted before the early returns, so a turn that changes nothing does not scroll a parent
  // instead.
  event->accept();
  if (currentIndex() < 0) return;
  const int delta = event->angleDelta().y();
  if (delta == 0) return;
  // Turned towards the user: towards the end of the list.
  const int step = delta < 0 ? 1 : -1;
  // Just the sign of the turn counts: deltas of -120 and -240 both move one entry on.
  SelectAsUser(VRNextSelectableEntry(currentIndex(), step, count(), [this](int i) { return IsSeparator(i); }));
}

void CComboBoxSeparator::showPopup() {
  if (!listBox_) {
    listBox_ = new CComboSeparatorListBox(this);
    // Qt asks the filter installed last first, so this one sees the mouse before the combo box's
    // own list handling. It is installed once, as listBox_ stays set.
    view()->viewport()->installEventFilter(listBox_);
    view()->viewport()->setMouseTracking(true);
  }
  QComboBox::showPopup();
}

CComboSeparatorListBox::CComboSeparatorListBox(CComboBoxSeparator* combo) : QObject(combo), combo_(combo) {}

bool CComboSeparatorListBox::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonDblClick &&
      type != QEvent::MouseButtonRelease)
    return QObject::eventFilter(watched, event);
  if (!combo_) return type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick;
  const auto* mouse = static_cast<QMouseEvent*>(event);
  // The filter sits on the viewport, so the event position is already in the coordinates indexAt
  // expects.
  const QModelIndex index = combo_->view()->indexAt(mouse->position().toPoint());
  // Over a separator the list neither highlights nor chooses.
  if (index.isValid() && combo_->IsSeparator(index.row())) return true;
  return QObject::eventFilter(watched, event);
}
