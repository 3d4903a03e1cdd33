// Makes the control images of the resource folder:  ui_make_res_images OUT
// Plain artwork of our own, drawn with QPainter at the sizes the controls
// are laid out for: shapes on a transparent ground with soft edges. One
// table names every file with its size and drawing; the extension chooses
// the format (".tif" through Qt's TIFF plug-in, ".png"). Any file that
// cannot be written fails the run, so a build never ships half a folder.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

using Draw = std::function<void(QPainter&, const QRectF&)>;

struct ResImage {
  const char* name;
  int width;
  int height;
  Draw draw;
};

// The palette of the dark panels.
const QColor kThumbFace(214, 214, 214);
const QColor kThumbEdge(120, 120, 120);
const QColor kThumbGrip(96, 96, 96);
const QColor kDisabledFace(112, 112, 112);
const QColor kDisabledEdge(80, 80, 80);
const QColor kTrack(100, 100, 100);
const QColor kDisabledTrack(72, 72, 72);
const QColor kActiveTrack(0, 150, 230);
const QColor kInPoint(250, 200, 40);
const QColor kOutPoint(250, 120, 40);
const QColor kShotMark(90, 200, 90);
const QColor kEventMark(230, 70, 70);

// A slider thumb: a rounded body with a pointer at its foot and three grip
// lines.
Draw Thumb(QColor face, QColor edge, QColor grip) {
  return [=](QPainter& p, const QRectF& r) {
    QPainterPath body;
    const qreal w = r.width();
    const qreal h = r.height();
    body.moveTo(3, 1.5);
    body.lineTo(w - 3, 1.5);
    body.quadTo(w - 1.5, 1.5, w - 1.5, 3);
    body.lineTo(w - 1.5, h - 8);
    body.lineTo(w / 2, h - 1.5);
    body.lineTo(1.5, h - 8);
    body.lineTo(1.5, 3);
    body.quadTo(1.5, 1.5, 3, 1.5);
    body.closeSubpath();
    p.setPen(QPen(edge, 1.0));
    p.setBrush(face);
    p.drawPath(body);
    p.setPen(QPen(grip, 1.0));
    for (int i = -1; i <= 1; ++i) {
      const qreal x = w / 2 + 3.0 * i;
      p.drawLine(QPointF(x, 6), QPointF(x, h - 11));
    }
  };
}

// A track piece: the bar 5 px high in the middle of 7, rounded at the
// outer end of a cap.
enum class Cap { kLeft, kMiddle, kRight };
Draw TrackPiece(QColor colour, Cap cap) {
  return [=](QPainter& p, const QRectF& r) {
    const QRectF bar(r.left() - (cap == Cap::kLeft ? 0 : 3), 1, r.width() + (cap == Cap::kMiddle ? 6 : 3), 5);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(bar, 2.5, 2.5);
  };
}

// In and out points: a bracket with a foot, open towards the range it
// starts or ends.
Draw Bracket(QColor colour, bool opensRight) {
  return [=](QPainter& p, const QRectF& r) {
    QPainterPath path;
    const qreal w = r.width();
    const qreal h = r.height();
    const qreal stem = opensRight ? 1.5 : w - 1.5;
    const qreal tip = opensRight ? w - 1 : 1;
    path.moveTo(tip, 1.5);
    path.lineTo(stem, 1.5);
    path.lineTo(stem, h - 1.5);
    path.lineTo(tip, h - 1.5);
    p.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
  };
}

Draw Triangle(QColor colour) {
  return [=](QPainter& p, const QRectF& r) {
    QPainterPath path;
    path.moveTo(0.5, 0.5);
    path.lineTo(r.width() - 0.5, 0.5);
    path.lineTo(r.width() / 2, r.height() - 0.5);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(path);
  };
}

Draw Diamond(QColor colour) {
  return [=](QPainter& p, const QRectF& r) {
    QPainterPath path;
    path.moveTo(r.width() / 2, 0.5);
    path.lineTo(r.width() - 0.5, r.height() / 2);
    path.lineTo(r.width() / 2, r.height() - 0.5);
    path.lineTo(0.5, r.height() / 2);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(path);
  };
}

const ResImage kImages[] = {
    // Sliders.
    {"SldMiniDragbar_n.tif", 23, 25, Thumb(kThumbFace, kThumbEdge, kThumbGrip)},
    {"SldMiniDragbar_g.tif", 23, 25, Thumb(kDisabledFace, kDisabledEdge, kDisabledEdge)},
    {"SldBackL_n.tif", 4, 7, TrackPiece(kTrack, Cap::kLeft)},
    {"SldBackL_g.tif", 4, 7, TrackPiece(kDisabledTrack, Cap::kLeft)},
    {"SldBackM_n.tif", 8, 7, TrackPiece(kTrack, Cap::kMiddle)},
    {"SldBackM_g.tif", 8, 7, TrackPiece(kDisabledTrack, Cap::kMiddle)},
    {"SldBackR_n.tif", 4, 7, TrackPiece(kTrack, Cap::kRight)},
    {"SldBackR_g.tif", 4, 7, TrackPiece(kDisabledTrack, Cap::kRight)},
    {"SldBack1L_n.tif", 4, 7, TrackPiece(kActiveTrack, Cap::kLeft)},
    {"SldBack1M_n.tif", 8, 7, TrackPiece(kActiveTrack, Cap::kMiddle)},
    {"img_inPoint.tif", 7, 13, Bracket(kInPoint, true)},
    {"img_outPoint.tif", 7, 13, Bracket(kOutPoint, false)},
    {"ShotMark.tif", 7, 7, Triangle(kShotMark)},
    {"EventMark.tif", 7, 7, Diamond(kEventMark)},
};

QByteArray FormatOf(const QString& name) {
  const QString suffix = QFileInfo(name).suffix().toLower();
  if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff")) return "tiff";
  if (suffix == QLatin1String("png")) return "png";
  return {};
}

bool Write(const QDir& out, const ResImage& entry) {
  QImage image(entry.width, entry.height, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return false;
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  entry.draw(painter, QRectF(0, 0, entry.width, entry.height));
  painter.end();

  const QString name = QString::fromLatin1(entry.name);
  const QByteArray format = FormatOf(name);
  if (format.isEmpty()) {
    std::fprintf(stderr, "ui_make_res_images: no format for %s\n", entry.name);
    return false;
  }
  QImageWriter writer(out.filePath(name), format);
  if (!writer.write(image.convertToFormat(QImage::Format_ARGB32))) {
    std::fprintf(stderr, "ui_make_res_images: cannot write %s: %s\n", entry.name,
                 writer.errorString().toLocal8Bit().constData());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ui_make_res_images OUT\n");
    return 2;
  }
  // The image plug-ins are found through the application's library paths.
  QCoreApplication app(argc, argv);
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!QDir().mkpath(out.absolutePath())) {
    std::fprintf(stderr, "ui_make_res_images: cannot make the folder %s\n", argv[1]);
    return 1;
  }
  for (const ResImage& entry : kImages)
    if (!Write(out, entry)) return 1;
  return 0;
}
