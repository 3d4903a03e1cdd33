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

// One row of the table: a file name whose extension picks the format, a size in pixels and the
// drawing. Write calls draw with a painter on a clear image and a rectangle that starts at (0, 0),
// so the drawings may use width and height directly as right and bottom edges.
struct ResImage {
  const char* name;
  int width;
  int height;
  Draw draw;
};

// The palette of the dark panels.
const QColor kThumbFace(214, 214, 214);
// These colours must stay above kImages. Globals of one source file are initialised from top to
// bottom, and the table passes the colours on by value while it is being built.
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
  // The lambda captures by value, so the drawing stays usable after this function has returned.
  // The other functions here that return a Draw rely on the same.
  return [=](QPainter& p, const QRectF& r) {
    QPainterPath body;
    const qreal w = r.width();
    const qreal h = r.height();
    body.moveTo(3, 1.5);
    body.lineTo(w - 3, 1.5);
    body.quadTo(w - 1.5, 1.5, w - 1.5, 3);
    // The straight sides end 8 above the foot, and the point reaches down to h - 1.5. For the 23 x
    // 25 thumb the sides stop at 17 and the tip lies at (11.5, 23.5).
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
      // Lines stand 3 px apart around the middle: at width 23 they are at 8.5, 11.5 and 14.5. They
      // run from 6 to h - 11, which ends them 3 px above the start of the pointer. An image less
      // than 18 high would turn them upside down.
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
    // The side that meets another piece is pushed 3 px out of the image, farther than the 2.5
    // radius, so its rounding is cut off and the pieces join without a notch. A left cap 4 wide
    // draws from 0 to 7, a right cap from -3 to 4, and a middle 8 wide from -3 to 11.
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
    // The stem stands on the closed side and both feet run from it to tip. In a 7 px image the in
    // point has its stem at 1.5 and its feet end at 6; the out point has them at 5.5 and 1.
    const qreal stem = opensRight ? 1.5 : w - 1.5;
    const qreal tip = opensRight ? w - 1 : 1;
    path.moveTo(tip, 1.5);
    path.lineTo(stem, 1.5);
    path.lineTo(stem, h - 1.5);
    path.lineTo(tip, h - 1.5);
    // Square caps lengthen the feet by half the pen width, and the miter join keeps the two
    // corners sharp.
    p.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
  };
}

// Points downwards, with its tip in the middle of the bottom edge. A 7 x 7 mark has its corners at
// (0.5, 0.5), (6.5, 0.5) and (3.5, 6.5).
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

// Joins the middles of the four sides, each moved in by 0.5, so the soft edge is not cut off by
// the image border.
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

// A corner mark of the mini-map: two strokes meeting at the corner given
// by the signs (-1 left or top, +1 right or bottom).
Draw Corner(QColor colour, int sx, int sy) {
  return [=](QPainter& p, const QRectF& r) {
    // The corner lies 1 px inside the image, half the pen's width, so the full stroke is visible.
    const qreal x = sx < 0 ? 1 : r.width() - 1;
    const qreal y = sy < 0 ? 1 : r.height() - 1;
    p.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    QPainterPath path;
    // Subtracting the sign times 6 makes both strokes run inwards. In a 10 x 10 image (-1, -1)
    // gives the corner (1, 1) with ends at (1, 7) and (7, 1); (1, 1) gives (9, 9) with ends at (9,
    // 3) and (3, 9).
    path.moveTo(x, y - sy * 6);
    path.lineTo(x, y);
    path.lineTo(x - sx * 6, y);
    // No brush is set here: the new painter that Write makes starts without one, so the open path
    // is stroked and not filled.
    p.drawPath(path);
  };
}

Draw Cross(QColor colour) {
  return [=](QPainter& p, const QRectF& r) {
    // Flat 2 px strokes through the middle, ending 1 px short of each side. In a 10 x 10 image
    // both are centred on 5 and cover whole pixels, so they stay crisp.
    p.setPen(QPen(colour, 2.0));
    p.drawLine(QPointF(r.width() / 2, 1), QPointF(r.width() / 2, r.height() - 1));
    p.drawLine(QPointF(1, r.height() / 2), QPointF(r.width() - 1, r.height() / 2));
  };
}

// A round badge with a mark inside: the list view's status icons.
enum class Mark { kTick, kCross, kDot, kRing, kBang, kNumber };
// The number matters for kNumber alone; the other marks ignore it. White marks are drawn over the
// coloured disc, so the disc has to come first.
Draw Badge(QColor colour, Mark mark, int number = 0) {
  return [=](QPainter& p, const QRectF& r) {
    const QRectF disc = r.adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(disc);
    p.setPen(QPen(QColor(255, 255, 255), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF c = disc.center();
    // All marks are measured in quarters of the disc's width, so they grow with the icon. A 16 px
    // icon has a disc of 14 and k = 3.5.
    const qreal k = disc.width() / 4;
    switch (mark) {
      case Mark::kTick:
        // Three points make the tick: for a 16 px icon about (4.5, 8), (6.8, 10.8) and (11.5,
        // 5.2). The low point lies left of the middle, which makes the right arm the longer one.
        p.drawPolyline(QPolygonF({c + QPointF(-k, 0), c + QPointF(-k / 3, k * 0.8), c + QPointF(k, -k * 0.8)}));
        break;
      case Mark::kCross:
        p.drawLine(c + QPointF(-k, -k), c + QPointF(k, k));
        p.drawLine(c + QPointF(-k, k), c + QPointF(k, -k));
        break;
      case Mark::kDot:
        // The brush was switched off above for the line marks, so the filled dot has to set it
        // again.
        p.setBrush(QColor(255, 255, 255));
        p.drawEllipse(c, k / 2, k / 2);
        break;
      case Mark::kRing:
        p.drawEllipse(c, k, k);
        break;
      case Mark::kBang:
        p.drawLine(c + QPointF(0, -k * 1.2), c + QPointF(0, k * 0.3));
        // A single point drawn with the round-capped pen becomes a dot as wide as the stroke, 1.6
        // px.
        p.drawPoint(c + QPointF(0, k * 1.1));
        break;
      case Mark::kNumber: {
        // One bar per step of four, then the remainder as dots: no font.
        for (int i = 0; i <= number / 4 && i < 4; ++i)
          p.drawLine(c + QPointF(-k + i * k * 0.6, -k), c + QPointF(-k + i * k * 0.6, k));
        break;
      }
    }
  };
}

// A file type or lens tag: a rounded box with a coloured band.
Draw Tag(QColor band, int stripes) {
  return [=](QPainter& p, const QRectF& r) {
    p.setPen(QPen(QColor(190, 190, 190), 1.0));
    p.setBrush(QColor(72, 72, 72));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
    p.setPen(Qt::NoPen);
    p.setBrush(band);
    // Shares out the width between margins of 3 px; stripes is a divisor and must be at least 1.
    // For a 30 px tag, three stripes get 8 each and one gets 24.
    const qreal w = (r.width() - 6) / stripes;
    // Each stripe is drawn 1 px narrower than its share, so neighbours stay apart: with three
    // stripes they start at 3.5, 11.5 and 19.5 and are 7 wide.
    for (int i = 0; i < stripes; ++i) p.drawRect(QRectF(3 + i * w + 0.5, r.height() / 2 - 2, w - 1, 4));
  };
}

Draw TwoCircles(QColor colour) {
  return [=](QPainter& p, const QRectF& r) {
    p.setPen(QPen(colour, 1.6));
    p.setBrush(Qt::NoBrush);
    // The diameter follows from the height, and the circles are pushed to the two sides. In a 30 x
    // 14 image d is 10, so they cover 2 to 12 and 18 to 28. An image narrower than 2 * d + 4 would
    // make them overlap.
    const qreal d = r.height() - 4;
    p.drawEllipse(QRectF(2, 2, d, d));
    p.drawEllipse(QRectF(r.width() - 2 - d, 2, d, d));
  };
}

// The program's icon: two lenses side by side on a dark rounded square.
void ProgramIcon(QPainter& p, const QRectF& r) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 40, 40));
  p.drawRoundedRect(r.adjusted(1, 1, -1, -1), r.width() / 6, r.width() / 6);
  // Everything is a share of the width, so the icon can be made at another size without new
  // numbers. At 32 px the lenses are about 11.5 wide, the left from 3.2 to 14.7 and the right from
  // 17.3 to 28.8.
  const qreal d = r.width() * 0.36;
  const qreal y = (r.height() - d) / 2;
  p.setBrush(QColor(0, 150, 230));
  p.drawEllipse(QRectF(r.width() * 0.1, y, d, d));
  p.setBrush(QColor(245, 107, 0));
  p.drawEllipse(QRectF(r.width() * 0.9 - d, y, d, d));
}

// The white-balance picker cursor: a dropper tilted 45 degrees with its tip
// at the lower left corner (the hot spot), a dark outline so it shows on
// light and dark pictures; `bulb` fills the squeeze bulb.
Draw Picker(QColor bulb) {
  // The rectangle is ignored: the measures below are fixed and fit the 32 px image listed in
  // kCursors.
  return [=](QPainter& p, const QRectF&) {
    p.save();
    // Moves the origin to the dropper's tip. This point must equal the hot spot given in kCursors,
    // 2 and 29, or clicks would land beside the tip.
    p.translate(2, 29);
    // With y pointing down, a negative angle turns the x axis up to the right. The dropper is 36
    // long, so its far end comes to about (27.5, 3.5), still inside the image.
    p.rotate(-45);
    const QPen outline(QColor(20, 20, 20), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(outline);
    // Tip and glass tube along +x from the hot spot.
    QPainterPath tube;
    tube.moveTo(0, 0);
    tube.lineTo(6, -2);
    tube.lineTo(22, -2);
    tube.lineTo(22, 2);
    tube.lineTo(6, 2);
    tube.closeSubpath();
    p.setBrush(QColor(235, 235, 235));
    p.drawPath(tube);
    // Collar and bulb.
    p.setBrush(QColor(90, 90, 90));
    p.drawRect(QRectF(22, -4, 4, 8));
    p.setBrush(bulb);
    // Starts where the collar ends, at 26, and is slightly wider than it, 9 against 8. This is the
    // one part whose colour tells the normal cursor from the clicked one.
    p.drawRoundedRect(QRectF(26, -4.5, 10, 9), 4, 4);
    p.restore();
  };
}

const QColor kGuide(236, 236, 236);
const QColor kGuideDim(170, 170, 170);

// ---- The view-control bar: transport, trim, LUT, full-view, mute and
// resize buttons in four states (normal, rollover, clicked, greyed), the
// time strip and the position thumb.
enum class BarState { kNormal, kHover, kPressed, kGreyed };
using Glyph = void (*)(QPainter&, const QRectF&);

// The default branch covers kNormal, so a state added to the enum without a case of its own would
// look normal.
QColor BarFaceOf(BarState s) {
  switch (s) {
    case BarState::kHover: return QColor(92, 92, 92);
    case BarState::kPressed: return QColor(0, 120, 215);
    case BarState::kGreyed: return QColor(56, 56, 56);
    default: return QColor(72, 72, 72);
  }
}
// Hover and pressed share white ink; their faces alone tell them apart.
QColor BarInkOf(BarState s) {
  switch (s) {
    case BarState::kHover:
    case BarState::kPressed: return QColor(255, 255, 255);
    case BarState::kGreyed: return QColor(110, 110, 110);
    default: return QColor(220, 220, 220);
  }
}

// A rounded face in the state's colours with the glyph in its ink; a lit
// face (a switch that is on) is blue whatever the state but greyed.
Draw BarButton(BarState s, Glyph glyph, bool lit = false) {
  return [=](QPainter& p, const QRectF& r) {
    QColor face = BarFaceOf(s);
    // A greyed button keeps its grey face even when lit. Otherwise hover gives the lighter blue,
    // while normal and pressed give the same blue, which is also the pressed face of an unlit
    // button.
    if (lit && s != BarState::kGreyed) face = s == BarState::kHover ? QColor(20, 140, 235) : QColor(0, 120, 215);
    p.setPen(QPen(QColor(100, 100, 100), 1.0));
    p.setBrush(face);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    const QColor ink = BarInkOf(s);
    // The glyph starts with both pen and brush in the ink, so by default it is filled and
    // outlined. Glyphs that need something else change it themselves: GlyphPause drops the pen and
    // GlyphFullView the brush.
    p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(ink);
    glyph(p, r);
  };
}

// The centre given is that of the bounding box, and h is the length of the upright side. The width
// is 0.85 of it, so 12 gives 10.2 and 16 gives 13.6. The outline of the current pen adds 0.9 px on
// every side in the bar buttons.
void TriangleAt(QPainter& p, QPointF c, qreal h, bool right) {
  const qreal w = h * 0.85;
  QPainterPath t;
  if (right) {
    t.moveTo(c.x() - w / 2, c.y() - h / 2);
    t.lineTo(c.x() + w / 2, c.y());
    t.lineTo(c.x() - w / 2, c.y() + h / 2);
  } else {
    t.moveTo(c.x() + w / 2, c.y() - h / 2);
    t.lineTo(c.x() - w / 2, c.y());
    t.lineTo(c.x() + w / 2, c.y() + h / 2);
  }
  t.closeSubpath();
  p.drawPath(t);
}
// Only the height's middle is taken from c; the horizontal place is x alone, so callers pass c.x()
// plus an offset.
void BarAt(QPainter& p, qreal x, QPointF c, qreal h) { p.drawLine(QPointF(x, c.y() - h / 2), QPointF(x, c.y() + h / 2)); }

// A bar with two triangles pointing to it. They are 10.2 wide but only 9 apart, so the tip of the
// second runs slightly into the first and the two read as one sign. GlyphMoveEnd uses the same
// offsets with the signs reversed.
void GlyphMoveFront(QPainter& p, const QRectF& r) {
  const QPointF c = r.center();
  BarAt(p, c.x() - 9, c, 12);
  TriangleAt(p, c + QPointF(-2, 0), 12, false);
  TriangleAt(p, c + QPointF(7, 0), 12, false);
}
// A single triangle with the bar behind it, at its base; that tells a step from the jump in
// GlyphMoveFront, where the bar stands at the tips. GlyphForward is the mirror image.
void GlyphBackward(QPainter& p, const QRectF& r) {
  const QPointF c = r.center();
  TriangleAt(p, c + QPointF(-2, 0), 12, false);
  BarAt(p, c.x() + 6, c, 12);
}
// Moved 1 px to the right, because a triangle centred by its box looks too far left: most of its
// area lies near the base.
void GlyphPlay(QPainter& p, const QRectF& r) { TriangleAt(p, r.center() + QPointF(1, 0), 16, true); }
void GlyphPause(QPainter& p, const QRectF& r) {
  const QPointF c = r.center();
  // Without an outline the bars are exactly 4 wide, from -6 to -2 and from 2 to 6, and the gap
  // between them stays 4. The 1.8 px pen would narrow it to 2.2.
  p.setPen(Qt::NoPen);
  p.drawRect(QRectF(c.x() - 6, c.y() - 8, 4, 16));
  p.drawRect(QRectF(c.x() + 2, c.y() - 8, 4, 16));
}
void GlyphForward(QPainter& p, const QRectF& r) {
  const QPointF c = r.center();
  BarAt(p, c.x() - 6, c, 12);
  TriangleAt(p, c + QPointF(2, 0), 12, true);
}
void GlyphMoveEnd(QPainter& p, const QRectF& r) {
  const QPointF c = r.center();
  TriangleAt(p, c + QPointF(-7, 0), 12, true);
  TriangleAt(p, c + QPointF(2, 0), 12, true);
  BarAt(p, c.x() + 9, c, 12);
}
// A bracket 6 wide and 14 high, open to the right. GlyphOut swaps the signs of x and so opens to
// the left, matching the in and out marks that Bracket draws for the slider.
void GlyphIn(QPainter& p, const QRectF& r) {
  const QPointF c = r.center();
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(QPolygonF({c + QPointF(3, -7), c + QPointF(-3, -7), c + QPointF(-3, 7), c + QPointF(3, 7)}));
}
void GlyphOut(QPainter& p, const QRectF& r) {
  const QPointF c = r.center();
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(QPolygonF({c + QPointF(-3, -7), c + QPointF(3, -7), c + QPointF(3, 7), c + QPointF(-3, 7)}));
}

// Capital letters and the digits the bar needs, as strokes in a box 6
// wide and 10 high, drawn at `origin` (top-left) and `scale`.
void StrokeText(QPainter& p, QPointF origin, qreal scale, const char* text) {
  // Letters are drawn as lines because text from QPainter needs the fonts of a QGuiApplication,
  // and main creates only a QCoreApplication.
  p.setBrush(Qt::NoBrush);
  qreal x = origin.x();
  // Turns box units into image points. It captures x by reference, so after each advance the same
  // coordinates describe the next character's box.
  auto at = [&](qreal u, qreal v) { return QPointF(x + u * scale, origin.y() + v * scale); };
  for (const char* c = text; *c; ++c) {
    switch (*c) {
      case 'F': p.drawPolyline(QPolygonF({at(5, 0), at(0, 0), at(0, 10)})); p.drawLine(at(0, 5), at(4, 5)); break;
      case 'U': p.drawPolyline(QPolygonF({at(0, 0), at(0, 8), at(1.5, 10), at(3.5, 10), at(5, 8), at(5, 0)})); break;
      case 'L': p.drawPolyline(QPolygonF({at(0, 0), at(0, 10), at(5, 10)})); break;
      case 'T': p.drawLine(at(0, 0), at(6, 0)); p.drawLine(at(3, 0), at(3, 10)); break;
      case '1': p.drawPolyline(QPolygonF({at(1, 2), at(3, 0), at(3, 10)})); break;
      case '2': p.drawPolyline(QPolygonF({at(0, 2), at(1.5, 0), at(3.5, 0), at(5, 2), at(5, 4), at(0, 10), at(5, 10)})); break;
      case '4': p.drawPolyline(QPolygonF({at(4, 10), at(4, 0), at(0, 7), at(5.5, 7)})); break;
      case '/': p.drawLine(at(0, 10), at(4, 0)); break;
      // A character without a drawing leaves an empty place and still moves on by 7.5, so a new
      // label may need a new case here.
      default: break;
    }
    // The advance is the character's box plus a gap: 7.5 for most, 5.5 for the slash and 5 for the
    // narrow one. StrokeWidth repeats these numbers, and both must be changed together or centred
    // text will sit off the middle.
    x += (*c == '/' ? 5.5 : *c == '1' ? 5 : 7.5) * scale;
  }
}
qreal StrokeWidth(const char* text, qreal scale) {
  qreal w = 0;
  for (const char* c = text; *c; ++c) w += (*c == '/' ? 5.5 : *c == '1' ? 5 : 7.5) * scale;
  // Takes off the gap after the last character. At scale 1 "1/2" is 5 + 5.5 + 7.5 - 1.5 = 16.5
  // wide and "FULL" is 28.5, which fits the 34 px entry. Empty text would give a negative width.
  return w - 1.5 * scale;
}
void CentredText(QPainter& p, const QRectF& r, const char* text, qreal scale) {
  const qreal w = StrokeWidth(text, scale);
  // Characters are 10 units high, so half the height is 5 * scale. "1/2" in a 34 x 16 image starts
  // at x = 17 - 8.25 = 8.75 and y = 3.
  StrokeText(p, QPointF(r.center().x() - w / 2, r.center().y() - 5 * scale), scale, text);
}
void GlyphLut(QPainter& p, const QRectF& r) {
  // Takes the colour from the pen that BarButton has set, so the text follows the state, and
  // changes the stroke from 1.8 to 1.6. At scale 1.2 the word is 25.2 wide on a button of 48.
  p.setPen(QPen(p.pen().color(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  CentredText(p, r, "LUT", 1.2);
}
void GlyphFullView(QPainter& p, const QRectF& r) {
  // A frame with arrows out to its corners: the picture at full size.
  const QPointF c = r.center();
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(c.x() - 5, c.y() - 4, 10, 8));
  // The signs pick one of the four corners, 12 to the side and 9 up or down from the middle. From
  // each corner two strokes of 4 px run back towards the frame.
  for (int sxn : {-1, 1})
    for (int syn : {-1, 1}) {
      const QPointF corner = c + QPointF(sxn * 12, syn * 9);
      p.drawLine(corner, corner - QPointF(sxn * 4, 0));
      p.drawLine(corner, corner - QPointF(0, syn * 4));
    }
}
// The outline of box and cone, from 7 left of c to 1 right of it, filled with the current brush.
// The callers move c to the left to make room for what they draw on the right.
void Speaker(QPainter& p, QPointF c) {
  QPainterPath s;
  s.moveTo(c.x() - 7, c.y() - 3);
  s.lineTo(c.x() - 4, c.y() - 3);
  s.lineTo(c.x() + 1, c.y() - 7);
  s.lineTo(c.x() + 1, c.y() + 7);
  s.lineTo(c.x() - 4, c.y() + 3);
  s.lineTo(c.x() - 7, c.y() + 3);
  s.closeSubpath();
  p.drawPath(s);
}
// The table uses this glyph for BtnMuteOff and GlyphSoundOff for BtnMuteOn, so the picture shows
// the present state of the sound and not what a click would do.
void GlyphSoundOn(QPainter& p, const QRectF& r) {
  const QPointF c = r.center() + QPointF(-1, 0);
  Speaker(p, c);
  p.setBrush(Qt::NoBrush);
  // QPainter counts arc angles in sixteenths of a degree, from three o'clock and anticlockwise.
  // Starting at -60 and spanning 120 gives a wave open to the left. The two arcs reach 6 and 10 px
  // to the right of c.
  p.drawArc(QRectF(c.x() - 2, c.y() - 4, 8, 8), -60 * 16, 120 * 16);
  p.drawArc(QRectF(c.x() - 4, c.y() - 7, 14, 14), -60 * 16, 120 * 16);
}
void GlyphSoundOff(QPainter& p, const QRectF& r) {
  const QPointF c = r.center() + QPointF(-2, 0);
  Speaker(p, c);
  // The cross lies between 4 and 9 px right of c, clear of the cone, which ends at 1.
  p.drawLine(c + QPointF(4, -3), c + QPointF(9, 3));
  p.drawLine(c + QPointF(4, 3), c + QPointF(9, -3));
}

// A resize entry's image: its size as stroked text.
Draw ScaleEntry(BarState s, const char* text) {
  // Only the text is drawn and the ground stays clear, so the entry can lie on a face of any
  // colour; the state changes nothing but the ink.
  return [=](QPainter& p, const QRectF& r) {
    p.setPen(QPen(BarInkOf(s), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    CentredText(p, r, text, 1.0);
  };
}
// The resize button's face: a rounded field with the menu's arrow at its
// right.
Draw ComboFace(BarState s) {
  return [=](QPainter& p, const QRectF& r) {
    p.setPen(QPen(QColor(100, 100, 100), 1.0));
    p.setBrush(BarFaceOf(s));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(BarInkOf(s));
    QPainterPath arrow;
    // The arrow is 6 wide and 4 high and hangs from the right edge, so it keeps its margin at any
    // width. On the 48 x 28 face it covers 39 to 45 across and 12 to 16 down.
    arrow.moveTo(r.right() - 9, r.center().y() - 2);
    arrow.lineTo(r.right() - 3, r.center().y() - 2);
    arrow.lineTo(r.right() - 6, r.center().y() + 2);
    arrow.closeSubpath();
    p.drawPath(arrow);
  };
}
// The time strip's pieces: a dark field with a light rim, rounded at the
// ends.
enum class StripPart { kLeft, kMiddle, kRight };
Draw StripPiece(StripPart part) {
  return [=](QPainter& p, const QRectF& r) {
    // Pushes an open end far enough out of the image that neither its 3 px rounding nor its rim is
    // visible. The middle piece, 8 wide, is drawn from -8 to 16, so it shows only the rim above
    // and below and can be repeated without seams.
    const qreal grow = 8;
    // All three parts use the same 0.5 inset at top and bottom, so that their rims line up when
    // the pieces are set side by side.
    const QRectF field = part == StripPart::kLeft    ? r.adjusted(0.5, 0.5, grow, -0.5)
                         : part == StripPart::kRight ? r.adjusted(-grow, 0.5, -0.5, -0.5)
                                                     : r.adjusted(-grow, 0.5, grow, -0.5);
    p.setPen(QPen(QColor(90, 90, 90), 1.0));
    p.setBrush(QColor(38, 38, 38));
    p.drawRoundedRect(field, 3, 3);
  };
}

// The clip list pane's tabs: a rounded face (blue for the chosen tab,
// grey for the others; lighter under the pointer, darker while pressed)
// with its glyph: 0 a thumbnail grid, 1 list rows, 2 "2D", 3 "3D".
Draw TabFace(int glyph, bool chosen, int state) {
  // State is used as an index into the colour arrays without a check and must be 0, 1 or 2:
  // normal, under the pointer, pressed. The arrays are static and so shared by every tab drawing.
  return [=](QPainter& p, const QRectF& r) {
    static const QColor kPlain[3] = {QColor(72, 72, 72), QColor(92, 92, 92), QColor(56, 56, 56)};
    static const QColor kChosen[3] = {QColor(0, 120, 215), QColor(20, 140, 235), QColor(0, 96, 172)};
    p.setPen(QPen(chosen ? QColor(0, 150, 230) : QColor(104, 104, 104), 1.0));
    p.setBrush(chosen ? kChosen[state] : kPlain[state]);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    const QColor ink = chosen ? QColor(255, 255, 255) : QColor(200, 200, 200);
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF c = r.center();
    auto at = [&](qreal x, qreal y) { return QPointF(c.x() + x, c.y() + y); };
    switch (glyph) {
      case 0:
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        for (int row = 0; row < 2; ++row)
          for (int col = 0; col < 2; ++col) p.drawRect(QRectF(c.x() - 8 + col * 9, c.y() - 7 + row * 8, 7, 6));
        break;
      case 1:
        for (int row = 0; row < 3; ++row) {
          p.drawPoint(at(-8, -5 + row * 5));
          p.drawLine(at(-4, -5 + row * 5), at(8, -5 + row * 5));
        }
        break;
      // Any glyph number other than 0, 1 and 2 ends up as "3D", so a new tab picture needs a case
      // of its own above.
      default: {
        // The digit, then a D.
        if (glyph == 2)
          p.drawPolyline(QPolygonF({at(-9, -3), at(-7.5, -5), at(-4.5, -5), at(-3, -3), at(-3, -1.5), at(-9, 5),
                                    at(-3, 5)}));
        else
          p.drawPolyline(QPolygonF({at(-9, -5), at(-3, -5), at(-6, -0.5), at(-4, -0.5), at(-3, 1), at(-3, 3.5),
                                    at(-4.5, 5), at(-9, 5)}));
        // The first point is repeated at the end, because a polyline does not close itself.
        p.drawPolyline(QPolygonF({at(1, -5), at(1, 5), at(5, 5), at(8, 2.5), at(8, -2.5), at(5, -5), at(1, -5)}));
        break;
      }
    }
  };
}

// Endings name the state: _n normal, _r under the pointer, _c clicked, _g greyed. Rows made by
// macros take colours in brackets of their own, so that QColor face with (80, 80, 80) becomes
// QColor(80, 80, 80) and its commas do not split the argument. In the format tiles one picture is
// 34 wide and starts at (66 - 34) / 2 = 16; two are 22 wide with a gap of 4 and start at 9 and 35.
// Names must be unique, as a later file would replace an earlier one.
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
    // Mini-map marks.
    {"GuideIconLeftTop_n.tif", 10, 10, Corner(kGuide, -1, -1)},
    {"GuideIconLeftBottom_n.tif", 10, 10, Corner(kGuide, -1, 1)},
    {"GuideIconRightTop_n.tif", 10, 10, Corner(kGuide, 1, -1)},
    {"GuideIconRightBottom_n.tif", 10, 10, Corner(kGuide, 1, 1)},
    {"GuideIconCenter_n.tif", 10, 10, Cross(kGuide)},
    {"GuideIconLeftTop_g.tif", 10, 10, Corner(kGuideDim, -1, -1)},
    {"GuideIconLeftBottom_g.tif", 10, 10, Corner(kGuideDim, -1, 1)},
    {"GuideIconRightTop_g.tif", 10, 10, Corner(kGuideDim, 1, -1)},
    {"GuideIconRightBottom_g.tif", 10, 10, Corner(kGuideDim, 1, 1)},
    {"GuideIconCenter_g.tif", 10, 10, Cross(kGuideDim)},
    // List view icons.
    {"ES_VR_compatible.png", 16, 16, Badge(QColor(60, 160, 80), Mark::kTick)},
    {"ES_VR_Incompatible.png", 16, 16, Badge(QColor(150, 60, 60), Mark::kCross)},
    {"ES_VR_applied.png", 16, 16, Badge(QColor(0, 120, 215), Mark::kDot)},
    {"ES_VR_not_applied.png", 16, 16, Badge(QColor(110, 110, 110), Mark::kRing)},
    {"ES_VR_param_0.png", 16, 16, Badge(QColor(0, 120, 215), Mark::kNumber, 0)},
    {"ES_VR_param_1.png", 16, 16, Badge(QColor(0, 120, 215), Mark::kNumber, 1)},
    {"ES_VR_param_2.png", 16, 16, Badge(QColor(0, 120, 215), Mark::kNumber, 2)},
    {"ES_VR_param_3.png", 16, 16, Badge(QColor(0, 120, 215), Mark::kNumber, 3)},
    {"ES_VR_param_4.png", 16, 16, Badge(QColor(0, 120, 215), Mark::kNumber, 4)},
    {"ES_VR_param_5.png", 16, 16, Badge(QColor(0, 120, 215), Mark::kNumber, 5)},
    {"ES_VR_param_6.png", 16, 16, Badge(QColor(0, 120, 215), Mark::kNumber, 6)},
    {"ES_VR_param_7.png", 16, 16, Badge(QColor(0, 120, 215), Mark::kNumber, 7)},
    {"ES_VR_param_8.png", 16, 16, Badge(QColor(0, 120, 215), Mark::kNumber, 8)},
    {"ES_VR_param_9.png", 16, 16, Badge(QColor(0, 120, 215), Mark::kNumber, 9)},
    {"ES_VR_param_10.png", 16, 16, Badge(QColor(0, 120, 215), Mark::kNumber, 10)},
    {"ES_VR_param_11.png", 16, 16, Badge(QColor(0, 120, 215), Mark::kNumber, 11)},
    {"ES_VR_param_12.png", 16, 16, Badge(QColor(0, 120, 215), Mark::kNumber, 12)},
    {"FileType_RAW.png", 30, 14, Tag(QColor(230, 150, 40), 3)},
    {"FileType_MP4.png", 30, 14, Tag(QColor(0, 150, 230), 2)},
    {"FileType_JPEG.png", 30, 14, Tag(QColor(90, 200, 90), 1)},
    {"Status_Warning.png", 16, 16, Badge(QColor(230, 160, 0), Mark::kBang)},
    {"LensType_DUAL_FISHEYE.png", 30, 14, TwoCircles(QColor(220, 220, 220))},
    // The clip list pane's tabs: the chosen ("On") and the plain set of each.
#define HLX_TAB_SET(base, glyph)                                               \
    {base "On_n.png", 40, 28, TabFace(glyph, true, 0)},                       \
    {base "On_r.png", 40, 28, TabFace(glyph, true, 1)},                       \
    {base "On_c.png", 40, 28, TabFace(glyph, true, 2)},                       \
    {base "_n.png", 40, 28, TabFace(glyph, false, 0)},                        \
    {base "_r.png", 40, 28, TabFace(glyph, false, 1)},                        \
    {base "_c.png", 40, 28, TabFace(glyph, false, 2)},
    HLX_TAB_SET("TabFileView_Thumbnail", 0)
    HLX_TAB_SET("TabFileView_List", 1)
    HLX_TAB_SET("TabFileView_2D", 2)
    HLX_TAB_SET("TabFileView_3D", 3)
#undef HLX_TAB_SET
    // The program's icon (icon resource 1002).
    {"Halvista.png", 32, 32, ProgramIcon},
    // Clip cell placeholders while a clip has no thumbnail yet: a film frame
    // with a play mark for movies, a framed landscape for stills.
    {"Thumbnail_General_Movie.png", 48, 36,
     [](QPainter& p, const QRectF& r) {
       p.setPen(Qt::NoPen);
       p.setBrush(QColor(120, 120, 120));
       p.drawRoundedRect(r.adjusted(1, 3, -1, -3), 3, 3);
       p.setBrush(QColor(84, 84, 84));
       for (int i = 0; i < 5; ++i) {
         // Spreads five holes evenly with their middles from 5 to width - 5: at 48 px they start
         // at 3, 12.5, 22, 31.5 and 41. The same x serves the rows at the top and at the bottom.
         const qreal x = 5 + i * (r.width() - 10) / 4 - 2;
         p.drawRect(QRectF(x, 5, 4, 3));
         p.drawRect(QRectF(x, r.height() - 8, 4, 3));
       }
       QPainterPath play;
       // Reaches 5 to the left and 8 to the right of the middle, which balances the heavier base;
       // at 48 x 36 it covers 19 to 32 across and 11 to 25 down.
       play.moveTo(r.width() / 2 - 5, r.height() / 2 - 7);
       play.lineTo(r.width() / 2 + 8, r.height() / 2);
       play.lineTo(r.width() / 2 - 5, r.height() / 2 + 7);
       play.closeSubpath();
       p.setBrush(QColor(200, 200, 200));
       p.drawPath(play);
     }},
    {"Thumbnail_General_Still.png", 48, 36,
     [](QPainter& p, const QRectF& r) {
       // Inset by 2 so that the 2 px outline stays inside the image. All later points are measured
       // from this frame, which covers (2, 2) to (46, 34).
       const QRectF frame = r.adjusted(2, 2, -2, -2);
       p.setPen(QPen(QColor(160, 160, 160), 2.0));
       p.setBrush(QColor(110, 110, 110));
       p.drawRoundedRect(frame, 2, 2);
       p.setPen(Qt::NoPen);
       p.setBrush(QColor(210, 210, 210));
       // The sun, radius 4 around (37, 10), is drawn before the hills, so they would cover it if
       // the two met.
       p.drawEllipse(QPointF(frame.right() - 9, frame.top() + 8), 4, 4);
       QPainterPath hills;
       // The hills keep 2 px away from the frame's sides and bottom so that they do not paint over
       // its rim. The peaks are at (16, 14) and (32, 19), with the valley between them at (26,
       // 24).
       hills.moveTo(frame.left() + 2, frame.bottom() - 2);
       hills.lineTo(frame.left() + 14, frame.top() + 12);
       hills.lineTo(frame.left() + 24, frame.bottom() - 10);
       hills.lineTo(frame.left() + 30, frame.top() + 17);
       hills.lineTo(frame.right() - 2, frame.bottom() - 2);
       hills.closeSubpath();
       p.setBrush(QColor(180, 180, 180));
       p.drawPath(hills);
     }},
    // The settings content: check boxes, the reset and eyedropper buttons
    // (normal, rollover, clicked, greyed) and the output-format tiles.
    {"CHeckBox_Off.tif", 18, 18,
     [](QPainter& p, const QRectF& r) {
       p.setPen(QPen(QColor(170, 170, 170), 1.2));
       p.setBrush(QColor(48, 48, 48));
       // Box, radius and pen width are the same as in the checked image, so the box does not move
       // or change size when it is switched.
       p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), 2.5, 2.5);
     }},
    {"CHeckBox_On.tif", 18, 18,
     [](QPainter& p, const QRectF& r) {
       p.setPen(QPen(QColor(0, 150, 230), 1.2));
       p.setBrush(QColor(0, 120, 215));
       p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), 2.5, 2.5);
       p.setPen(QPen(QColor(255, 255, 255), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
       p.setBrush(Qt::NoBrush);
       // The tick's points are fixed pixels for the 18 x 18 image and do not follow r, so another
       // size would need new points.
       p.drawPolyline(QPolygonF({QPointF(4.5, 9.5), QPointF(7.5, 12.5), QPointF(13.5, 5.5)}));
     }},
// A small rounded button face with a glyph, in the colours of one state.
#define HLX_SETTINGS_BUTTON(face, ink, glyph)                                  \
  [](QPainter& p, const QRectF& r) {                                           \
    p.setPen(QPen(QColor(110, 110, 110), 1.0));                                \
    p.setBrush(QColor face);                                                   \
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);                 \
    p.setPen(QPen(QColor ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)); \
    p.setBrush(Qt::NoBrush);                                                   \
    const QPointF c = r.center();                                              \
    glyph                                                                      \
  }
// Reset: a circular arrow.
#define HLX_RESET_GLYPH                                                        \
  p.drawArc(QRectF(c.x() - 5, c.y() - 5, 10, 10), 60 * 16, 280 * 16);          \
  p.drawLine(c + QPointF(2.5, -4.3), c + QPointF(5.5, -6.5));                  \
  p.drawLine(c + QPointF(2.5, -4.3), c + QPointF(5.8, -2.0));
// Eyedropper: a slanted tube with a bulb.
#define HLX_SPUIT_GLYPH                                                        \
  p.drawLine(c + QPointF(-5, 5), c + QPointF(2, -2));                          \
  p.setBrush(p.pen().color());                                                 \
  p.drawEllipse(c + QPointF(4, -4), 2.6, 2.6);
    {"BtnReset_n.tif", 36, 20, HLX_SETTINGS_BUTTON((80, 80, 80), (230, 230, 230), HLX_RESET_GLYPH)},
    {"BtnReset_r.tif", 36, 20, HLX_SETTINGS_BUTTON((100, 100, 100), (255, 255, 255), HLX_RESET_GLYPH)},
    {"BtnReset_c.tif", 36, 20, HLX_SETTINGS_BUTTON((0, 120, 215), (255, 255, 255), HLX_RESET_GLYPH)},
    {"BtnReset_g.tif", 36, 20, HLX_SETTINGS_BUTTON((60, 60, 60), (120, 120, 120), HLX_RESET_GLYPH)},
    {"BtnSpuit_n.tif", 36, 20, HLX_SETTINGS_BUTTON((80, 80, 80), (230, 230, 230), HLX_SPUIT_GLYPH)},
    {"BtnSpuit_r.tif", 36, 20, HLX_SETTINGS_BUTTON((100, 100, 100), (255, 255, 255), HLX_SPUIT_GLYPH)},
    {"BtnSpuit_c.tif", 36, 20, HLX_SETTINGS_BUTTON((0, 120, 215), (255, 255, 255), HLX_SPUIT_GLYPH)},
    {"BtnSpuit_g.tif", 36, 20, HLX_SETTINGS_BUTTON((60, 60, 60), (120, 120, 120), HLX_SPUIT_GLYPH)},
// The settings pane's export button: a wide rounded face in the accent
// colour, its text drawn by the button.
#define HLX_SPECIAL_BUTTON(face, rim)                                          \
  [](QPainter& p, const QRectF& r) {                                           \
    p.setPen(QPen(QColor rim, 1.0));                                           \
    p.setBrush(QColor face);                                                   \
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);                 \
  }
    {"SpecialBtn_n.tif", 230, 32, HLX_SPECIAL_BUTTON((0, 110, 200), (40, 140, 225))},
    {"SpecialBtn_r.tif", 230, 32, HLX_SPECIAL_BUTTON((20, 135, 230), (90, 175, 245))},
    {"SpecialBtn_c.tif", 230, 32, HLX_SPECIAL_BUTTON((0, 85, 160), (20, 110, 190))},
    {"SpecialBtn_g.tif", 230, 32, HLX_SPECIAL_BUTTON((72, 72, 72), (90, 90, 90))},
// Output-format tiles: a face in the state's colours with the projection's
// picture: one or two domes for 180 degrees, one or two screens for the
// theater; two for the stereo (3D) outputs.
#define HLX_FORMAT_TILE(face, ink, count, dome)                                \
  [](QPainter& p, const QRectF& r) {                                           \
    p.setPen(QPen(QColor(120, 120, 120), 1.0));                                \
    p.setBrush(QColor face);                                                   \
    p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);                 \
    p.setPen(QPen(QColor ink, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)); \
    p.setBrush(Qt::NoBrush);                                                   \
    const qreal w = (count) == 1 ? 34 : 22;                                    \
    const qreal gap = 4;                                                       \
    qreal x = (r.width() - (count) * w - ((count) - 1) * gap) / 2;             \
    for (int i = 0; i < (count); ++i, x += w + gap) {                          \
      if (dome) {                                                              \
        p.drawArc(QRectF(x, 18, w, w), 0, 180 * 16);                           \
        p.drawLine(QPointF(x, 18 + w / 2), QPointF(x + w, 18 + w / 2));        \
      } else {                                                                 \
        p.drawRect(QRectF(x, 22, w, w * 9 / 16));                              \
      }                                                                        \
    }                                                                          \
  }
#define HLX_FORMAT_SET(base, count, dome)                                                               \
    {base "_normal_n.png", 66, 64, HLX_FORMAT_TILE((72, 72, 72), (200, 200, 200), count, dome)},       \
    {base "_normal_r.png", 66, 64, HLX_FORMAT_TILE((92, 92, 92), (236, 236, 236), count, dome)},       \
    {base "_normal_c.png", 66, 64, HLX_FORMAT_TILE((0, 100, 180), (255, 255, 255), count, dome)},      \
    {base "_normal_g.png", 66, 64, HLX_FORMAT_TILE((56, 56, 56), (110, 110, 110), count, dome)},       \
    {base "_selected_n.png", 66, 64, HLX_FORMAT_TILE((0, 120, 215), (255, 255, 255), count, dome)},    \
    {base "_selected_r.png", 66, 64, HLX_FORMAT_TILE((20, 140, 235), (255, 255, 255), count, dome)},   \
    {base "_selected_c.png", 66, 64, HLX_FORMAT_TILE((0, 100, 180), (255, 255, 255), count, dome)},    \
    {base "_selected_g.png", 66, 64, HLX_FORMAT_TILE((40, 70, 100), (130, 130, 130), count, dome)},
    HLX_FORMAT_SET("ExportType_2D_180deg", 1, true)
    HLX_FORMAT_SET("ExportType_2D_Theater", 1, false)
    HLX_FORMAT_SET("ExportType_3D_180deg", 2, true)
    HLX_FORMAT_SET("ExportType_3D_Theater", 2, false)
#undef HLX_FORMAT_SET
#undef HLX_FORMAT_TILE
#undef HLX_SPUIT_GLYPH
#undef HLX_RESET_GLYPH
#undef HLX_SETTINGS_BUTTON
// The view-control bar.
#define HLX_BAR_SET(base, w, h, glyph, lit)                                    \
    {base "_n.tif", w, h, BarButton(BarState::kNormal, glyph, lit)},          \
    {base "_r.tif", w, h, BarButton(BarState::kHover, glyph, lit)},           \
    {base "_c.tif", w, h, BarButton(BarState::kPressed, glyph, lit)},         \
    {base "_g.tif", w, h, BarButton(BarState::kGreyed, glyph, lit)},
    HLX_BAR_SET("BtnMovefront", 56, 34, GlyphMoveFront, false)
    HLX_BAR_SET("BtnBackward", 56, 34, GlyphBackward, false)
    HLX_BAR_SET("BtnPlay", 98, 34, GlyphPlay, false)
    HLX_BAR_SET("BtnPause", 98, 34, GlyphPause, false)
    HLX_BAR_SET("BtnForward", 56, 34, GlyphForward, false)
    HLX_BAR_SET("BtnMoveEnd", 56, 34, GlyphMoveEnd, false)
    HLX_BAR_SET("BtnIn", 26, 26, GlyphIn, false)
    HLX_BAR_SET("BtnOut", 26, 26, GlyphOut, false)
    HLX_BAR_SET("CbxLutOn", 48, 28, GlyphLut, true)
    HLX_BAR_SET("CbxLutOff", 48, 28, GlyphLut, false)
    HLX_BAR_SET("Cbx100PerOff", 48, 28, GlyphFullView, false)
    HLX_BAR_SET("Cbx100PerOn", 48, 28, GlyphFullView, true)
    HLX_BAR_SET("BtnMuteOff", 25, 25, GlyphSoundOn, false)
    HLX_BAR_SET("BtnMuteOn", 25, 25, GlyphSoundOff, false)
#undef HLX_BAR_SET
#define HLX_SCALE_SET(base, text)                                              \
    {base "_n.tif", 34, 16, ScaleEntry(BarState::kNormal, text)},             \
    {base "_r.tif", 34, 16, ScaleEntry(BarState::kHover, text)},              \
    {base "_c.tif", 34, 16, ScaleEntry(BarState::kPressed, text)},            \
    {base "_g.tif", 34, 16, ScaleEntry(BarState::kGreyed, text)},
    HLX_SCALE_SET("CbxScale_FULL", "FULL")
    HLX_SCALE_SET("CbxScale_1_2", "1/2")
    HLX_SCALE_SET("CbxScale_1_4", "1/4")
#undef HLX_SCALE_SET
    {"CbxComboBtn_n.tif", 48, 28, ComboFace(BarState::kNormal)},
    {"CbxComboBtn_r.tif", 48, 28, ComboFace(BarState::kHover)},
    {"CbxComboBtn_c.tif", 48, 28, ComboFace(BarState::kPressed)},
    {"CbxComboBtn_g.tif", 48, 28, ComboFace(BarState::kGreyed)},
    // The header's mode and page buttons: a flat rounded face, lit (the
    // "On" set) in the accent colour; the disabled faces are derived.
#define HLX_TOOLBAR_FACE(face, edge)                                           \
  [](QPainter& p, const QRectF& r) {                                           \
    p.setPen(QPen(QColor edge, 1.0));                                          \
    p.setBrush(QColor face);                                                   \
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);                 \
  }
    {"toolbarBtn_n.tif", 70, 30, HLX_TOOLBAR_FACE((64, 64, 64), (88, 88, 88))},
    {"toolbarBtn_r.tif", 70, 30, HLX_TOOLBAR_FACE((82, 82, 82), (110, 110, 110))},
    {"toolbarBtn_c.tif", 70, 30, HLX_TOOLBAR_FACE((0, 100, 180), (0, 130, 215))},
    {"toolbarBtnOn_n.tif", 70, 30, HLX_TOOLBAR_FACE((0, 120, 215), (0, 150, 230))},
    {"toolbarBtnOn_r.tif", 70, 30, HLX_TOOLBAR_FACE((20, 140, 235), (60, 170, 240))},
    {"toolbarBtnOn_C.tif", 70, 30, HLX_TOOLBAR_FACE((0, 100, 180), (0, 130, 215))},
#undef HLX_TOOLBAR_FACE
    {"TimecodeDisplay_L.tif", 6, 25, StripPiece(StripPart::kLeft)},
    {"TimecodeDisplay_M.tif", 8, 25, StripPiece(StripPart::kMiddle)},
    {"TimecodeDisplay_R.tif", 4, 25, StripPiece(StripPart::kRight)},
    {"SldDragbar_n.tif", 17, 22, Thumb(kThumbFace, kThumbEdge, kThumbGrip)},
    {"SldDragbar_g.tif", 17, 22, Thumb(kDisabledFace, kDisabledEdge, kDisabledEdge)},
};

// Cursors: a PNG each, with its hot spot as the image text "HotSpot"
// ("x,y"), which the movie view reads when it makes the cursor.
struct ResCursor {
  const char* name;
  // Side of the square image in pixels.
  int size;
  // The hot spot counts in pixels from the top left corner of the image. It has to name the point
  // where the drawing puts its tip.
  int hotX;
  int hotY;
  Draw draw;
};

// Both cursors share size and hot spot, so changing from one to the other does not shift the point
// being picked.
const ResCursor kCursors[] = {
    {"Picker_N.png", 32, 2, 29, Picker(QColor(200, 200, 200))},
    {"Picker_C.png", 32, 2, 29, Picker(QColor(0, 120, 215))},
};

// Goes by the last extension without regard to case, so "a.TIF" gives "tiff". Any other extension
// gives an empty array, which Write reports as an error.
QByteArray FormatOf(const QString& name) {
  const QString suffix = QFileInfo(name).suffix().toLower();
  if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff")) return "tiff";
  if (suffix == QLatin1String("png")) return "png";
  return {};
}

// Draws one row of the table and saves it under its name in out, replacing a file already there. A
// false result ends the whole run in main.
bool Write(const QDir& out, const ResImage& entry) {
  QImage image(entry.width, entry.height, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return false;
  // The pixels of a new QImage are undefined, so it has to be cleared before drawing, or the parts
  // a shape leaves open would hold leftovers.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  entry.draw(painter, QRectF(0, 0, entry.width, entry.height));
  // The painter must let go of the image before it is converted and written below.
  painter.end();

  const QString name = QString::fromLatin1(entry.name);
  const QByteArray format = FormatOf(name);
  // Tested before the writer is made, so a name with an unknown extension leaves no file behind.
  if (format.isEmpty()) {
    std::fprintf(stderr, "ui_make_res_images: no format for %s\n", entry.name);
    return false;
  }
  // The format is passed explicitly, so the writer uses the one FormatOf chose.
  QImageWriter writer(out.filePath(name), format);
  // Drawing is done with premultiplied alpha, which suits blending; the file gets plain alpha, so
  // the colours of half-clear edge pixels are stored at their full value.
  if (!writer.write(image.convertToFormat(QImage::Format_ARGB32))) {
    std::fprintf(stderr, "ui_make_res_images: cannot write %s: %s\n", entry.name,
                 writer.errorString().toLocal8Bit().constData());
    return false;
  }
  return true;
}

// Follows the same steps as Write, with two differences: the image is square, and it carries its
// hot spot as text.
bool WriteCursor(const QDir& out, const ResCursor& entry) {
  QImage image(entry.size, entry.size, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return false;
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  entry.draw(painter, QRectF(0, 0, entry.size, entry.size));
  painter.end();
  QImage file = image.convertToFormat(QImage::Format_ARGB32);
  // The text is set on the converted image, the one that is written, and has to be there before
  // write is called. Both cursors get "2,29".
  file.setText(QStringLiteral("HotSpot"), QStringLiteral("%1,%2").arg(entry.hotX).arg(entry.hotY));
  // The format is fixed to PNG and the extension is not looked at, so the names in kCursors must
  // end in ".png" to match the content.
  QImageWriter writer(out.filePath(QString::fromLatin1(entry.name)), "png");
  if (!writer.write(file)) {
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
  // Succeeds as well when the folder exists already; missing parent folders are made too.
  if (!QDir().mkpath(out.absolutePath())) {
    std::fprintf(stderr, "ui_make_res_images: cannot make the folder %s\n", argv[1]);
    return 1;
  }
  // The first failure ends the run with status 1, and the cause has usually been printed by then.
  // Files written before it stay in the folder, so the exit status and not the folder's content
  // tells whether the set is complete.
  for (const ResImage& entry : kImages)
    if (!Write(out, entry)) return 1;
  // Cursors come from a table of their own, because their rows need a hot spot that the plain
  // images do not have.
  for (const ResCursor& entry : kCursors)
    if (!WriteCursor(out, entry)) return 1;
  return 0;
}
