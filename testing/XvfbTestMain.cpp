#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>

// The main of the test binaries that need a real X server: it starts an Xvfb
// of its own before Qt picks a platform, so the tests (and the programs they
// start, through DISPLAY) have a screen. Without Xvfb, DISPLAY stays unset
// and the tests that need it skip. LUMELO_TEST_SCREEN sets the screen's
// size, as Xvfb writes it (1280x800x24 when unset).
int main(int argc, char** argv) {
    QProcess xvfb;
    xvfb.setProgram("Xvfb");
    const QString screen = qEnvironmentVariable("LUMELO_TEST_SCREEN", "1280x800x24");
    xvfb.setArguments({"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", screen});
    xvfb.start();
    if (xvfb.waitForStarted(5000) && xvfb.waitForReadyRead(10000)) {
        const QByteArray display = xvfb.readLine().trimmed();
        qputenv("DISPLAY", ":" + display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qunsetenv("DISPLAY");
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int status = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    return status;
}
