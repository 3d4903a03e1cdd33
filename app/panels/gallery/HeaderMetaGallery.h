#pragma once
// The header and metadata panes drawn to PNG files for the gallery, each
// over models of its own at the gallery's screen factor. True when the
// file was written.
#include <QString>

bool RenderHeaderPane(const QString& file);
bool RenderMetaDataPane(const QString& file);
