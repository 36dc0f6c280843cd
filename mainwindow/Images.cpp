/*
 * Draws every image the main window uses with QPainter at run time instead of loading image files.
 * Draw picks a picture for each image-list index on a 32-unit square, and the Draw* functions
 * below do the same for single icons. Paint turns any such drawing function into a QIcon with a
 * pixmap per requested size, each in an off state and an on state. MainImage caches each index's
 * icon in a static array on first request, the program, plug-in and default-button icons are built
 * once into statics, and tray frames are painted anew on every call.
 */
#include "mainwindow/Images.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace stowlark {

namespace {

// All drawings use coordinates in a 32-by-32 square; Paint scales the painter so the same
// coordinates fill any pixmap size, e.g. a 16-pixel pixmap gets scale 0.5.
constexpr int Size = 32;

const QColor Outline(40, 40, 40);
const QColor Green(30, 150, 50);
const QColor Red(200, 40, 40);
const QColor Blue(40, 90, 190);
const QColor Yellow(240, 200, 40);
const QColor Grey(150, 150, 150);

// Round caps and joins keep line ends and corners soft at small sizes.
QPen Stroke(const QColor& c, double width = 2) {
    return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A sheet of paper with a folded corner.
void Page(QPainter& p, const QColor& paper) {
    // The top-right corner is cut from (20,2) to (26,8); the polyline after it draws the fold
    // crease.
    QPolygonF sheet({{6, 2}, {20, 2}, {26, 8}, {26, 30}, {6, 30}});
    p.setPen(Stroke(Outline, 1.5));
    p.setBrush(paper);
    p.drawPolygon(sheet);
    p.drawPolyline(QPolygonF({{20, 2}, {20, 8}, {26, 8}}));
}

// One grey line every 4 units, from and to included when they fall on the step: 8 to 12 gives
// lines at 8 and 12, 8 to 26 gives five lines at 8, 12, 16, 20 and 24.
void TextLines(QPainter& p, int from, int to) {
    p.setPen(Stroke(Grey, 1.5));
    for (int y = from; y <= to; y += 4) p.drawLine(10, y, 22, y);
}

void Disc(QPainter& p, const QColor& c) {
    // The outline is a darker shade of the fill colour.
    p.setPen(Stroke(c.darker(130), 1.5));
    p.setBrush(c);
    p.drawEllipse(QRectF(3, 3, 26, 26));
}

// The bold glyph is centred in the rectangle where, at a fixed pixel size.
void Letter(QPainter& p, const QString& text, const QColor& c, int pixelSize, QRectF where) {
    QFont f("DejaVu Sans");
    f.setBold(true);
    f.setPixelSize(pixelSize);
    p.setFont(f);
    p.setPen(c);
    p.drawText(where, Qt::AlignCenter, text);
}

void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& c) {
    p.setPen(Stroke(c, 3));
    p.drawLine(from, to);
    // d is the unit direction of the shaft and n its perpendicular; the head's tip lies 4 units
    // past to and its base 4 units back, 10 units wide. For (12,16) to (26,16): d=(1,0), n=(0,1),
    // tip (30,16), base corners (22,21) and (22,11).
    const QPointF d = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
    const QPointF n(-d.y(), d.x());
    p.setBrush(c);
    p.setPen(Stroke(c, 1));
    p.drawPolygon(QPolygonF({to + d * 4, to - d * 4 + n * 5, to - d * 4 - n * 5}));
}

// Each case paints over the transparent, already scaled pixmap.
void Draw(QPainter& p, int index) {
    switch (index) {
    case ImgConfigActive:
        Page(p, Qt::white);
        TextLines(p, 8, 12);
        p.setPen(Stroke(Green, 3.5));
        p.drawPolyline(QPolygonF({{10, 20}, {15, 25}, {24, 14}}));
        break;
    case ImgConfigInactive:
        Page(p, QColor(225, 225, 225));
        TextLines(p, 8, 12);
        p.setPen(Stroke(Red, 3.5));
        p.drawLine(11, 17, 21, 27);
        p.drawLine(21, 17, 11, 27);
        break;
    case ImgGroup: {
        p.setPen(Stroke(QColor(150, 110, 20), 1.5));
        p.setBrush(QColor(250, 210, 90));
        p.drawPolygon(QPolygonF({{2, 8}, {12, 8}, {15, 11}, {30, 11}, {30, 27}, {2, 27}}));
        p.setBrush(QColor(255, 228, 130));
        p.drawPolygon(QPolygonF({{2, 14}, {30, 14}, {30, 27}, {2, 27}}));
        break;
    }
    case ImgError:
        Disc(p, Red);
        p.setPen(Stroke(Qt::white, 3.5));
        p.drawLine(11, 11, 21, 21);
        p.drawLine(21, 11, 11, 21);
        break;
    case ImgWarning:
        p.setPen(Stroke(QColor(150, 110, 0), 1.5));
        p.setBrush(Yellow);
        p.drawPolygon(QPolygonF({{16, 3}, {30, 28}, {2, 28}}));
        Letter(p, "!", Qt::black, 18, QRectF(0, 9, 32, 20));
        break;
    case ImgRefresh: {
        p.setPen(Stroke(Blue, 3));
        p.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree: two 150-degree arcs from 30 and 210 degrees leave
        // gaps after 0 and 180 degrees, where the triangles at the right and left ends act as
        // arrow heads.
        p.drawArc(QRectF(6, 6, 20, 20), 30 * 16, 150 * 16);
        p.drawArc(QRectF(6, 6, 20, 20), 210 * 16, 150 * 16);
        p.setBrush(Blue);
        p.setPen(Stroke(Blue, 1));
        p.drawPolygon(QPolygonF({{2, 16}, {10, 16}, {6, 21}}));
        p.drawPolygon(QPolygonF({{22, 16}, {30, 16}, {26, 11}}));
        break;
    }
    case ImgExit:
        p.setPen(Stroke(Outline, 1.5));
        p.setBrush(QColor(170, 120, 70));
        p.drawRect(QRectF(4, 3, 14, 26));
        Arrow(p, {12, 16}, {26, 16}, Red);
        break;
    case ImgStart:
        p.setPen(Stroke(Green.darker(130), 1.5));
        p.setBrush(Green);
        p.drawPolygon(QPolygonF({{8, 4}, {28, 16}, {8, 28}}));
        break;
    case ImgAbout:
        Disc(p, Blue);
        Letter(p, "i", Qt::white, 20, QRectF(0, 0, 32, 32));
        break;
    case ImgHelp:
        Disc(p, Blue);
        Letter(p, "?", Qt::white, 20, QRectF(0, 0, 32, 32));
        break;
    case ImgSwitch:
        Arrow(p, {4, 11}, {24, 11}, Blue);
        Arrow(p, {28, 21}, {8, 21}, Green);
        break;
    case ImgProgram: {
        p.setPen(Stroke(Outline, 1.5));
        p.setBrush(Grey);
        // Eight teeth, one every 45 degrees, each a 6-by-8 rectangle 7 to 15 units above the
        // centre (16,16); save and restore undo the translate and rotate so each tooth starts from
        // the unrotated painter.
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(16, 16);
            p.rotate(i * 45);
            p.drawRect(QRectF(-3, -15, 6, 8));
            p.restore();
        }
        p.drawEllipse(QRectF(6, 6, 20, 20));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(12, 12, 8, 8));
        break;
    }
    case ImgGlobalLog:
        Page(p, Qt::white);
        TextLines(p, 8, 26);
        break;
    case ImgButtons:
        p.setPen(Stroke(Outline, 1.5));
        p.setBrush(QColor(210, 210, 230));
        // Three 8-wide buttons at x = 3, 12 and 21.
        for (int i = 0; i < 3; ++i) p.drawRoundedRect(QRectF(3 + i * 9, 10, 8, 12), 2, 2);
        break;
    case ImgFont: Letter(p, "A", Blue, 28, QRectF(0, 0, 32, 32)); break;
    case ImgDescriptions:
        Page(p, Qt::white);
        Letter(p, "T", Outline, 16, QRectF(6, 4, 20, 18));
        TextLines(p, 22, 26);
        break;
    case ImgPanels:
        p.setPen(Stroke(Outline, 1.5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2, 4, 28, 24));
        p.setBrush(QColor(120, 160, 220));
        p.drawRect(QRectF(2, 4, 28, 5));
        p.drawLine(12, 9, 12, 28);
        p.drawLine(21, 9, 21, 28);
        break;
    case ImgOptions:
        Page(p, Qt::white);
        p.setPen(Stroke(QColor(200, 120, 20), 4));
        p.drawLine(12, 24, 24, 10);
        p.setPen(Stroke(Outline, 2));
        p.drawLine(10, 27, 12, 24);
        break;
    case ImgHide:
        p.setPen(Stroke(Outline, 1.5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3, 5, 26, 20));
        p.setPen(Stroke(Blue, 4));
        p.drawLine(9, 20, 23, 20);
        break;
    case ImgHomepage:
        Disc(p, QColor(90, 160, 220));
        p.setPen(Stroke(Qt::white, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(10, 3, 12, 26));
        p.drawLine(3, 16, 29, 16);
        break;
    case ImgMenuItem:
        p.setPen(Qt::NoPen);
        p.setBrush(Grey);
        p.drawEllipse(QRectF(12, 12, 8, 8));
        break;
    default: break;
    }
}

// The drawing at each size it is asked for; drawings are made on a 32-pixel square. A menu
// item that is checked shows its image on a highlighted square (the icon's "on" state).
QIcon Paint(void (*draw)(QPainter&, int), int arg, std::initializer_list<int> sizes = {Size}) {
    // Each size gets two pixmaps, Off and On, so ProgramIcon's four sizes give eight.
    QIcon icon;
    for (const int size : sizes)
        for (const QIcon::State state : {QIcon::Off, QIcon::On}) {
            QPixmap pixmap(size, size);
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            // Maps 32 drawing units onto size pixels.
            p.scale(size / double(Size), size / double(Size));
            if (state == QIcon::On) {
                p.setPen(Stroke(Blue, 2));
                p.setBrush(QColor(190, 215, 250));
                p.drawRoundedRect(QRectF(1, 1, 30, 30), 5, 5);
            }
            draw(p, arg);
            // Painting is ended before the pixmap is handed to the icon.
            p.end();
            icon.addPixmap(pixmap, QIcon::Normal, state);
        }
    return icon;
}

// A plug with two pins and its cable.
void DrawPlug(QPainter& p, int) {
    p.setPen(Stroke(Outline, 1.5));
    p.setBrush(QColor(200, 200, 210));
    p.drawRect(QRectF(10, 5, 4, 7));
    p.drawRect(QRectF(18, 5, 4, 7));
    p.setBrush(QColor(60, 60, 70));
    p.drawRoundedRect(QRectF(7, 12, 18, 10), 3, 3);
    p.setPen(Stroke(QColor(60, 60, 70), 3));
    p.setBrush(Qt::NoBrush);
    // The path is built by a lambda called in place; the cable leaves the plug body's bottom at
    // (16,22) and curves to the lower right.
    p.drawPath([] {
        QPainterPath cable(QPointF(16, 22));
        cable.cubicTo(QPointF(16, 30), QPointF(26, 26), QPointF(28, 30));
        return cable;
    }());
}

// A blank button face: what a plug-in's button shows when its own image cannot be found.
void DrawDefaultButton(QPainter& p, int) {
    p.setPen(Stroke(Outline, 1.5));
    p.setBrush(QColor(215, 220, 230));
    p.drawRoundedRect(QRectF(4, 4, 24, 24), 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(Blue);
    p.drawEllipse(QRectF(12, 12, 8, 8));
}

// A box being filled; the frame number turns a bright wedge around it.
void DrawProgram(QPainter& p, int frame) {
    p.setPen(Stroke(QColor(90, 60, 20), 1.5));
    p.setBrush(QColor(200, 150, 80));
    p.drawRect(QRectF(5, 13, 22, 16));
    p.setBrush(QColor(230, 180, 100));
    // 32 - 10 mirrors x = 10 about the centre, so the lid's top corners are (10,6) and (22,6).
    p.drawPolygon(QPolygonF({{5, 13}, {10, 6}, {32 - 10, 6}, {27, 13}}));
    p.setPen(Stroke(Green, 3));
    p.drawLine(16, 16, 16, 25);
    p.drawLine(12, 21, 16, 25);
    p.drawLine(20, 21, 16, 25);
    // A negative frame draws the box alone, as ProgramIcon asks with -1.
    if (frame < 0) return;
    p.setPen(Stroke(Yellow, 3));
    p.setBrush(Qt::NoBrush);
    // An 80-degree arc starting at 90 - frame*90 degrees: frame 0 starts at the top, 1 at the
    // right, 2 at the bottom, 3 at the left, so the wedge steps a quarter turn clockwise per
    // frame.
    p.drawArc(QRectF(1, 1, 30, 30), (90 - frame * 90) * 16, 80 * 16);
}

}  // namespace

QIcon MainImage(int index) {
    // Out-of-range indexes return an empty icon and touch no cache entry.
    if (index < 0 || index >= ImageCount) return QIcon();
    // Each entry stays null until first asked for, then is painted once and returned as is on
    // later calls.
    static QIcon images[ImageCount];
    if (images[index].isNull()) images[index] = Paint(Draw, index);
    return images[index];
}

QIcon ProgramIcon() {
    // Built on the first call only, in four sizes for the window, tray and About box.
    static const QIcon icon = Paint(DrawProgram, -1, {16, 32, 48, 64});
    return icon;
}

QIcon PluginGlyph() {
    static const QIcon icon = Paint(DrawPlug, 0);
    return icon;
}

QIcon DefaultButtonGlyph() {
    static const QIcon icon = Paint(DrawDefaultButton, 0);
    return icon;
}

QIcon TrayFrame(int frame) {
    // Folds any integer, negatives included, into 0 to TrayFrameCount - 1: with 4 frames, -1 gives
    // ((-1 % 4) + 4) % 4 = 3 and 5 gives 1. Frames are not cached, so every call paints again.
    return Paint(DrawProgram, ((frame % TrayFrameCount) + TrayFrameCount) % TrayFrameCount);
}

}  // namespace stowlark
