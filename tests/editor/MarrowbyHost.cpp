// A host program for the editor library as the main program uses it: the library is loaded
// from the host's own folder with dlopen, its entry point is called with the host's window,
// and the window it shows is driven through the names of its parts. library-host.sh copies
// the host, the library and the program into a folder of their own and runs this there.
#include <dlfcn.h>

#include <functional>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include "stowlark/stowlark_libraries.h"
#include "tests/editor/InputAnswers.h"

namespace stowlark::testing {
namespace {

QString Selected(const QWidget* window, const char* list) {
    const auto items = window->findChild<QListWidget*>(list)->selectedItems();
    return items.isEmpty() ? QString() : items.first()->text();
}

void Trigger(QWidget* window, const char* action) {
    auto* a = window->findChild<QAction*>(action);
    ASSERT_NE(a, nullptr) << action;
    a->trigger();
}

// Runs the steps one by one on the editor window whenever it is the window in front (no box
// of its own is open) and the test is ready for them, then closes it with its Close button.
class WindowSteps {
public:
    using Step = std::function<void(QWidget* window)>;
    explicit WindowSteps(
        std::vector<Step> steps,
        std::function<bool(QWidget*)> ready = [](QWidget*) { return true; })
        : steps_(std::move(steps)), ready_(std::move(ready)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] { step(); });
        poll_.start(10);
    }
    ~WindowSteps() { EXPECT_EQ(next_, steps_.size() + 1) << "the editor window closed early"; }

private:
    void step() {
        QWidget* window = QApplication::activeModalWidget();
        if (busy_ || !window || window->objectName() != "frmMain" || !ready_(window)) return;
        busy_ = true;
        if (next_ < steps_.size())
            steps_[next_](window);
        else if (next_ == steps_.size())
            window->findChild<QPushButton*>("btnClose")->click();
        ++next_;
        busy_ = false;
    }
    std::vector<Step> steps_;
    std::function<bool(QWidget*)> ready_;
    size_t next_ = 0;
    bool busy_ = false;
    QTimer poll_;
};

class LibraryHost : public ::testing::Test {
protected:
    void SetUp() override {
        const QString library = QCoreApplication::applicationDirPath() + "/Marrowby.so";
        handle = ::dlopen(library.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << ::dlerror();
        show = reinterpret_cast<TShowConfForm>(::dlsym(handle, SLW_SHOW_CONF_FORM));
        ASSERT_NE(show, nullptr);
        appWindow.setObjectName("appWindow");
        appWindow.show();
    }
    void TearDown() override {
        if (handle) ::dlclose(handle);
    }
    void* handle = nullptr;
    TShowConfForm show = nullptr;
    QWidget appWindow;
};

// The first call finds no group: it asks for one and for its first configuration. The second
// call opens on them; a paste with an empty buffer is told in a box that belongs to the host's
// window, then the configuration is copied and pasted. Nothing of the library's stays.
TEST_F(LibraryHost, CreatesAGroupAndAConfigurationAndLeavesNoWindow) {
    QApplication::processEvents();
    const auto widgetsBefore = QApplication::allWidgets().size();
    {
        InputAnswers answers({"nightly", "docs"});
        WindowSteps steps({[](QWidget* w) {
                              EXPECT_EQ(w->parentWidget()->objectName(), "appWindow");
                              EXPECT_EQ(w->windowTitle(), "Groups / Configurations options");
                              EXPECT_EQ(Selected(w, "lstGroups"), "nightly");
                              EXPECT_EQ(Selected(w, "lstConfigs"), "docs");
                          }},
                          [&answers](QWidget* w) {
                              // Both asked, and the configuration made and selected.
                              return answers.seen.size() == 2 &&
                                     !Selected(w, "lstConfigs").isEmpty();
                          });
        show(&appWindow, nullptr, nullptr, 0, 0);
    }
    {
        WindowSteps steps({
            [](QWidget* w) {
                EXPECT_EQ(Selected(w, "lstGroups"), "nightly");
                EXPECT_EQ(Selected(w, "lstConfigs"), "docs");
                QTimer::singleShot(0, [] {
                    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    ASSERT_NE(box, nullptr);
                    EXPECT_EQ(box->windowTitle(), "Stowlark");
                    EXPECT_EQ(box->parentWidget()->objectName(), "appWindow");
                    EXPECT_TRUE(box->text().startsWith("The internal buffer is empty!"));
                    box->accept();
                });
                Trigger(w, "menuGrpInsert");
            },
            [](QWidget* w) {
                Trigger(w, "menuCfgCopy");
                Trigger(w, "menuGrpInsert");
                EXPECT_EQ(Selected(w, "lstConfigs"), "Inserted_0");
            },
        });
        show(&appWindow, "nightly", "docs.cfg", 0, 0);
    }
    QApplication::processEvents();
    EXPECT_EQ(QApplication::allWidgets().size(), widgetsBefore);
}

}  // namespace
}  // namespace stowlark::testing
