#include "widgets/FormPlacement.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include <QGuiApplication>
#include <QScreen>

#include "platform/IniFile.h"

namespace stowlark {

namespace {
// The show commands of the stored placement.
constexpr int ShowNormal = 1;
constexpr int ShowMinimized = 2;
constexpr int ShowMaximized = 3;

std::optional<bool> placementStoredForTesting;

// The start of a span of the length that lies wholly inside [low, low + room), keeping the
// given start where it can; at low when the span is longer than the room.
int Inside(int start, int length, int low, int room) {
    const int64_t last = int64_t{low} + room - length;
    return static_cast<int>(std::max<int64_t>(low, std::min<int64_t>(start, last)));
}
}  // namespace

bool PlacementStored() {
    if (placementStoredForTesting) return *placementStoredForTesting;
    return QGuiApplication::platformName() != "offscreen";
}

void SetPlacementStoredForTesting(std::optional<bool> stored) {
    placementStoredForTesting = stored;
}

std::string FormatRect(const QRect& r) {
    char text[96];
    std::snprintf(text, sizeof text, "%d,%d,%lld,%lld", r.left(), r.top(),
                  static_cast<long long>(r.x()) + r.width(),
                  static_cast<long long>(r.y()) + r.height());
    return text;
}

bool ParseRect(const std::string& text, QRect& rect) {
    int values[4];
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t comma = text.find(',', start);
        if ((comma == std::string::npos) != (i == 3)) return false;
        const auto value =
            ParseIniInteger(text.substr(start, comma == std::string::npos ? comma : comma - start));
        if (!value) return false;
        values[i] = *value;
        start = comma + 1;
    }
    // A width or height beyond what an integer holds is no rectangle either.
    const int64_t width = int64_t{values[2]} - values[0], height = int64_t{values[3]} - values[1];
    const auto holds = [](int64_t n) {
        return n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max();
    };
    if (!holds(width) || !holds(height)) return false;
    rect = QRect(values[0], values[1], static_cast<int>(width), static_cast<int>(height));
    return true;
}

void CenterOnScreen(QWidget* form, const QScreen* screen) {
    if (!screen) return;
    QRect frame = form->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    form->move(frame.topLeft());
}

QRect FitToDesktop(const QRect& rect, const QSize& minimum) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) return QRect(rect.topLeft(), rect.size().expandedTo(minimum));
    // The screen that shows most of the window; none: the primary screen.
    QScreen* screen = QGuiApplication::primaryScreen();
    int64_t most = 0;
    for (QScreen* s : screens) {
        const QRect common = s->availableGeometry() & rect;
        const int64_t area = int64_t{common.width()} * common.height();
        if (area > most) most = area, screen = s;
    }
    const QRect desktop = screen->availableGeometry();
    const QSize size = rect.size().boundedTo(desktop.size()).expandedTo(minimum);
    return QRect(Inside(rect.x(), size.width(), desktop.x(), desktop.width()),
                 Inside(rect.y(), size.height(), desktop.y(), desktop.height()), size.width(),
                 size.height());
}

FormPlacement::FormPlacement(QWidget* form, std::string section)
    : form_(form), section_(std::move(section)) {}

void FormPlacement::addProperty(std::string key, std::function<std::string()> read,
                                std::function<void(const std::string&)> apply) {
    properties_.push_back({std::move(key), std::move(read), std::move(apply)});
}

void FormPlacement::restore() {
    if (!form_ || iniFileName_.empty()) return;
    const IniFile ini(iniFileName_);
    QRect normal;
    const std::string stored = ini.readString(section_, "NormPos", "");
    if (ParseRect(stored, normal) && normal.width() > 0 && normal.height() > 0) {
        // The client area, as geometry() gives it back: the frame is the desktop's.
        applied_ = FitToDesktop(normal, form_->minimumSize());
        stored_ = stored;
        form_->setGeometry(applied_);
    }
    for (const Property& p : properties_)
        if (auto value = ini.readValue(section_, p.key)) p.apply(*value);
}

bool FormPlacement::save() const {
    if (!PlacementStored()) return true;
    if (!form_ || iniFileName_.empty()) return false;
    IniFile ini(iniFileName_);
    const Qt::WindowStates state = form_->windowState();
    const int showCmd = state & Qt::WindowMinimized   ? ShowMinimized
                        : state & Qt::WindowMaximized ? ShowMaximized
                                                      : ShowNormal;
    const QScreen* screen = form_->screen();
    ini.writeInteger(section_, "Flags", 0);
    ini.writeInteger(section_, "ShowCmd", showCmd);
    ini.writeInteger(section_, "PixelsPerInch",
                     screen ? static_cast<int32_t>(screen->logicalDotsPerInchY()) : 96);
    // The positions a minimised and a maximised window take are the desktop's own matter.
    ini.writeString(section_, "MinMaxPos", "-1,-1,-1,-1");
    const bool full = state & (Qt::WindowMaximized | Qt::WindowFullScreen);
    const QRect normal = full ? form_->normalGeometry() : form_->geometry();
    // A window nobody moved keeps the place it was given, also where it had to be fitted to a
    // smaller desktop (or to the offscreen platform's one screen of an unattended run).
    ini.writeString(section_, "NormPos",
                    !stored_.empty() && normal == applied_ ? stored_ : FormatRect(normal));
    ini.writeBool(section_, "Visible", form_->isVisible());
    ini.writeInteger(section_, "FormVersion", 0);
    for (const Property& p : properties_) ini.writeString(section_, p.key, p.read());
    return ini.flush();
}

}  // namespace stowlark
