#pragma once
// The program's control images: ".png" and ".tif" files in the folder "res"
// beside the program file, decoded into premultiplied 32-bit images with
// alpha and drawn alpha-blended. Main thread only.
#include <QIcon>
#include <QImage>
#include <QString>

#include <string>
#include <string_view>

// "<resource folder>/<name>"; empty for an empty name, and empty while the
// resource folder is unknown (the program's own path cannot be read), so a
// caller never gets a path outside the program's folder. The folder is
// worked out once and kept; while it is empty it is worked out again on
// every call.
std::u16string GetResFolderFilePath(std::u16string_view fileName);

// The resource folder in use, without a trailing slash; empty when unknown.
std::string VRResFolder();
// Points the resource folder elsewhere (tests and tools that do not run
// from the program's folder, whose images lie in build/bin/res); an empty
// folder goes back to "<program folder>/res".
void VRSetResFolder(std::string_view folder);

// An image file decoded 1:1 into a premultiplied ARGB image of the file's
// own size; a null image when the file cannot be read or decoded.
QImage DecodeImageFile(const QString& path);

// Loads the resource image `fileName` (found with GetResFolderFilePath)
// into `image`. A file that cannot be decoded leaves `image` as it was and
// answers false.
bool LoadResImage(std::u16string_view fileName, QImage& image);

// The UTF-16 path as a QString.
QString PathToQString(std::u16string_view path);

// The program's icon (icon resource 1002), "Halvista.png" of the resource
// folder; a null icon when it cannot be read.
QIcon VRProgramIcon();
