// The program's icon in the desktop's notification area: a hint, a menu, a click signal, and
// an animation while a run is busy. Where the desktop has no notification area (the offscreen
// platform, some desktops) the program runs without an icon; the wrapper keeps its state all
// the same, so the window need not know.
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>

class QMenu;

namespace stowlark {

class TTrayIcon : public QObject {
    Q_OBJECT
public:
    static constexpr int AnimationInterval = 800;  // milliseconds per frame

    explicit TTrayIcon(QObject* parent = nullptr);

    // True when the desktop shows the icon at all.
    bool available() const { return icon_ != nullptr || assumeNotificationArea; }
    // Tests on a platform without a notification area stand in for a desktop that has one.
    static inline bool assumeNotificationArea = false;

    // The icon is shown (when the desktop has a notification area).
    void setActive(bool active);
    bool active() const { return active_; }
    void setHint(const QString& hint);
    const QString& hint() const { return hint_; }
    void setMenu(QMenu* menu);
    void setAnimated(bool animated);
    // A disabled icon ignores clicks.
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool enabled() const { return enabled_; }
    bool animated() const { return animation_.isActive(); }
    int frame() const { return frame_; }

signals:
    // Any click on the icon except the one that opens its menu.
    void clicked();

private:
    void nextFrame();

    QSystemTrayIcon* icon_ = nullptr;
    QTimer animation_;
    int frame_ = 0;
    bool active_ = false;
    bool enabled_ = true;
    QString hint_;
};

}  // namespace stowlark
