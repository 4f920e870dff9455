// Renders the main window and the tray panel in a few fixed states to PNG
// files, offscreen: lumelo-ui-shots OUTPUT_FOLDER
#include <QApplication>
#include <QDir>
#include <QVBoxLayout>
#include <cstdio>

#include "StillScene.h"
#include "ui/windows/AgentSettings.h"
#include "ui/windows/AppWindows.h"
#include "ui/windows/MainView.h"
#include "ui/windows/MenuBarPanel.h"
#include "ui/windows/MusicPanel.h"

using namespace lumelo;

namespace {

bool save(QWidget& widget, const QString& path) {
    widget.show();
    QApplication::processEvents();
    const bool ok = widget.grab().save(path);
    widget.hide();
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

std::vector<AgentToolState> sampleTools() {
    AgentToolState claude{
        "claude", "Claude Code", true, true, AgentActivity::working, {}, "~/.claude/settings.json"};
    AgentToolState codex{
        "codex", "Codex", false, true, AgentActivity::idle, {}, "~/.codex/hooks.json"};
    AgentToolState opencode{"opencode",
                            "OpenCode",
                            false,
                            false,
                            AgentActivity::idle,
                            {},
                            "~/.config/opencode/plugins/lumelo.js"};
    return {claude, codex, opencode};
}

// The main window's content in a window of its own, as the application shows it.
struct MainWindow {
    explicit MainWindow(shots::StillScene& scene) {
        window.setPalette(darkPalette());
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new MainView(*scene.bridge, *scene.finish, scene.agents, {}, &window);
        layout->addWidget(view);
    }
    QWidget window;
    MainView* view;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    bool ok = true;

    {
        shots::StillScene scene(0.82);
        scene.engine->setEffect(GlowEffect::breathe);
        MainWindow main(scene);
        ok &= save(main.window, out + "/main-space-black.png");
        scene.finish->set(LidFinish::silver);
        scene.engine->setEffect(GlowEffect::steady);
        scene.driver->level_ = 1.0;
        ok &= save(main.window, out + "/main-silver.png");
    }
    {
        shots::StillScene scene(0.64);
        scene.engine->setEffect(GlowEffect::music);
        MainWindow main(scene);
        main.view->musicPanel()->setStatus(MusicStatus::listening(true), 0.042);
        ok &= save(main.window, out + "/main-music.png");
    }
    {
        shots::StillScene scene(0.9);
        scene.agents.tools_ = sampleTools();
        scene.engine->setEffect(GlowEffect::agents);
        scene.engine->setAgentActivity(AgentActivity::working);
        MainWindow main(scene);
        ok &= save(main.window, out + "/main-agents.png");

        AgentSettings settings(scene.agents, *scene.bridge);
        settings.setPalette(darkPalette());
        settings.setAutoFillBackground(true);
        settings.resize(520, settings.sizeHint().height());
        scene.engine->setEffect(GlowEffect::breathe);
        ok &= save(settings, out + "/agents-settings.png");
    }
    {
        shots::StillScene scene(0.75);
        scene.engine->setEffect(GlowEffect::candle);
        QWidget window;
        window.setPalette(darkPalette());
        window.setAttribute(Qt::WA_TranslucentBackground);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new MenuBarPanel(*scene.bridge, *scene.finish, {}, &window));
        ok &= save(window, out + "/tray-panel.png");
    }
    return ok ? 0 : 1;
}
