#pragma once
// Small desktop services: the wait cursor, the folder picker, opening a web
// page or document with the desktop's handler, and the stock message icons.
#include <QIcon>
#include <QString>

#include <functional>

class QWidget;

namespace hlx::ui {

// Shows the wait cursor over the whole application for its scope; nested
// holders stack.
class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  bool shown_ = false;
};

// Waits until `waitFor` reports the end (it is given the longest time in
// milliseconds it may block and answers true once what is waited for has
// happened). On the GUI thread the window stays alive meanwhile: the wait
// cursor shows, painting and posted work (a worker's message, a report) go
// on, only the user's input waits for the end, so nothing the user does
// re-enters the waiting code. Off the GUI thread it simply blocks.
void WaitResponsively(const std::function<bool(int milliseconds)>& waitFor);

// The folder picker: true and `chosen` set when the user picked a folder,
// false and `chosen` empty when cancelled.
bool PickFolder(QWidget* parent, const QString& title, const QString& initialFolder, QString& chosen);

// Opens a URL (web page or local file) with the desktop's default handler;
// false when the text is not a valid URL or no handler took it.
bool OpenUrl(const QString& url);

enum class StockIcon { Information, Warning, Error };
// The style's icon of that kind; a null icon without an application.
QIcon StockIconOf(StockIcon kind);

}  // namespace hlx::ui
