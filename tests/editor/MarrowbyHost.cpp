// A host program for the editor library as the main program uses it: the library is loaded
// from the host's own folder with dlopen, its entry point is called with the host's window,
// and the window it shows is driven through the names of its parts. library-host.sh copies
// the host, the library and the program into a folder of their own and runs this there.
#include <dlfcn.h>

#include <functional>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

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

// Acts on the next window in front of the editor window (a box or a dialog it opens).
void OnNextModal(std::function<void(QWidget*)> act) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() == "frmMain") return;
        poll->stop();
        poll->deleteLater();
        act(modal);
    });
    poll->start(5);
}

// Answers the next message box with the button, checking its text and owner.
void AnswerBox(const QString& text, QMessageBox::StandardButton answer) {
    OnNextModal([text, answer](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr) << modal->metaObject()->className();
        EXPECT_EQ(box->windowTitle(), "Stowlark");
        EXPECT_EQ(box->text(), text);
        EXPECT_EQ(box->parentWidget()->objectName(), "appWindow");
        box->button(answer)->click();
    });
}

template <typename Field>
Field* Find(QWidget* window, const char* name) {
    auto* field = window->findChild<Field*>(name);
    EXPECT_NE(field, nullptr) << name;
    return field;
}

// What a user sets on every page for a nightly backup of the folder "src" beside the host.
void SetEveryPage(QWidget* w, const QString& folder) {
    Find<QCheckBox>(w, "chkArcNameDate")->setChecked(false);
    Find<QLineEdit>(w, "edtArcNameUser")->setText("docs");
    Find<QLineEdit>(w, "cmbArcPath")->setText(folder + "/archives");
    Find<QComboBox>(w, "cmbCompressLevel")->setCurrentIndex(9);
    Find<QComboBox>(w, "cmbBakMode")->setCurrentIndex(0);
    Find<QSpinBox>(w, "spnCycleArcCount")->setValue(3);
    Find<QLineEdit>(w, "cmbCmd1File")->setText("/usr/bin/touch");
    Find<QLineEdit>(w, "cmbCmd1Param")->setText(folder + "/before.txt");
    Find<QLineEdit>(w, "edtPassword")->setText("secret");
    Find<QLineEdit>(w, "edtMiscCommentConfig")->setText("Nightly documents");
    // The include list is edited in the files dialog.
    OnNextModal([folder](QWidget* dialog) {
        ASSERT_EQ(dialog->objectName(), "frmFilesDlg");
        auto* item = new QListWidgetItem(folder + "/src/*");
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        Find<QListWidget>(dialog, "lstSelected")->addItem(item);
        Find<QPushButton>(dialog, "btnOk")->click();
    });
    Find<QToolButton>(w, "btnAddToInclude")->click();
}

// The first call finds no group: it asks for one and for its first configuration. The second
// call opens on them: a paste with an empty buffer is told in a box that belongs to the
// host's window, the configuration is copied and pasted, then every page is set and saved
// when the window closes. Nothing of the library's stays.
TEST_F(LibraryHost, MakesAGroupAndAConfigurationAndLeavesNoWindow) {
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
    const QString folder = QCoreApplication::applicationDirPath();
    {
        WindowSteps steps({
            [](QWidget* w) {
                EXPECT_EQ(Selected(w, "lstGroups"), "nightly");
                EXPECT_EQ(Selected(w, "lstConfigs"), "docs");
                AnswerBox(
                    "The internal buffer is empty! \r\n It is necessary to copy a configuration "
                    "and then to insert her(it) into the necessary group.",
                    QMessageBox::Ok);
                Trigger(w, "menuGrpInsert");
            },
            [](QWidget* w) {
                Trigger(w, "menuCfgCopy");
                Trigger(w, "menuGrpInsert");
                EXPECT_EQ(Selected(w, "lstConfigs"), "Inserted_0");
                auto* configs = Find<QListWidget>(w, "lstConfigs");
                configs->setCurrentItem(configs->findItems("docs", Qt::MatchExactly).value(0));
            },
            [folder](QWidget* w) {
                EXPECT_EQ(Selected(w, "lstConfigs"), "docs");
                SetEveryPage(w, folder);
                AnswerBox("Save a configuration \"nightly -> docs\"?", QMessageBox::Yes);
            },
        });
        show(&appWindow, "nightly", "docs.cfg", 0, 0);
    }
    QApplication::processEvents();
    EXPECT_EQ(QApplication::allWidgets().size(), widgetsBefore);
}

// Both libraries, opened and closed by a host of another name: on a display they keep where
// their windows were in Stowlark.ini; on the offscreen platform, where nobody placed them,
// they keep nothing. library-placement.sh runs this on both.
TEST_F(LibraryHost, TheLibrariesKeepTheirPlacesOnlyWhereSomebodyPlacedThem) {
    const QString folder = QCoreApplication::applicationDirPath();
    ASSERT_TRUE(QDir().mkpath(folder + "/Aliases/placed"));
    {
        WindowSteps steps({});
        show(&appWindow, "placed", nullptr, 0, 0);
    }
    void* settings = ::dlopen((folder + "/Tessil.so").toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(settings, nullptr) << ::dlerror();
    auto viewLog = reinterpret_cast<TViewLog>(::dlsym(settings, SLW_VIEW_LOG));
    ASSERT_NE(viewLog, nullptr);
    bool viewed = false;
    OnNextModal([&viewed](QWidget* viewer) {
        viewed = viewer->objectName() == "ViewLogForm";
        viewer->findChild<QAction*>("MenuExit")->trigger();
    });
    viewLog(&appWindow, 0, 0);
    ::dlclose(settings);
    EXPECT_TRUE(viewed);

    QFile ini(folder + "/Stowlark.ini");
    const QByteArray text = ini.open(QIODevice::ReadOnly) ? ini.readAll() : QByteArray();
    const bool placed = QGuiApplication::platformName() != "offscreen";
    for (const char* section :
         {"[ConfiguratorWindow]", "[ConfiguratorWindowToolbar1]", "[LogWindow]"})
        EXPECT_EQ(text.contains(section), placed) << section << " in:\n" << text.toStdString();
}

}  // namespace
}  // namespace stowlark::testing
