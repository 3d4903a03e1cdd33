/*
 * Finds image files in one resource folder and decodes them into a single pixel format. A file
 * name goes through GetResFolderFilePath, PathToQString and DecodeImageFile in turn, and an empty
 * path or null image ends the load. The folder lives in one shared state, where an override set by
 * VRSetResFolder wins over the folder worked out from the program's path.
 */
#include "app/ui/VRResourceImages.h"

#include "platform/dynlib/DynamicLibrary.h"
#include "platform/text/Text.h"

#include <QImageReader>
#include <QPainter>
#include <QPixmap>

namespace {

struct ResFolderState {
  std::string folder;    // worked out from the program's path
  std::string override;  // set by VRSetResFolder
};

ResFolderState& State() {
  static ResFolderState state;
  return state;
}

const std::string& ResolvedFolder() {
  ResFolderState& state = State();
  // The override leaves the cached folder alone, so clearing it brings that one back.
  if (!state.override.empty()) return state.override;
  if (state.folder.empty()) {
    const std::string program = hlx::dynlib::ProgramFolder();
    // A program folder of "/" gives "/res" rather than "//res".
    if (!program.empty()) state.folder = (program == "/" ? std::string() : program) + "/res";
  }
  return state.folder;
}

}  // namespace

std::string VRResFolder() { return ResolvedFolder(); }

void VRSetResFolder(std::string_view folder) {
  // Trailing slashes go because GetResFolderFilePath adds its own: "/a/res//" becomes "/a/res". A
  // lone "/" is kept, as an empty value would mean no override.
  std::string value(folder);
  while (value.size() > 1 && value.back() == '/') value.pop_back();
  State().override = std::move(value);
}

std::u16string GetResFolderFilePath(std::u16string_view fileName) {
  if (fileName.empty()) return {};
  const std::string& folder = ResolvedFolder();
  if (folder.empty()) return {};
  std::u16string path = hlx::text::Utf8ToUtf16(folder);
  path.push_back(u'/');
  path.append(fileName);
  return path;
}

QString PathToQString(std::u16string_view path) {
  // The QString copies the characters, so the view need only last for the call.
  return QString(reinterpret_cast<const QChar*>(path.data()), static_cast<qsizetype>(path.size()));
}

QImage DecodeImageFile(const QString& path) {
  if (path.isEmpty()) return {};
  QImageReader reader(path);
  const QImage decoded = reader.read();  // the first frame
  if (decoded.isNull()) return {};
  // Drawn 1:1 into a fresh transparent image, as every loader here does, so
  // the result is premultiplied ARGB whatever the file held.
  QImage image(decoded.size(), QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  // A new QImage holds undefined pixels; without the fill, transparent parts of the picture would
  // blend with them.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.drawImage(0, 0, decoded);
  painter.end();
  return image;
}

bool LoadResImage(std::u16string_view fileName, QImage& image) {
  const std::u16string path = GetResFolderFilePath(fileName);
  if (path.empty()) return false;
  QImage decoded = DecodeImageFile(PathToQString(path));
  if (decoded.isNull()) return false;
  image = std::move(decoded);
  return true;
}

QIcon VRProgramIcon() {
  QImage image;
  if (!LoadResImage(u"Halvista.png", image)) return {};
  return QIcon(QPixmap::fromImage(image));
}
