// lumelo-widgets as a real process on a private session bus and an X server
// of its own: what it shows is read back from the screen, clicks come from
// xdotool, and inotify tells when it reads Lumelo's settings file.
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>

#include "TestSupport.h"
#include "WidgetProbe.h"
#include "lumelo/contract/BusNames.h"
#include "lumelo/platform/BusNotificationCenter.h"

namespace lumelo {
namespace {

// Counts the opens of one file in a folder, whoever opens it.
class OpenCounter {
  public:
    OpenCounter(const QString& folder, QString name) : name_(std::move(name)) {
        // The watch is on the folder rather than the file because the settings file is replaced by
        // rename. Events for entries in the folder carry the entry's name, which count() matches.
        // Non-blocking reads let count() drain the queue without waiting.
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_OPEN);
    }
    ~OpenCounter() { ::close(fd_); }

    // count() drains every queued event, adding one for each open of the named file, and returns
    // the running total once read() returns nothing more.
    int count() {
        // The buffer is aligned because events are read in place through a cast.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t length = ::read(fd_, buffer, sizeof buffer);
            if (length <= 0) {
                return count_;
            }
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && name_ == QString::fromUtf8(event->name)) {
                    ++count_;
                }
                // Each record is a header followed by len bytes of name, so the next record starts
                // after both.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }
    // Pending events are drained between the two zeroings, so opens that happened before reset()
    // are never counted later.
    void reset() { count_ = 0, count(), count_ = 0; }

  private:
    int fd_ = -1;
    QString name_;
    int count_ = 0;
};

// Equal identities mean the same content and the same inode; a file replaced by rename gets a new
// inode even with identical bytes.
struct FileIdentity {
    QByteArray bytes;
    ino_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

class WidgetProcess : public ::testing::Test {
  protected:
    // The widget is placed at this screen position; screen grabs and clicks add it to coordinates
    // from the local layout.
    static constexpr int left = 40;
    static constexpr int top = 30;

    // The test is skipped without an X server or xdotool. The settings folder is created before
    // the OpenCounter because a watch needs an existing folder.
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            GTEST_SKIP() << "no X server";
        }
        if (QStandardPaths::findExecutable("xdotool").isEmpty()) {
            GTEST_SKIP() << "xdotool is not installed";
        }
        ASSERT_TRUE(bus_.isRunning());
        client_ = std::make_unique<QDBusConnection>(bus_.connect("client"));
        notifications_ = std::make_unique<BusNotificationCenter>(*client_);
        QDir().mkpath(settingsFolder());
        opens_ = std::make_unique<OpenCounter>(settingsFolder(), "defaults.json");
    }

    void TearDown() override {
        for (auto* process : {widget_.get()}) {
            if (process && process->state() != QProcess::NotRunning) {
                process->kill();
                // Waiting up to 10 s after the kill lets the process exit before the bus and home
                // are torn down.
                process->waitForFinished(10000);
            }
        }
        // When appName_ is set, the test's own connection owns the name and its pid is this
        // process, which must not be killed.
        if (auto pid = ownerPid(); pid > 0 && !appName_) {
            ::kill(pid_t(pid), SIGKILL);  // a Lumelo that a click started
        }
    }

    QString settingsFolder() const { return home_.configHome() + "/com.quarnfield.lumelo"; }
    QString settingsPath() const { return settingsFolder() + "/defaults.json"; }

    // Replaces the settings file the way Lumelo does: a new file renamed over it.
    void writeSettings(const QByteArray& json) {
        // The file is written in full under another name and then renamed over the old one, so a
        // reader never sees partial content.
        QFile file(settingsPath() + ".new");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
        file.close();
        ASSERT_EQ(::rename(QFile::encodeName(file.fileName()).constData(),
                           QFile::encodeName(settingsPath()).constData()),
                  0);
    }
    FileIdentity settingsIdentity() const {
        QFile file(settingsPath());
        struct stat info {};
        ::stat(QFile::encodeName(settingsPath()).constData(), &info);
        // A failed stat leaves the inode at 0, and an unreadable file gives empty bytes; both
        // still take part in the comparison.
        return {file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(), info.st_ino};
    }

    // Where the widget should be: its own placement file.
    void place(WidgetFamily family) {
        QFile file(settingsFolder() + "/widget.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QString name = family == WidgetFamily::medium ? "medium" : "small";
        // For medium this writes {"mediumX": 40, "mediumY": 30}, the per-family keys the placement
        // reads.
        file.write(
            QStringLiteral(R"({"%1X": %2, "%1Y": %3})").arg(name).arg(left).arg(top).toUtf8());
    }

    // URL handlers are looked up in this folder: a desktop entry of the test's.
    void registerUrlHandler(const QString& exec) {
        // startWidget points XDG_DATA_HOME and XDG_DATA_DIRS at this folder, so this entry is the
        // one found. mimeapps.list makes it the default for the lumelo scheme, and %u passes the
        // URL as an argument.
        const QString data = home_.home() + "/.local/share";
        QDir().mkpath(data + "/applications");
        QFile entry(data + "/applications/lumelo-test.desktop");
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(("[Desktop Entry]\nType=Application\nName=Lumelo\nExec=" + exec +
                     " %u\nMimeType=x-scheme-handler/lumelo;\n")
                        .toUtf8());
        QFile mimeApps(home_.configHome() + "/mimeapps.list");
        ASSERT_TRUE(mimeApps.open(QIODevice::WriteOnly));
        mimeApps.write("[Default Applications]\nx-scheme-handler/lumelo=lumelo-test.desktop\n");
    }

    void startWidget(WidgetFamily family) {
        place(family);
        // A local view of the same family is never shown; grabbing it lays it out so its button
        // areas give where the real widget's buttons are.
        layout_ = std::make_unique<GlowWidgetView>(family);
        layout_->grab();  // lays out its children as the widget's own are
        auto env = home_.environment(bus_.address());
        env.insert("DISPLAY", qgetenv("DISPLAY"));
        env.insert("QT_QPA_PLATFORM", "xcb");
        const QString data = home_.home() + "/.local/share";
        env.insert("XDG_DATA_HOME", data);
        env.insert("XDG_DATA_DIRS", data);
        // The folder of LUMELO_PATH goes first on PATH, so a handler whose Exec is just "lumelo"
        // runs the built program.
        env.insert("PATH", QFileInfo(LUMELO_PATH).absolutePath() + ":" + env.value("PATH"));
        widget_ = std::make_unique<QProcess>();
        widget_->setProcessEnvironment(env);
        widget_->setProcessChannelMode(QProcess::ForwardedChannels);
        widget_->start(LUMELO_WIDGETS_PATH, {family == WidgetFamily::medium ? "medium" : "small"});
        ASSERT_TRUE(widget_->waitForStarted(20000));
    }

    QImage onScreen() {
        const QSize size = layout_->size();
        // Window 0 grabs the whole screen, here the rectangle at the widget's placed position with
        // the layout view's size.
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, left, top, size.width(), size.height())
            .toImage();
    }
    bool showsLitSteps(const std::vector<bool>& lit) {
        return testing::waitFor([&] { return testing::litSteps(onScreen(), *layout_) == lit; });
    }

    void click(const QRect& area) {
        // --sync waits for the pointer to arrive before clicking, so the click lands at the
        // converted screen point.
        const QPoint at = area.center() + QPoint(left, top);
        ASSERT_EQ(QProcess::execute("xdotool", {"mousemove", "--sync", QString::number(at.x()),
                                                QString::number(at.y()), "click", "1"}),
                  0);
    }
    void click(const QString& button) {
        const QRect area = testing::buttonArea(*layout_, button);
        ASSERT_TRUE(area.isValid()) << button.toStdString();
        click(area);
    }

    qint64 ownerPid() const {
        // The result is the pid of whoever owns the service name, or 0 when the name has no owner
        // or the query fails.
        auto pid = client_->interface()->servicePid(bus::serviceName);
        return pid.isValid() ? qint64(pid.value()) : 0;
    }
    // The property is read through an explicit Properties Get call. An error reply gives an
    // invalid QVariant; otherwise the QDBusVariant is unwrapped.
    QVariant light(const char* name) {
        auto call = QDBusMessage::createMethodCall(bus::serviceName, bus::objectPath,
                                                   bus::propertiesInterface, bus::getMember);
        call << QString(bus::lightInterface) << QString(name);
        auto reply = client_->call(call, QDBus::Block, 10000);
        return reply.type() == QDBusMessage::ReplyMessage
                   ? reply.arguments().at(0).value<QDBusVariant>().variant()
                   : QVariant();
    }

    // Only command notifications are kept, with the prefix stripped and order preserved, so the
    // prefix plus "toggle" gives "toggle".
    QStringList commandsPosted(const testing::SignalRecorder& posted) const {
        QStringList names;
        for (const auto& message : posted.messages) {
            const QString name = message.arguments().at(0).toString();
            if (name.startsWith(bus::commandNotificationPrefix)) {
                names << name.mid(int(strlen(bus::commandNotificationPrefix)));
            }
        }
        return names;
    }

    testing::PrivateBus bus_;
    testing::IsolatedHome home_;
    std::unique_ptr<QDBusConnection> client_;
    std::unique_ptr<BusNotificationCenter> notifications_;
    std::unique_ptr<OpenCounter> opens_;
    std::unique_ptr<GlowWidgetView> layout_;
    std::unique_ptr<QProcess> widget_;
    // This is set only by a test that owns the service name itself; TearDown checks it before
    // killing the name's owner.
    std::optional<QDBusConnection> appName_;
};

TEST_F(WidgetProcess, ReadsTheSettingsOnReloadsForItsKindAndOnNothingElse) {
    writeSettings(R"({"isOn": true, "effect": "steady", "brightness": 0.2})");
    startWidget(WidgetFamily::small);
    // Brightness 0.2 lights only the first step, which shows the widget read the file at start.
    ASSERT_TRUE(showsLitSteps({true, false, false, false, false}));
    // The counter is reset after the startup read, so only opens caused by the notifications below
    // are counted.
    opens_->reset();

    writeSettings(R"({"isOn": true, "effect": "pulse", "brightness": 1.0})");
    // Not for the widget: the control's reloads, another kind, commands, agents.
    notifications_->post(bus::reloadControlsNotification);
    notifications_->post(bus::reloadControlsNotification,
                         {{"kind", std::string(bus::powerControlKind)}});
    notifications_->post(bus::reloadTimelinesNotification,
                         {{"kind", std::string(bus::powerControlKind)}});
    notifications_->post(bus::reloadTimelinesNotification, {{"kind", std::string("x.y")}});
    notifications_->post(std::string(bus::commandNotificationPrefix) + "off");
    notifications_->post(bus::agentNotification, {{"source", std::string("claude")}});
    // For the widget: delivered after all of the above, so once it shows, every
    // read those could have caused has happened.
    notifications_->post(bus::reloadTimelinesNotification,
                         {{"kind", std::string(bus::widgetKind)}});
    ASSERT_TRUE(showsLitSteps({true, true, true, true, true}));
    // All five lit shows the new file (brightness 1.0) was read. A count of 1 shows that none of
    // the six earlier notifications opened it.
    EXPECT_EQ(opens_->count(), 1);

    // A reload for all kinds counts too; a broken file shows the defaults.
    writeSettings(R"({"isOn": false, "brightness": 0.6})");
    // A reload with no kind also counts. With isOn false nothing is lit, even at 0.6.
    notifications_->post(bus::reloadTimelinesNotification);
    ASSERT_TRUE(showsLitSteps({false, false, false, false, false}));
    writeSettings(R"({"isOn": false, "bright)");
    notifications_->post(bus::reloadTimelinesNotification);
    ASSERT_TRUE(showsLitSteps({true, true, true, true, true}));
    // The truncated file falls back to on at full brightness, so all five are lit. There were
    // three reloads for the widget, each with one open.
    EXPECT_EQ(opens_->count(), 3);
    EXPECT_EQ(widget_->state(), QProcess::Running);
}

TEST_F(WidgetProcess, ButtonsSendTheirCommandsAndTheSettingsFileStaysUntouched) {
    // Lumelo "runs": the test owns its name and hears the commands.
    appName_ = bus_.connect("app");
    ASSERT_TRUE(appName_->registerService(bus::serviceName));
    testing::SignalRecorder posted(*client_, bus::notificationsInterface, bus::postedMember);
    const QString opened = home_.home() + "/opened";
    const QString recorder = home_.home() + "/record-url";
    {
        QFile script(recorder);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The handler script appends each URL it is given as a line to the opened file.
        script.write(("#!/bin/sh\necho \"$1\" >> '" + opened + "'\n").toUtf8());
    }
    QFile::setPermissions(recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    registerUrlHandler(recorder);

    writeSettings(R"({"isOn": true, "effect": "breathe", "brightness": 0.6, "speed": 1})");
    // The identity taken before start is compared at the end, showing the widget neither rewrote
    // nor replaced the settings file.
    const FileIdentity before = settingsIdentity();
    startWidget(WidgetFamily::medium);
    ASSERT_TRUE(showsLitSteps({true, true, true, false, false}));

    click("Turn off");
    click("100% brightness");
    click("20% brightness");
    click("Candle");
    click("Agents");
    const QStringList expected{"toggle", "brightness.100", "brightness.20", "effect.candle",
                               "effect.agents"};
    // The wait is for at least five commands; the exact comparison then checks their order and
    // that nothing else was posted.
    ASSERT_TRUE(testing::waitFor([&] { return commandsPosted(posted).size() >= 5; }));
    EXPECT_EQ(commandsPosted(posted), expected);

    // Anywhere else: Lumelo's window, by URL.
    const QRect title(16, 90, 60, 14);
    click(title);
    ASSERT_TRUE(testing::waitFor([&] {
        QFile file(opened);
        return file.open(QIODevice::ReadOnly) && file.readAll() == "lumelo://open\n";
    }));
    EXPECT_EQ(commandsPosted(posted), expected);

    EXPECT_EQ(settingsIdentity(), before);
    EXPECT_EQ(widget_->state(), QProcess::Running);
}

TEST_F(WidgetProcess, AClickStartsLumeloInTheBackgroundWithTheCommandsUrl) {
    if (QStandardPaths::findExecutable("gio").isEmpty()) {
        GTEST_SKIP() << "gio is not installed";
    }
    registerUrlHandler("lumelo");
    writeSettings(R"({"isOn": true, "effect": "steady", "brightness": 0.4})");
    startWidget(WidgetFamily::small);
    ASSERT_TRUE(showsLitSteps({true, true, false, false, false}));
    // No owner means the app is not running, so the click below must start it.
    ASSERT_EQ(ownerPid(), 0);

    click("Turn off");
    // Starting the app through the URL handler can be slow, hence the 30 s wait for the name to
    // gain an owner.
    ASSERT_TRUE(testing::waitFor([this] { return ownerPid() > 0; }, 30000));
    const qint64 pid = ownerPid();
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    // cmdline is NUL-separated, so element 1 is the first argument, which must be the toggle URL.
    EXPECT_EQ(cmdline.readAll().split('\0').mid(1, 1), QList<QByteArray>{"lumelo://toggle"});
    // The toggle took effect: the light, on in the settings, now reports IsOn false.
    EXPECT_TRUE(testing::waitFor([&] { return light("IsOn") == QVariant(false); }));

    // The command ran without a window: no window on the screen is Lumelo's.
    QProcess search;
    // The name pattern "." matches any visible window with a non-empty name; exactly one is
    // expected, and it must not belong to the app's pid.
    search.start("xdotool", {"search", "--onlyvisible", "--name", "."});
    ASSERT_TRUE(search.waitForFinished(10000));
    const auto windows = search.readAllStandardOutput().trimmed().split('\n');
    EXPECT_EQ(windows.size(), 1);  // the widget's
    for (const auto& id : windows) {
        QProcess owner;
        owner.start("xdotool", {"getwindowpid", QString::fromUtf8(id)});
        ASSERT_TRUE(owner.waitForFinished(10000));
        EXPECT_NE(owner.readAllStandardOutput().trimmed().toLongLong(), pid);
    }
}

}  // namespace
}  // namespace lumelo
